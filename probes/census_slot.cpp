/*
 * Returns string literals for a slot's kind, so callers may keep the pointer.
 */
#include "probes/census_slot.h"

namespace tamrisk {

const char* CensusKindName(std::uint8_t kind) {
  switch (kind) {
    case kCensusVcall: return "vcall";
    case kCensusGl: return "gl";
    case kCensusGlew: return "glew";
    case kCensusSdl: return "sdl";
    default: return "?";
  }
}

}  // namespace tamrisk
