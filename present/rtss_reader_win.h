#pragma once
// Reads the RTSS mapping of this machine, if any (mapped for reading, its view
// size taken from VirtualQuery, unmapped again before returning).
#include "present/rtss.h"

namespace tamrisk {

RtssReading ReadRtssSharedMemory();
// The reporter's RivaTuner line, registered in every run.
void RegisterRtssReport();

}  // namespace tamrisk
