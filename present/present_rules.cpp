/*
 * Turns what the GL driver and the adapter list report into set-up choices and log text, with no
 * state beyond one adapter walk. PickAdapter feeds AdapterPick in list order until Done, and
 * SetupDescription takes the method's wording from SharingMethodText.
 */
#include "present/present_rules.h"

#include "core/wide_text.h"

namespace tamrisk {

std::optional<SharingMethod> ChooseSharingMethod(bool memoryObjectOffered, bool interopOffered,
                                                 bool preferMemoryObject) {
  if (memoryObjectOffered)
    return !preferMemoryObject && interopOffered ? SharingMethod::kNvInterop : SharingMethod::kMemoryObject;
  if (interopOffered) return SharingMethod::kNvInterop;
  return std::nullopt;
}

const char* SharingMethodText(SharingMethod method) {
  return method == SharingMethod::kNvInterop ? "WGL_NV_DX_interop2" : "a GL memory object (keyed mutex)";
}

uint32_t WantedVendorId(std::string_view glVendor) {
  const auto has = [&](std::string_view word) { return glVendor.find(word) != std::string_view::npos; };
  // The search is case-sensitive and tries NVIDIA first, because an upper-case "NVIDIA
  // CORPORATION" contains "ATI" too.
  if (has("NVIDIA")) return 0x10DE;
  if (has("ATI") || has("AMD")) return 0x1002;
  if (has("Intel")) return 0x8086;
  return 0;
}

bool AdapterPick::Offer(uint32_t index, const AdapterSummary& adapter) {
  if (adapter.software || Done()) return false;
  // With 0x8086 wanted and vendors 0x10DE, 0x8086 offered, index 0 is taken, then index 1 replaces
  // it and ends the walk.
  if (taken_.has_value() && (wanted_ == 0 || adapter.vendorId != wanted_)) return false;
  taken_ = index;
  takenVendor_ = adapter.vendorId;
  return true;
}

std::optional<uint32_t> PickAdapter(std::span<const AdapterSummary> adapters, uint32_t wantedVendor) {
  AdapterPick pick(wantedVendor);
  for (uint32_t i = 0; i < adapters.size() && !pick.Done(); ++i) pick.Offer(i, adapters[i]);
  return pick.Taken();
}

std::string SetupDescription(std::string_view adapter, uint32_t width, uint32_t height, SharingMethod method) {
  std::string text(adapter);
  text += FormatNarrow(", %u x %u, flip discard, 2 buffers, tearing allowed, the frame shared through %s", width,
                       height, SharingMethodText(method));
  return text;
}

// Going through uint32_t stops sign extension where long has 64 bits: -2147467259 reads
// 0x80004005.
std::string HresultText(int32_t hr) { return FormatNarrow("0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr))); }

}  // namespace tamrisk
