/*
 * Fills small textures with a colour computed from the tick number, later draws them, reads the
 * pixels back and compares them with the same computation. The tick's lowest bit picks the texture
 * set, so the check must be given the tick of the upload it draws. CreateUploadTextures comes
 * first: until it sets a non-zero count per tick, uploading and checking do nothing.
 */
#include "standin/engine/texture_uploads.h"

#include "standin/engine/gl_draw.h"
#include "standin/engine/run_state.h"
#include "standin/options.h"

namespace standin {
namespace {

constexpr int kSquare = 8;           // window pixels per drawn upload
constexpr Rgba kColourBits = 0x00FFFFFF;  // the framebuffer may have no alpha

int g_perTick = 0;
TextureName g_textures[2][kMaxUploadsPerTick];
TextureName g_messageTexture = 0;
std::uint64_t g_lastUploadTick = 0;

// Red and green: the tick; blue: which upload of the tick.
Rgba UploadColour(std::uint64_t tick, int index) {
  const Rgba red = static_cast<Rgba>(tick & 0xFF), green = static_cast<Rgba>((tick >> 8) & 0xFF);
  // Tick 258, index 2 gives red 2, green 1 and blue 2 * 37 + 11 = 85. Red and green together
  // repeat after 65536 ticks.
  const Rgba blue = static_cast<Rgba>((index * 37 + 11) & 0xFF);
  return 0xFF000000u | blue << 16 | green << 8 | red;
}

}  // namespace

void CreateUploadTextures(int perTick, bool messageTexture) {
  g_perTick = perTick;
  for (auto& set : g_textures)
    for (int i = 0; i < perTick; ++i) set[i] = CreateSolidTexture(0xFF000000u);
  if (messageTexture) g_messageTexture = CreateSolidTexture(0xFF000000u);
}

void UploadForTick(std::uint64_t tick) {
  if (g_perTick == 0) return;
  for (int i = 0; i < g_perTick; ++i) FillSolidTexture(g_textures[tick & 1][i], UploadColour(tick, i));
  g_lastUploadTick = tick;
}

std::uint64_t LastUploadTick() { return g_lastUploadTick; }

void DrawAndCheckUploads(std::uint64_t tick) {
  if (g_perTick == 0 || tick == 0) return;
  for (int i = 0; i < g_perTick; ++i) DrawTexturedSquare(g_textures[tick & 1][i], i * kSquare, 0, kSquare);
  Rgba row[kMaxUploadsPerTick * kSquare] = {};
  ReadRow(0, kSquare / 2, g_perTick * kSquare, row);
  std::uint64_t bad = 0;
  for (int i = 0; i < g_perTick; ++i) {
    // Samples the middle of each square, away from its edges: upload 1 is read at column 12.
    if ((row[i * kSquare + kSquare / 2] & kColourBits) != (UploadColour(tick, i) & kColourBits)) ++bad;
  }
  RunCounters& counters = CurrentRun().counters;
  counters.uploadsChecked.fetch_add(static_cast<std::uint64_t>(g_perTick), std::memory_order_relaxed);
  if (bad) counters.badUploads.fetch_add(bad, std::memory_order_relaxed);
}

void UploadMessageTexture(std::uint32_t value) {
  if (g_messageTexture == 0) return;
  FillSolidTexture(g_messageTexture, 0xFF000000u | (value & 0xFFFFFF));
}

}  // namespace standin
