/*
 * Changes the first world from a fixed-seed random stream, so that frames in flight have something
 * to collide with. MutateWorld moves the camera, then hands each further change to MakeChange,
 * which may swap the kind before calling its helper. The generator and the change count live
 * across ticks: the first ten changes ask for each kind once, later ones are drawn.
 * ScheduleOutlines uses neither and depends on the frame number alone.
 */
#include "standin/engine/mutate.h"

#include <vector>

#include "standin/engine/arena.h"
#include "standin/engine/containers.h"
#include "standin/engine/effects.h"
#include "standin/engine/gui_queue.h"
#include "standin/engine/render_checks.h"
#include "standin/engine/render_world.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

// The order here is the order of the first ten changes. A new kind goes before kCount, which
// bounds the random draw, and needs a case in MakeChange.
enum class Change { kMove, kAdd, kRemove, kUpdateContainer, kQuery, kRebuild, kGuiPush, kGlow, kOutline, kEffectObject, kCount };

// Must not be 0: the shifts and xors in Next would then give 0 for ever.
std::uint64_t g_random = 0x9E3779B97F4A7C15ull;
std::uint64_t g_changes = 0;

std::uint32_t Next() {
  g_random ^= g_random << 13;
  g_random ^= g_random >> 7;
  g_random ^= g_random << 17;
  return static_cast<std::uint32_t>(g_random >> 32);
}

// The draw is 0 to 1199, so the result runs from -60.0 to 59.9 in steps of 0.1; a draw of 605
// gives 0.5.
float Coordinate() { return -60.0f + static_cast<float>(Next() % 1200) / 10.0f; }

void MoveCameraAndAsk() {
  Camera& camera = FirstCamera();
  camera.position[0] += 0.05f;
  camera.yaw += 0.01f;
  MarkCameraMoved(camera);
  game_CameraFrustum(&camera);
}

// Leaves the object's position alone: the new one travels in an arena record, numbered so that
// moves of one object can be told apart in order.
void Move(std::vector<Renderable*>& objects) {
  if (objects.empty()) return;
  Renderable* object = objects[Next() % objects.size()];
  auto* move = ArenaNew<MoveRecord>();
  move->object = object;
  move->sequence = ++object->issuedMove;
  move->position[0] = Coordinate();
  move->position[1] = 0;
  move->position[2] = Coordinate();
  ManagerMovedObject(FirstWorldManager(), move);
}

void Add(std::vector<Renderable*>& objects) {
  const auto kind = Next() % 3 == 0 ? RenderableKind::kBillboard : RenderableKind::kMeshEntity;
  Renderable* object = CreateRenderable(kind, Coordinate(), 0, Coordinate());
  ManagerAdd(FirstWorldManager(), object, Next() % 2 == 0);
  objects.push_back(object);
}

void RemoveAndDelete(std::vector<Renderable*>& objects) {
  if (objects.empty()) return;
  const std::size_t index = Next() % objects.size();
  Renderable* object = objects[index];
  // The last entry fills the gap, which avoids shifting the rest but does not keep the order. The
  // object leaves the list and the manager before it is deleted, so neither can hand out freed
  // memory.
  objects[index] = objects.back();
  objects.pop_back();
  ManagerRemove(FirstWorldManager(), object, Next() % 2 == 0);
  DeleteRenderable(object, Next() % 2 == 0);
}

void ChangeGlow(int initial) {
  switch (Next() % 3) {
    case 0:
      // With initial at 4, a count of 6 still adds, while 7 falls through to a removal. This keeps
      // the list from growing without end.
      if (GlowEntityCount() <= initial + 2) return AddGlowEntity();
      [[fallthrough]];
    case 1:
      if (GlowEntityCount() > 0) return RemoveGlowEntity(Next());
      return AddGlowEntity();
    default: return ReallocateGlowList();
  }
}

void ChangeEffectObjects() {
  if (Next() % 2 == 0) AddEffectObject(Next() % 4 != 0);
  else RemoveEffectObject(Next());
}

void MakeChange(Change change, std::uint64_t tick) {
  std::vector<Renderable*>& objects = FirstWorldObjects();
  const Options& options = CurrentRun().options;
  // Keep the world's population near where it started.
  if (change == Change::kAdd && objects.size() > 96) change = Change::kRemove;
  // At 97 objects an add becomes a removal, at 23 a removal becomes an add. The limits lie far
  // enough apart that one swap cannot undo the other.
  if (change == Change::kRemove && objects.size() < 24) change = Change::kAdd;
  switch (change) {
    case Change::kMove: return Move(objects);
    case Change::kAdd: return Add(objects);
    case Change::kRemove: return RemoveAndDelete(objects);
    case Change::kUpdateContainer: return game_UpdateContainer(FirstWorldManager().tree);
    case Change::kQuery: {
      const float point[3] = {Coordinate(), 0, Coordinate()};
      TreeQuery(*FirstWorldManager().tree, point);
      return;
    }
    case Change::kRebuild: return ManagerRebuild(FirstWorldManager());
    case Change::kGuiPush: return PushUntilGrown(tick);
    case Change::kGlow: return ChangeGlow(options.glow);
    case Change::kOutline:
      if (options.outlinesEvery > 0) return ToggleOutlineFlag(Next());
      // Without an outline schedule the turn goes to a glow change, so it still counts as a
      // mutation.
      return ChangeGlow(options.glow);
    case Change::kEffectObject: return ChangeEffectObjects();
    case Change::kCount: return;
  }
}

}  // namespace

void MutateWorld(std::uint64_t tick, int changes) {
  if (changes <= 0) return;
  // Game logic asks for the moved camera's frustum every tick.
  MoveCameraAndAsk();
  Count(Checks().mutations);
  // Starts at 1 because the camera move was the first change: with changes at 4, three more
  // follow.
  for (int i = 1; i < changes; ++i) {
    // Every kind of change in turn, then at random.
    const auto kind = g_changes < static_cast<std::uint64_t>(Change::kCount)
                          ? static_cast<Change>(g_changes)
                          : static_cast<Change>(Next() % static_cast<std::uint32_t>(Change::kCount));
    // Runs on across ticks: at three a tick, the tenth kind comes up in the fourth tick.
    g_changes += 1;
    MakeChange(kind, tick);
    Count(Checks().mutations);
  }
}

// With every at 3, frames 0, 3 and 6 pass true and those between pass false; zero or less leaves
// the flags untouched.
void ScheduleOutlines(std::uint64_t comingFrame, int every) {
  if (every <= 0) return;
  SetOutlineFlags(comingFrame % static_cast<std::uint64_t>(every) == 0);
}

}  // namespace standin
