#pragma once
// What each frame shows besides the render world: a band along the bottom
// coloured by the engine's frame step (+4), a square placed by the camera, and
// particles placed by the runtime's rand. Two runs draw the same picture for a tick only when the
// step, the camera and the rand sequence are the same: the frame time each pass
// measures differs from run to run unless someone fixes the step, and rand's
// sequence unless someone seeds it per frame.
#include "standin/engine/engine_objects.h"

namespace standin {

// The drawing pass, before OnDraw and RenderAll: the measured frame time
// becomes the engine's step, which the frame then draws with.
void NoteFrameStep(Engine& engine, float frameSeconds);

// Read as RenderAll's body begins: the step and the first camera's position.
struct FramePicture {
  float stepSeconds = 0;
  float camera[3] = {};
};
FramePicture TakeFramePicture(const Engine& engine);

// Draws the picture over what the frame drew and leaves the viewport on the
// whole window (--window-size), as a game does before its present.
void DrawFramePicture(const FramePicture& picture);

}  // namespace standin
