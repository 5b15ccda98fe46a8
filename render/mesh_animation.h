#pragma once
// Mesh animation across overlapping frames: the entity lists the main thread
// keeps between a tick and the frame's release, the model matrices pinned at
// release, the bind-pose test, the replacement of cMeshEntity's skeleton-job
// check and the two report lines. No Windows calls: the hooks and the patch
// live in mesh_animation_win.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/code_check.h"

namespace tamrisk::mesh {

// Host addresses of the supported build.
constexpr uint32_t kUpdateRva = 0x334730;          // cMeshEntity's update
constexpr uint32_t kCheckPrefixRva = 0x334E94;     // clears byte 513, loads the sub-mesh pointers
constexpr uint32_t kCheckRva = 0x334EA9;           // the loop over the sub-mesh entities
constexpr uint32_t kCheckEndRva = 0x334ED5;        // where the loop goes on when none was drawn
constexpr uint32_t kSkeletonJobRva = 0x334F12;     // where it goes when one was
constexpr uint32_t kCounterOperandRva = 0x334EB8;  // the original loop's counter displacement
constexpr uint32_t kCounterOperandEndRva = 0x334EBC;
constexpr uint32_t kNewLoadEndRva = 0x334EB0;      // end of the replacement's counter load
constexpr uint32_t kFrameCounterRva = 0x95C240;
constexpr uint32_t kPaletteBuilderRva = 0x334400;
constexpr uint32_t kTransformCountRva = 0x35DD60;
constexpr uint32_t kPostAnimationRva = 0x32AAF0;
constexpr uint32_t kModelMatrixRva = 0x4460A0;
constexpr uint32_t kWorldMatrixRva = 0x35DD70;
constexpr uint32_t kSubMeshVtableRva = 0x84A3A0;
constexpr uint32_t kSubMeshSlot12Rva = 0x4ADEB0;
constexpr uint32_t kSubMeshSlots = 13;

// Where the patterns below resume past another mod's 5-byte jump (the first
// instruction boundary at or after byte 5).
constexpr size_t kUpdateResume = 5;
constexpr size_t kPaletteBuilderResume = 10;
constexpr size_t kPostAnimationResume = 11;
// The original check loop's read of the render frame counter.
constexpr OperandCheck kFrameCounterOperand{kCounterOperandRva, kCounterOperandEndRva, kFrameCounterRva};
// The palette builder's rip-relative call to the transform count, just after
// the builder's pattern.
constexpr OperandCheck kTransformCountOperand{kPaletteBuilderRva + 23, kPaletteBuilderRva + 27, kTransformCountRva};
// GetModelMatrix's jump to GetWorldMatrix.
constexpr OperandCheck kWorldMatrixOperand{kModelMatrixRva + 5, kModelMatrixRva + 9, kWorldMatrixRva};

constexpr size_t kLoopBytes = 44;
constexpr size_t kListCapacity = 8192;   // entities animated between two releases
constexpr size_t kPinnedCapacity = 4096; // reserved; grows only at release, on the main thread

// Fields of cMeshEntity and cSubMeshEntity the fixes read.
constexpr uint32_t kPaletteDirty = 432;     // u8
constexpr uint32_t kTransformCount = 436;   // u32
constexpr uint32_t kUpdateOff = 508;        // u8
constexpr uint32_t kHasAnimations = 511;    // u8
constexpr uint32_t kSkeletonUpdated = 513;  // u8
constexpr uint32_t kSubMeshBegin = 520;     // pointers
constexpr uint32_t kSubMeshEnd = 528;
constexpr uint32_t kAnimationsBegin = 568;
constexpr uint32_t kAnimationsEnd = 576;
constexpr uint32_t kPaletteBegin = 768;     // floats
constexpr uint32_t kPaletteEnd = 776;
constexpr uint32_t kAnimatedFlag = 945;     // u8
constexpr uint32_t kAnimatedState = 964;    // u32
constexpr uint32_t kLastDrawn = 28;         // cSubMeshEntity: u32 render frame
constexpr uint32_t kMatrixBytes = 64;

// The code around the check as the supported build has it.
CodePattern CheckPrefixPattern();   // 21 bytes at kCheckPrefixRva
CodePattern CheckLoopPattern();     // the 44 bytes at kCheckRva
CodePattern CheckEndPattern();      // 7 bytes at kCheckEndRva
CodePattern SkeletonJobPattern();   // 8 bytes at kSkeletonJobRva
CodePattern PostAnimationPattern(); // 29 bytes, resume offset 11
CodePattern ModelMatrixPattern();   // add rcx, 78h; jmp rel32
CodePattern PaletteBuilderPattern();// 23 bytes, resume offset 10, the call's displacement follows
CodePattern UpdatePattern();        // 26 bytes, resume offset 5

// The displacement of the replacement's counter load, relative to the end of
// that load; false when the counter is out of a 32-bit reach.
bool NewCounterDisplacement(uint64_t counterAddress, uint64_t loadEnd, int32_t& displacement);

// The replacement loop: RCX the current sub-mesh pointer, RDX the end; an
// entity drawn in the counter's frame or the one before goes to the skeleton
// job, the unsigned difference making the wrap of the counter harmless.
std::array<uint8_t, kLoopBytes> ReplacementLoop(int32_t counterDisplacement);

// An instruction pointer inside the loop (not at its first byte nor past it)
// would resume in the middle of a replaced instruction.
inline bool InsideCheckLoop(uint64_t ip, uint64_t hostBase) {
  return ip > hostBase + kCheckRva && ip < hostBase + kCheckEndRva;
}

// The patched check's rule for one sub-mesh.
inline bool DrawnRecently(uint32_t counter, uint32_t lastDrawn) { return counter - lastDrawn <= 1u; }

// What the game's check finds over an entity's sub-meshes.
enum class Drawn { kNot, kCurrentFrame, kOnlyPrevious };
Drawn ClassifyDrawn(const uint32_t* lastDrawn, size_t count, uint32_t counter);

// At least one 4x4 matrix, and at least half of them identities (each element
// within 0.001 of the identity's). `floats` is the palette's length in floats.
bool MostlyBindPose(const float* palette, size_t floats);

// Entity addresses. The list is reserved once; Add never allocates and refuses
// past the capacity.
class EntityList {
 public:
  void Reserve(size_t capacity);
  bool Add(uintptr_t entity);
  void SortUnique();
  bool Contains(uintptr_t entity) const;  // after SortUnique
  void Remove(uintptr_t entity);
  void Clear() { items_.clear(); }
  void Swap(EntityList& other) { items_.swap(other.items_); }
  size_t size() const { return items_.size(); }
  size_t capacity() const { return items_.capacity(); }
  uintptr_t operator[](size_t i) const { return items_[i]; }

