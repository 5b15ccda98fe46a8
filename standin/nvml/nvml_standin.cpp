// A stand-in for NVIDIA's nvml.dll: one GPU with constant readings, so a test
// can check the monitor's means exactly. STANDIN_NVML in the environment picks
// a failure: "init-fails", "no-gpu", "utilization-fails", "power-fails", or
// "long-name" (a name that fills all 96 bytes, without a terminator). Built a
// second time without nvmlDeviceGetPowerUsage (STANDIN_NVML_WITHOUT_POWER).
#include <windows.h>

#include <cstring>

#include "probes/nvml_api.h"

namespace {

using tamrisk::nvml::Device;
using tamrisk::nvml::Return;
using tamrisk::nvml::Utilization;

constexpr Return kSuccess = 0;
constexpr Return kNotSupported = 3;
constexpr Return kInvalidArgument = 2;

bool Scenario(const char* name) {
  char value[64] = {};
  const DWORD length = GetEnvironmentVariableA("STANDIN_NVML", value, sizeof value);
  return length > 0 && length < sizeof value && std::strcmp(value, name) == 0;
}

Device TheDevice() { return reinterpret_cast<Device>(static_cast<uintptr_t>(0x6A0)); }

}  // namespace

extern "C" {

__declspec(dllexport) Return nvmlInit_v2() { return Scenario("init-fails") ? 1 : kSuccess; }

__declspec(dllexport) Return nvmlDeviceGetCount_v2(unsigned int* count) {
  *count = Scenario("no-gpu") ? 0 : 1;
  return kSuccess;
}

__declspec(dllexport) Return nvmlDeviceGetHandleByIndex_v2(unsigned int index, Device* device) {
  if (index != 0) return kInvalidArgument;
  *device = TheDevice();
  return kSuccess;
}

__declspec(dllexport) Return nvmlDeviceGetName(Device, char* name, unsigned int length) {
  if (Scenario("long-name")) {
    std::memset(name, 'N', length);
    return kSuccess;
  }
  const char text[] = "Stand-in GeForce 0";
  if (length < sizeof text) return kInvalidArgument;
  std::memcpy(name, text, sizeof text);
  return kSuccess;
}

__declspec(dllexport) Return nvmlDeviceGetUtilizationRates(Device, Utilization* utilization) {
  if (Scenario("utilization-fails")) return kNotSupported;
  *utilization = {37, 21};
  return kSuccess;
}

__declspec(dllexport) Return nvmlDeviceGetClockInfo(Device, int type, unsigned int* mhz) {
  if (type == tamrisk::nvml::kClockGraphics) *mhz = 1485;
  else if (type == tamrisk::nvml::kClockMemory) *mhz = 7001;
  else return kInvalidArgument;
  return kSuccess;
}

#ifndef STANDIN_NVML_WITHOUT_POWER
__declspec(dllexport) Return nvmlDeviceGetPowerUsage(Device, unsigned int* milliwatts) {
  if (Scenario("power-fails")) return kNotSupported;
  *milliwatts = 123456;
  return kSuccess;
}
#endif

__declspec(dllexport) Return nvmlDeviceGetPerformanceState(Device, int* state) {
  *state = 2;
  return kSuccess;
}

}  // extern "C"
