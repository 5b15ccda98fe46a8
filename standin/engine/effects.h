#pragma once
// The effect renderer (the game object's member at 0x5A8) and the debug
// render callback (cLuxDebugRenderCallback) that drives it in each frame:
// Setup calls SetupObject (slot 5: the outline list, built from the flags of
// the objects game logic may highlight); the passes call PostSolid (slot 1:
// six draw-state calls, then slot 33 of each effect object in the game
// object's list at 0x7B8) and PostTranslucent (slot 2: the glow list, each
// entry resolved through the handle lookup at RVA 0x36E1A0, then the outlines).
// Game logic changes the glow list, the outline flags and the effect objects
// directly in its ticks.
#include <cstddef>
#include <cstdint>

#include "standin/engine/lifetime_objects.h"
#include "standin/engine/render_checks.h"

namespace standin {

struct GameObject;
struct Renderer;

#pragma pack(push, 4)
struct GlowEntry {                  // 12 bytes: an entity's handle
  void* key;
  std::uint32_t value;
};
#pragma pack(pop)

struct GlowColor {
  float rgba[4];
};

struct OutlineEntry {               // 12 bytes
  std::uint32_t objectId;
  std::uint32_t color;
  std::uint32_t frame;
};

// The effect renderer's lists from +336: what the glow draw gets (and, at +72,
// the outlines the second draw reaches through it).
struct EffectLists {
  GlowEntry* glowBegin;             // 0 (336)
  GlowEntry* glowEnd;               // 8 (344)
  GlowColor* colorBegin;            // 16 (352): one per glow entry
  GlowColor* colorEnd;              // 24 (360)
  std::uint64_t glowCapacity;       // 32 (368): entries the three arrays have room for
  std::uint64_t unused40;
  float* intensityBegin;            // 48 (384): one per glow entry
  float* intensityEnd;              // 56 (392)
  std::uint64_t unused64;
  OutlineEntry* outlineBegin;       // 72 (408)
  OutlineEntry* outlineEnd;         // 80 (416)
  std::uint64_t outlineCapacity;    // 88 (424)
  WriteMark glowMark;               // 96 (432)
  WriteMark outlineMark;            // 104 (440)
};

struct EffectRenderer {
  std::uint8_t unused0[336];
  EffectLists lists;                // 336
  std::uint8_t unused448[136];
  std::uint32_t glowGeneration;     // 584: changes with every change of the glow list
  std::uint32_t unused588;
  Renderable** outlineCandidates;   // 592: the objects game logic may highlight
  std::uint32_t outlineCandidateCount;  // 600
};

struct HandleNode {
  HandleNode* next;
  void* key;
  std::uint32_t value;
  Renderable* object;
};

struct HandleContainer {
  std::uint8_t unused0[0x198];
  HandleNode** buckets;             // 0x198
  std::uint64_t bucketCount;        // 0x1A0
  WriteMark mark;                   // 0x1A8
};

struct HandleWorld {                // the game object's +376 > +600
  std::uint8_t unused0[880];
  HandleContainer* handles;         // 880
};

struct HandleOwner {                // the game object's +376
  std::uint8_t unused0[600];
  HandleWorld* world;               // 600
};

struct EffectObject {               // an iLuxEffect
  const void* const* vtable;
  std::uint32_t alive;
  std::uint32_t id;
  std::uint64_t steps;
  std::uint8_t unused24[18];
  std::uint8_t active;              // 0x2A: PostSolid runs its step (slot 33)
};
static_assert(offsetof(EffectObject, active) == 0x2A);

// What the six PostSolid calls set (a render target's member at +16).
struct DrawState {
  std::int32_t depthTest;
  std::int32_t blendMode;
  std::int32_t stencil[3];
  std::int32_t cullMode;
  std::int32_t alphaMode;
  std::uint8_t depthWrite;
  std::uint64_t calls;
};

struct DebugRenderCallback {        // cLuxDebugRenderCallback
  const void* const* vtable;
};

// Builds the effect renderer, the handle container and its path from the game
// object, glowEntities glow entities, the outline candidates and two effect
// objects; returns the debug render callback.
DebugRenderCallback* CreateEffects(GameObject& game, int glowEntities);

// The callback's slots, called through its vtable.
void CallSetupObject(DebugRenderCallback& callback, Renderer& renderer);
void CallPostSolid(DebugRenderCallback& callback, Renderer& renderer);
void CallPostTranslucent(DebugRenderCallback& callback, Renderer& renderer);

// Game logic (main thread).
int GlowEntityCount();
void AddGlowEntity();
void RemoveGlowEntity(std::uint32_t pick);
void ReallocateGlowList();
void SetOutlineFlags(bool on);
void ToggleOutlineFlag(std::uint32_t pick);
void AddEffectObject(bool active);  // active: PostSolid runs its step
void RemoveEffectObject(std::uint32_t pick);

}  // namespace standin
