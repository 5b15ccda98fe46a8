#pragma once
// The live host module as a CodeView: reads only committed, readable pages.
#include "host/code_view.h"

namespace tamrisk {

class LiveCodeView final : public CodeView {
 public:
  explicit LiveCodeView(uintptr_t moduleBase) : base_(moduleBase) {}
  const uint8_t* At(uint64_t rva, size_t length) const override {
    const auto* address = reinterpret_cast<const uint8_t*>(base_ + rva);
    return IsReadable(address, length) ? address : nullptr;
  }

 private:
  uintptr_t base_;
};

}  // namespace tamrisk
