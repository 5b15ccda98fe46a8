/*
 * Redirects one by-name import of the host by finding its address table slot and overwriting it.
 */
#include "host/imports.h"
#include "host/patch_slot.h"

namespace tamrisk {

bool WrapImport(const HostImage& image, std::string_view module, std::string_view function, const void* replacement,
                void** original) {
  const std::vector<ImportSlot> imports = ListImports(image);
  const ImportSlot* import = FindImport(imports, module, function);
  if (import == nullptr) return false;
  void** slot = reinterpret_cast<void**>(import->slot);
  *original = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  // Calls may reach the replacement as soon as this store lands, so *original is filled
  // beforehand.
  return WriteSlot(slot, replacement);
}

}  // namespace tamrisk
