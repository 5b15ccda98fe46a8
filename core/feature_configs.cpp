#include "core/feature_configs.h"

#include "pacing/lock_step_pacer.h"

namespace tamrisk {

std::uint8_t LockStepModeOf(std::wstring_view mode) {
  if (mode == L"paced") return kLockStepPaced;
  if (mode == L"variable") return kLockStepVariable;
  return kLockStepUnpaced;
}

}  // namespace tamrisk
