#pragma once

namespace tamrisk {

// Claims this process for one copy of the plugin: true for the first copy to ask,
// false for every later one (another file of the plugin loaded into the same
// game), which must then stay out of the way. The claim lasts until the process ends.
bool ClaimProcess();

}  // namespace tamrisk