 private:
  std::vector<uintptr_t> items_;
};

struct PinnedMatrix {
  uintptr_t subMesh;
  float matrix[16];
};

// Model matrices as they were at the frame's release, looked up by sub-mesh.
class PinnedMatrices {
 public:
  void Reserve(size_t capacity) { records_.reserve(capacity); }
  void Clear() { records_.clear(); }
  void Add(uintptr_t subMesh, const float* matrix);
  void Sort();
  const float* Find(uintptr_t subMesh) const;  // after Sort; null when not pinned
  size_t size() const { return records_.size(); }

 private:
  std::vector<PinnedMatrix> records_;
};

// Cumulative counters; a window reports the difference.
struct AnimationCounters {
  uint64_t checks = 0;
  uint64_t drawnCurrent = 0;
  uint64_t onlyPrevious = 0;
  uint64_t givenUpdate = 0;
  uint64_t mainPalettes = 0;
  uint64_t mainTicks = 0;  // time-stamp ticks spent building them
  uint64_t mainBindPose = 0;
  uint64_t renderRebuilt = 0;
  uint64_t renderBindPose = 0;
  uint64_t leftToMain = 0;
  uint64_t pinned = 0;
  uint64_t pinnedReads = 0;
  uint64_t movedOn = 0;
};
AnimationCounters operator-(const AnimationCounters& later, const AnimationCounters& earlier);

std::string CheckLine(const AnimationCounters& window, bool checkPatched);
std::string PaletteLine(const AnimationCounters& window, double tscHz, bool mainThreadPalettes);

}  // namespace tamrisk::mesh
