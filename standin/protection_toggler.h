#pragma once
// Another mod that keeps switching the protection of the pages that hold
// BeginZone and EndZone (execute-read, execute-read-write, back to execute-read)
// from a thread of its own while the plugins install (--toggle-protection).

namespace standin {

void StartProtectionToggler();
void StopProtectionToggler();

}  // namespace standin
