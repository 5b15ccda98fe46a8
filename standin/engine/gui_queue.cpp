/*
 * Holds one GUI object whose command queue is a vector managed by hand. Pushes go through the
 * game's push entry, whose body is game_GuiQueuePushAt; DrawGuiQueue walks the same storage, and
 * game_GuiQueueClearAt gives it up. Both bodies that change the vector open a write scope on its
 * mark, the one the draw's read scope uses. CreateGui has to come first, since the other calls
 * dereference g_gui.
 */
#include "standin/engine/gui_queue.h"

#include <cstddef>
#include <cstring>

#include "standin/engine/arena.h"
#include "standin/engine/naive_overlap.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

static_assert(offsetof(GuiQueue, commands) == 0xB0 && offsetof(CommandVector, end) == 8 &&
              offsetof(CommandVector, capacityEnd) == 16 && offsetof(Gui, queue) == 0x70);

constexpr std::uint32_t kGuiCommand = 0x6C1C0DE5u;
constexpr int kCommandsPerFrame = 4;
constexpr std::int64_t kMaxRead = 1 << 16;

Gui* g_gui = nullptr;

void Push(std::uint64_t frame, std::uint64_t payload) {
  const GuiCommand command{kGuiCommand, static_cast<std::uint32_t>(frame), payload};
  game_GuiQueuePush(&g_gui->queue->commands, &command);
}

}  // namespace

void CreateGui() {
  g_gui = ArenaNew<Gui>();
  g_gui->vtable = game_vtable_cGui;
  g_gui->queue = ArenaNew<GuiQueue>();
}

void PushFrameCommands(std::uint64_t frame) {
  for (int i = 0; i < kCommandsPerFrame; ++i) Push(frame, i);
}

// Growth shows as a changed begin pointer. With capacity 8 and 4 commands queued, four pushes fill
// the storage and the fifth moves it; on an emptied queue the first push does.
void PushUntilGrown(std::uint64_t frame) {
  const GuiCommand* storage = g_gui->queue->commands.begin;
  for (int i = 0; i < 64 && g_gui->queue->commands.begin == storage; ++i) Push(frame, 1000 + i);
}

void CallGuiPostSwap() {
  using Handler = void (*)(Gui*);
  reinterpret_cast<Handler>(const_cast<void*>(g_gui->vtable[1]))(g_gui);
}

void DrawGuiQueue() {
  const CommandVector& commands = g_gui->queue->commands;
  ReadScope read(commands.mark);
  const GuiCommand* begin = commands.begin;
  const GuiCommand* end = commands.end;
  if (IsPoison(begin) || IsPoison(end)) {
    Count(Checks().dead);
    return;
  }
  const std::int64_t count = end - begin;
  // A null begin with a null end passes as an empty queue; a negative count or one above 65536
  // ends the draw before any command is read.
  if ((begin && !InArena(begin)) || count < 0 || count > kMaxRead) {
    read.Intact();
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    // The lag falls mid-walk: with 4 commands, before the third.
    if (i == count / 2) NaiveRenderLag();
    const std::uint32_t magic = begin[i].magic;
    if (magic == kPoisonWord) {
      Count(Checks().dead);
      break;
    }
    if (magic != kGuiCommand) break;
    Count(Checks().guiCommandsDrawn);
  }
  read.Intact();
}

}  // namespace standin

using namespace standin;

// RVA 0x33FA30's body: full says the site found no room.
extern "C" void game_GuiQueuePushAt(CommandVector* commands, const GuiCommand* command, int) {
  WriteScope write(commands->mark);
  if (commands->end == commands->capacityEnd) {
    const std::ptrdiff_t count = commands->end - commands->begin;
    // Room for 8 commands at first, then doubled: 8, 16, 32.
    const std::ptrdiff_t capacity = count ? count * 2 : 8;
    auto* storage = static_cast<GuiCommand*>(ArenaAlloc(capacity * sizeof(GuiCommand)));
    if (count) std::memcpy(storage, commands->begin, count * sizeof(GuiCommand));
    ArenaFree(commands->begin);
    commands->begin = storage;
    commands->end = storage + count;
    commands->capacityEnd = storage + capacity;
  }
  *commands->end++ = *command;
}

// RVA 0x338950's body (the queue is not empty): the storage goes too, so
// the next frame's pushes start in new storage.
extern "C" void game_GuiQueueClearAt(GuiQueue* queue) {
  CommandVector& commands = queue->commands;
  WriteScope write(commands.mark);
  ArenaFree(commands.begin);
  // With end equal to capacityEnd, the next push has to allocate.
  commands.begin = commands.end = commands.capacityEnd = nullptr;
}
