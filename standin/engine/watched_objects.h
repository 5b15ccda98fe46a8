#pragma once
// Objects whose fields change at known points of the frame (--watched N):
// N hpl::cFogArea objects with a field changed in every tick, one in OnDraw,
// one by their draw step during RenderAll and one never; a field reached
// through a pointer to a sub-object, a 16-byte one, and a pointer that
// changes every tick. RenderAll calls each one's draw step (slot 1) through
// its vtable, half of them on the main thread and half on a worker thread it
// waits for, and constructs a hpl::cFogAreaBox in place, whose base part
// calls slot 1 through hpl::cFogArea's vtable first. With them come three
// particle emitters (particle_emitters.h).
//
// The draw steps note whether they found the tick's values or the previous
// frame's (a plugin may draw a frame from an older state); after RenderAll the
// loop checks that every object holds the tick's values again. --free-watched F
// decommits one object's page in frame F, before OnDraw; the game never
// touches it again.
#include <cstddef>
#include <cstdint>

#include "standin/options.h"

namespace standin {

struct FogAreaPart {                // what the pointer at +24 reaches
  std::uint8_t unused0[32];
  std::uint32_t value;              // 32: changed in every tick
  std::uint8_t unused36[28];
};

struct FogArea {                    // hpl::cFogArea
  const void* const* vtable;
  std::uint32_t tickValue;          // 8: changed in every tick
  std::uint32_t drawValue;          // 12: changed in OnDraw
  std::uint32_t renderValue;        // 16: changed by the draw step, inside RenderAll
  std::uint32_t fixedValue;         // 20: never changed
  FogAreaPart* part;                // 24: one of its two parts (object 0 swaps them every 30 ticks)
  std::uint64_t wideValue[2];       // 32: 16 bytes changed in every tick
  FogAreaPart* current;             // 48: the other part each tick (a pointer that changes)
  FogAreaPart* parts;               // 56: its two parts
};

struct FogAreaBox {                 // hpl::cFogAreaBox : hpl::cFogArea
  FogArea area;
  std::uint32_t extent;             // 64
  std::uint32_t unused68;
};

static_assert(offsetof(FogArea, tickValue) == 8 && offsetof(FogArea, drawValue) == 12);
static_assert(offsetof(FogArea, renderValue) == 16 && offsetof(FogArea, fixedValue) == 20);
static_assert(offsetof(FogArea, part) == 24 && offsetof(FogAreaPart, value) == 32);
static_assert(offsetof(FogArea, wideValue) == 32 && offsetof(FogArea, current) == 48);
static_assert(sizeof(FogArea) == 64);

// Builds the objects, the emitters and the worker (nothing when options.watched is 0).
void CreateWatchedObjects(const Options& options);
void StopWatchedObjects();

// Main thread: the end of a tick's work (tick counts from 1).
void ChangeWatchedInTick(std::uint64_t tick);
// Main thread, in OnDraw of frame (from 1).
void ChangeWatchedInDraw(std::uint64_t frame);
// Inside RenderAll, after the world's passes.
void RenderWatched(int frame);
// Main thread, once RenderAll returned.
void CheckWatchedAfterRender();

// "standin: watched= ..." (nothing without watched objects).
void PrintWatchedSummary();

}  // namespace standin
