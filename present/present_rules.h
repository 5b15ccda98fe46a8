#pragma once
// The set-up decisions of the DXGI present path that need no Windows call:
// the sharing method, the adapter, the set-up line, HRESULT text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamrisk {

enum class SharingMethod : uint8_t { kMemoryObject, kNvInterop };

// The memory object unless the interop is preferred and offered; the interop when
// it alone is offered; nothing when the driver offers neither.
std::optional<SharingMethod> ChooseSharingMethod(bool memoryObjectOffered, bool interopOffered, bool preferMemoryObject);

// "a GL memory object (keyed mutex)" or "WGL_NV_DX_interop2".
const char* SharingMethodText(SharingMethod method);

// The PCI vendor id the GL vendor string names (NVIDIA, then ATI/AMD, then
// Intel), 0 for none.
uint32_t WantedVendorId(std::string_view glVendor);

struct AdapterSummary {
  uint32_t vendorId = 0;
  bool software = false;
};

// Walks adapters in enumeration order: software ones are skipped, the first
// hardware one is taken, a later one replaces it only with the wanted vendor,
// and the walk stops once the taken one has the wanted vendor. `next` answers
// false when no adapter is left. Returns the taken index, if any.
class AdapterPick {
 public:
  explicit AdapterPick(uint32_t wantedVendor) : wanted_(wantedVendor) {}
  // Offers adapter `index`; true when it is now the taken one.
  bool Offer(uint32_t index, const AdapterSummary& adapter);
  // True once no later adapter can replace the taken one.
  bool Done() const { return taken_.has_value() && (wanted_ == 0 || takenVendor_ == wanted_); }
  std::optional<uint32_t> Taken() const { return taken_; }

 private:
  uint32_t wanted_;
  std::optional<uint32_t> taken_;
  uint32_t takenVendor_ = 0;
};

// The same walk over a list (for tables of adapters).
std::optional<uint32_t> PickAdapter(std::span<const AdapterSummary> adapters, uint32_t wantedVendor);

// "<adapter>, W x H, flip discard, 2 buffers, tearing allowed, the frame shared through <method>".
std::string SetupDescription(std::string_view adapter, uint32_t width, uint32_t height, SharingMethod method);

// "0x%08lX" of an HRESULT.
std::string HresultText(int32_t hr);

}  // namespace tamrisk
