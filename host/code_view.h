#pragma once
// Where a code check reads the host's bytes: the live module (the plugin) or an
// executable file laid out as loaded (the offline build check). Both answer the
// same question, so a check written once decides the same way in both places.
#include <cstddef>
#include <cstdint>

#include "host/code_check.h"
#include "host/image_bytes.h"

namespace tamrisk {

class CodeView {
 public:
  virtual ~CodeView() = default;
  // The `length` bytes at the RVA, or null when any of them cannot be read.
  virtual const uint8_t* At(uint64_t rva, size_t length) const = 0;
};

// Over bytes already laid out as loaded; never reads outside them.
class ImageCodeView final : public CodeView {
 public:
  explicit ImageCodeView(const ImageBytes& bytes) : bytes_(bytes) {}
  const uint8_t* At(uint64_t rva, size_t length) const override {
    return bytes_.Contains(rva, length) ? bytes_.At(rva) : nullptr;
  }

 private:
  ImageBytes bytes_;
};

// kCodeOriginal, kCodeChainable or kCodeMismatch for the site's pattern.
int CheckSite(const CodeView& code, const CodeSite& site);

// The RVA a rel32 (or rip-relative) operand reaches from the instruction that
// ends at nextRva; false when the operand cannot be read.
bool Rel32TargetRva(const CodeView& code, uint64_t operandRva, uint64_t nextRva, uint64_t& targetRva);

// The operand is readable and reaches its target.
bool OperandReaches(const CodeView& code, const OperandCheck& operand);

}  // namespace tamrisk
