#include "render/mesh_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/wide_text.h"
#include "render/counter_struct.h"

namespace tamrisk::mesh {
namespace {

unsigned long long Ull(uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

CodePattern CheckPrefixPattern() { return PatternOf("44 88 B7 01 02 00 00 48 8B 8F 08 02 00 00 48 8B 97 10 02 00 00"); }
CodePattern CheckLoopPattern() {
  return PatternOf(
      "48 2B D1 48 C1 FA 03 48 85 D2 74 20 44 8B 05 84 73 62 00 0F 1F 40 00 48 8B 01 44 39 40 1C 74 49 49 FF C6 48 83 "
      "C1 08 4C 3B F2 72 EB");
}
CodePattern CheckEndPattern() { return PatternOf("80 BF D2 03 00 00 00"); }
CodePattern SkeletonJobPattern() { return PatternOf("48 8B 8F 00 04 00 00 E8"); }
CodePattern PostAnimationPattern() {
  return PatternOf("48 8B C4 53 48 81 EC B0 00 00 00 48 89 70 18 48 8B D9 48 89 78 20 4C 89 78 D8 45 32 FF");
}
CodePattern ModelMatrixPattern() { return PatternOf("48 83 C1 78 E9 ?? ?? ?? ??"); }
CodePattern PaletteBuilderPattern() {
  return PatternOf("40 53 56 48 81 EC 08 01 00 00 80 B9 B0 01 00 00 00 48 8B F1 75 11 E8");
}
CodePattern UpdatePattern() {
  return PatternOf("48 8B C4 55 57 48 8D 68 A1 48 81 EC F8 00 00 00 80 B9 FC 01 00 00 00 48 8B F9");
}

bool NewCounterDisplacement(uint64_t counterAddress, uint64_t loadEnd, int32_t& displacement) {
  const int64_t distance = static_cast<int64_t>(counterAddress - loadEnd);
  if (distance < INT32_MIN || distance > INT32_MAX) return false;
  displacement = static_cast<int32_t>(distance);
  return true;
}

std::array<uint8_t, kLoopBytes> ReplacementLoop(int32_t counterDisplacement) {
  std::array<uint8_t, kLoopBytes> code = {
      0x44, 0x8B, 0x05, 0,    0,    0,    0,     // mov r8d, [rip+counter]
      0x48, 0x39, 0xD1,                          // cmp rcx, rdx
      0x73, 0x20,                                // jae: no sub-mesh left, go on at the end
      0x48, 0x8B, 0x01,                          // mov rax, [rcx]
      0x45, 0x89, 0xC1,                          // mov r9d, r8d
      0x44, 0x2B, 0x48, 0x1C,                    // sub r9d, [rax+1Ch]  (last drawn)
      0x41, 0x83, 0xF9, 0x01,                    // cmp r9d, 1
      0x76, 0x4D,                                // jbe: the skeleton job
      0x48, 0x83, 0xC1, 0x08,                    // add rcx, 8
      0x48, 0x39, 0xD1,                          // cmp rcx, rdx
      0x72, 0xE7,                                // jb: the next sub-mesh
      0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00,  // nop
  };
  std::memcpy(&code[3], &counterDisplacement, sizeof counterDisplacement);
  return code;
}

Drawn ClassifyDrawn(const uint32_t* lastDrawn, size_t count, uint32_t counter) {
  bool previous = false;
  for (size_t i = 0; i < count; ++i) {
    if (lastDrawn[i] == counter) return Drawn::kCurrentFrame;
    if (lastDrawn[i] + 1 == counter) previous = true;
  }
  return previous ? Drawn::kOnlyPrevious : Drawn::kNot;
}

bool MostlyBindPose(const float* palette, size_t floats) {
  const size_t matrices = floats / 16;
  if (matrices == 0) return false;
  size_t identities = 0;
  for (size_t m = 0; m < matrices; ++m) {
    bool identity = true;
    for (size_t i = 0; i < 16 && identity; ++i) {
      const float expected = i % 5 == 0 ? 1.0f : 0.0f;
      identity = std::fabs(palette[m * 16 + i] - expected) <= 0.001f;
    }
    identities += identity ? 1 : 0;
  }
  return identities * 2 >= matrices;
}

void EntityList::Reserve(size_t capacity) { items_.reserve(capacity); }

bool EntityList::Add(uintptr_t entity) {
  if (items_.size() >= items_.capacity()) return false;
  items_.push_back(entity);
  return true;
}

void EntityList::SortUnique() {
  std::sort(items_.begin(), items_.end());
  items_.erase(std::unique(items_.begin(), items_.end()), items_.end());
}

bool EntityList::Contains(uintptr_t entity) const { return std::binary_search(items_.begin(), items_.end(), entity); }

void EntityList::Remove(uintptr_t entity) { items_.erase(std::remove(items_.begin(), items_.end(), entity), items_.end()); }

void PinnedMatrices::Add(uintptr_t subMesh, const float* matrix) {
  PinnedMatrix record;
  record.subMesh = subMesh;
  std::memcpy(record.matrix, matrix, sizeof record.matrix);
  records_.push_back(record);
}

void PinnedMatrices::Sort() {
  std::sort(records_.begin(), records_.end(),
            [](const PinnedMatrix& a, const PinnedMatrix& b) { return a.subMesh < b.subMesh; });
}

const float* PinnedMatrices::Find(uintptr_t subMesh) const {
  const auto found = std::lower_bound(records_.begin(), records_.end(), subMesh,
                                      [](const PinnedMatrix& r, uintptr_t key) { return r.subMesh < key; });
  return found != records_.end() && found->subMesh == subMesh ? found->matrix : nullptr;
}

AnimationCounters operator-(const AnimationCounters& later, const AnimationCounters& earlier) {
  return CounterDifference(later, earlier);
}

std::string CheckLine(const AnimationCounters& w, bool checkPatched) {
  return FormatNarrow(
      "  mesh animation: %llu checks, drawn in the current render frame %llu, only in the previous one %llu (%llu of "
      "them given their skeleton update)%s",
      Ull(w.checks), Ull(w.drawnCurrent), Ull(w.onlyPrevious), Ull(w.givenUpdate),
      checkPatched ? " | check patched" : " | check as the game has it");
}

std::string PaletteLine(const AnimationCounters& w, double tscHz, bool mainThreadPalettes) {
  const double ms = tscHz > 0 ? static_cast<double>(w.mainTicks) * 1e3 / tscHz : 0.0;
  return FormatNarrow(
      "  bone palettes: main thread %llu at releases (%.2f ms, %llu mostly in the bind pose), render side %llu rebuilt "
      "(%llu mostly in the bind pose), %llu left to the main thread's | model matrices: %llu pinned, %llu render-side "
      "reads from them, %llu of those where the live one had moved on%s",
      Ull(w.mainPalettes), ms, Ull(w.mainBindPose), Ull(w.renderRebuilt), Ull(w.renderBindPose), Ull(w.leftToMain),
      Ull(w.pinned), Ull(w.pinnedReads), Ull(w.movedOn),
      mainThreadPalettes ? "" : " | render side only, as the game does");
}

}  // namespace tamrisk::mesh
