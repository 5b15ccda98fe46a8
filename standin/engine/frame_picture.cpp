/*
 * Draws a test picture with fixed-function GL from a small copied state. NoteFrameStep stores the
 * step in the engine, TakeFramePicture copies it with the camera's position, and DrawFramePicture
 * works from that copy, the run's options and the runtime's rand, without touching the engine
 * again.
 */
#include "standin/engine/frame_picture.h"

#include <windows.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "standin/engine/gl_calls.h"
#include "standin/engine/run_state.h"
#include "standin/engine/runtime_rand.h"

namespace standin {
namespace {

constexpr int kParticles = 48;
constexpr int kParticleSize = 4;
constexpr int kCameraSquare = 40;
constexpr int kBandHeight = 24;

// A solid rectangle in window pixels from the lower left corner.
void FillRect(int x, int y, int width, int height, std::uint32_t rgb) {
  constexpr GlContext g = GlContext::kGame;
  // The viewport is the rectangle itself, so a quad from -1 to 1 fills it exactly while the
  // matrices are the identity.
  Gl(g, glViewport, x, y, width, height);
  // Red is the lowest byte: 0x2020C0 gives red 0xC0, green 0x20 and blue 0x20.
  Gl(g, glColor3ub, static_cast<GLubyte>(rgb), static_cast<GLubyte>(rgb >> 8), static_cast<GLubyte>(rgb >> 16));
  Gl(g, glBegin, GL_QUADS);
  Gl(g, glVertex2f, -1.0f, -1.0f);
  Gl(g, glVertex2f, 1.0f, -1.0f);
  Gl(g, glVertex2f, 1.0f, 1.0f);
  Gl(g, glVertex2f, -1.0f, 1.0f);
  Gl(g, glEnd);
}

int Wrap(double value, int range) {
  if (range <= 0) return 0;
  const long long v = static_cast<long long>(std::floor(value));
  // The % operator keeps the sign, so range is added once more: -50 in a range of 1240 becomes
  // 1190.
  return static_cast<int>(((v % range) + range) % range);
}

}  // namespace

void NoteFrameStep(Engine& engine, float frameSeconds) { engine.stepSeconds = frameSeconds; }

FramePicture TakeFramePicture(const Engine& engine) {
  FramePicture picture;
  picture.stepSeconds = engine.stepSeconds;
  const Camera& camera = *engine.scene->viewport->camera;
  for (int i = 0; i < 3; ++i) picture.camera[i] = camera.position[i];
  return picture;
}

void DrawFramePicture(const FramePicture& picture) {
  const Options& options = CurrentRun().options;
  const int width = options.windowWidth, height = options.windowHeight;
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glDisable, GL_TEXTURE_2D);
  Gl(g, glDisable, GL_BLEND);
  Gl(g, glDisable, GL_DEPTH_TEST);
  // The step in microseconds, one byte per colour channel.
  const auto micros = static_cast<std::uint32_t>(std::lround(picture.stepSeconds * 1e6));
  // A step of 1/60 s is 16667 µs, 0x411B, which gives red 0x1B, green 0x41 and no blue.
  FillRect(0, 0, width, kBandHeight, micros & 0xFFFFFF);
  // One pixel per centimetre the camera moved; --draw-variant changes its colour.
  const int x = Wrap(picture.camera[0] * 100.0, width - kCameraSquare);
  const int y = kBandHeight + Wrap(-picture.camera[2] * 200.0, height - kBandHeight - kCameraSquare);
  FillRect(x, y, kCameraSquare, kCameraSquare, 0x2020C0u + static_cast<std::uint32_t>(options.drawVariant) * 0x2F00u);
  for (int i = 0; i < kParticles; ++i) {
    // Each particle takes four rand numbers, 192 a picture, so one more rand call elsewhere shifts
    // all that follow.
    const int px = RuntimeRand() % width, py = RuntimeRand() % height;
    const auto rgb = static_cast<std::uint32_t>(RuntimeRand()) << 9 | static_cast<std::uint32_t>(RuntimeRand());
    FillRect(px, py, kParticleSize, kParticleSize, rgb & 0xFFFFFF);
  }
  // FillRect left the last particle's colour and viewport behind.
  Gl(g, glColor4f, 1.0f, 1.0f, 1.0f, 1.0f);
  Gl(g, glViewport, 0, 0, width, height);
}

}  // namespace standin
