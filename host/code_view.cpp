#include "host/code_view.h"

#include <cstring>

namespace tamrisk {

int CheckSite(const CodeView& code, const CodeSite& site) {
  const uint8_t* bytes = code.At(site.rva, site.pattern.size());
  return ClassifyCode(bytes, bytes != nullptr, site.pattern, site.resumeOffset);
}

bool Rel32TargetRva(const CodeView& code, uint64_t operandRva, uint64_t nextRva, uint64_t& targetRva) {
  const uint8_t* operand = code.At(operandRva, 4);
  if (operand == nullptr) return false;
  int32_t displacement;
  std::memcpy(&displacement, operand, sizeof displacement);
  targetRva = nextRva + static_cast<int64_t>(displacement);
  return true;
}

bool OperandReaches(const CodeView& code, const OperandCheck& operand) {
  uint64_t target = 0;
  return Rel32TargetRva(code, operand.operandRva, operand.nextRva, target) && target == operand.targetRva;
}

}  // namespace tamrisk
