#pragma once
// The game's physics callbacks that Newton calls, as the supported build has
// them; the Newton probe times each one whose first bytes match.
#include "host/code_check.h"

namespace tamrisk {

inline const CodeSite kForceAndTorqueCallbackSite{
    L"ForceAndTorqueCallback", 0x739FE0, PatternOf("40 55 56 41 56 48 8D 6C 24 B9 48 81 EC A0 00 00 00"), 0};
inline const CodeSite kTransformCallbackSite{L"TransformCallback", 0x739D90,
                                             PatternOf("40 53 48 83 EC 20 48 8B DA FF 15"), 0};
inline const CodeSite kAabbOverlapCallbackSite{
    L"AabbOverlapCallback", 0x73AFA0, PatternOf("48 89 5C 24 08 48 89 74 24 10 48 89 7C 24 18 41 56 48 83 EC 40"), 0};
inline const CodeSite kContactProcessCallbackSite{
    L"ContactProcessCallback", 0x73AAA0,
    PatternOf("48 8B C4 48 89 48 08 55 53 56 57 41 55 41 56 41 57 48 8D 68 A1 48 81 EC E0 00 00 00"), 0};

}  // namespace tamrisk
