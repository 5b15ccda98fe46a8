#include "host/code_view_win.h"
#include "pacing/engine_loop_sites.h"

namespace tamrisk {

bool CheckEngineLoop(uintptr_t hostBase, std::wstring& reason, bool* wantUpdateChained) {
  return CheckEngineLoop(LiveCodeView(hostBase), reason, wantUpdateChained);
}

}  // namespace tamrisk
