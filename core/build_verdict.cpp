#include "core/build_verdict.h"

#include <cstdio>

namespace tamrisk {

std::string HostPeLine(const HostHeader& header) {
  char line[160];
  std::snprintf(line, sizeof line, "Host PE: machine=0x%04X timestamp=0x%08X imageSize=0x%08X",
                unsigned{header.machine}, unsigned{header.timeStamp}, unsigned{header.imageSize});
  return line;
}

std::wstring UnsupportedBuildLine(const std::wstring& reason) {
  return L"Not the supported game build (GOG 57301760292462330): " + reason +
         L". No hooks installed; the game runs unmodified";
}

}  // namespace tamrisk
