#pragma once
// The few functions of NVIDIA's management library (nvml.dll) the GPU monitor
// calls, as its published interface declares them. Every call returns 0 on success.
#include <cstdint>

namespace tamrisk::nvml {

using Return = int;
using Device = struct DeviceOpaque*;

struct Utilization {
  unsigned int gpu;     // percent of the last sample period the GPU was busy
  unsigned int memory;  // percent of it the memory was read or written
};

constexpr int kClockGraphics = 0;
constexpr int kClockMemory = 2;
constexpr unsigned int kDeviceNameBytes = 96;

using Init = Return (*)();
using DeviceGetCount = Return (*)(unsigned int* count);
using DeviceGetHandleByIndex = Return (*)(unsigned int index, Device* device);
using DeviceGetName = Return (*)(Device device, char* name, unsigned int length);
using DeviceGetUtilizationRates = Return (*)(Device device, Utilization* utilization);
using DeviceGetClockInfo = Return (*)(Device device, int type, unsigned int* mhz);
using DeviceGetPowerUsage = Return (*)(Device device, unsigned int* milliwatts);
using DeviceGetPerformanceState = Return (*)(Device device, int* state);

}  // namespace tamrisk::nvml
