#pragma once
// The GUI's draw queue: OnDraw pushes the frame's commands through the push
// at RVA 0x33FA30 (a vector that grows into new storage, freeing the old);
// the frame's passes draw them; after the present, hpl::cGui's post-swap
// handler (slot 1) empties the queue through the clear at RVA 0x338950.
#include <cstdint>

#include "standin/engine/render_checks.h"

namespace standin {

struct GuiCommand {
  std::uint32_t magic;              // kGuiCommand while queued
  std::uint32_t frame;
  std::uint64_t payload;
};

struct CommandVector {              // at the queue's +0xB0
  GuiCommand* begin;
  GuiCommand* end;                  // +8
  GuiCommand* capacityEnd;          // +16
  WriteMark mark;                   // +24
};

struct GuiQueue {
  std::uint8_t unused0[0xB0];
  CommandVector commands;           // 0xB0
};

struct Gui {                        // hpl::cGui
  const void* const* vtable;
  std::uint8_t unused8[0x68];
  GuiQueue* queue;                  // 0x70
};

void CreateGui();

// Main thread, in OnDraw: the frame's commands.
void PushFrameCommands(std::uint64_t frame);
// Main thread: pushes until the queue has grown into new storage once.
void PushUntilGrown(std::uint64_t frame);
// Main thread, after the present: the GUI's post-swap handler through its vtable.
void CallGuiPostSwap();

// Render side: draws the queued commands.
void DrawGuiQueue();

}  // namespace standin
