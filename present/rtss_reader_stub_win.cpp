// Temporary stand-in for the RivaTuner reader, which is written elsewhere:
// reports no mapping. Delete this file (and its line in CMakeLists.txt) when
// the reader is merged.
#include "present/rtss_reader_win.h"

namespace tamrisk {

RtssReading ReadRtssSharedMemory() { return {}; }

}  // namespace tamrisk
