#include "core/feature_configs.h"

namespace tamrisk {

std::uint8_t LockStepModeCode(std::wstring_view mode) {
  if (mode == L"paced") return 1;
  if (mode == L"variable") return 3;
  return 2;
}

}  // namespace tamrisk
