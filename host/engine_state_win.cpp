/*
 * Installs the engine state from the image's vtable catalogue, reading host memory through the
 * fault-guarded copy.
 */
#include "host/engine_state.h"
#include "host/guarded_memory.h"

namespace tamrisk {

bool InstallEngineState(const HostImage& image, std::wstring& reason) {
  return InstallEngineStateFrom(image, BuildVtableCatalogue(image), GuardedRead, reason);
}

}  // namespace tamrisk
