#pragma once
// hpl::cUpdater's message dispatch (RVA 0x39E900): the loop sends OnDraw before
// the frame's drawing and PostRender after it through the dispatch site, so a
// hook there sees both. PostRender calls graphics slot 62, GL work that must
// run where the game's context is current. The body checks each message
// against what the loop meant to send.
#include "standin/engine/engine_objects.h"

namespace standin {

enum UpdaterMessage : int {
  kOnDrawMessage = 2,
  kPostRenderMessage = 3,
};

// Main thread: sends message with value (the frame time) through the site.
void DispatchThroughSite(Engine& engine, UpdaterMessage message, float value);

}  // namespace standin
