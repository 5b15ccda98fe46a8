#pragma once
// The renderer's few GL primitives (GL 1.1, through the checked calls): small
// solid-colour textures and textured squares placed in window pixels.
#include <cstdint>

namespace standin {

using TextureName = unsigned int;

// RGBA, one byte each, red in the lowest byte.
using Rgba = std::uint32_t;

// A 4x4 texture of one colour, nearest filtering; on the game's context.
TextureName CreateSolidTexture(Rgba colour);

// Replaces the texture's texels with one colour; on any context sharing the
// game's objects.
void FillSolidTexture(TextureName texture, Rgba colour);

// State for the squares below: textures replace the colour, no blending,
// dithering or depth test.
void PrepareTexturedDrawing();

// The texture drawn over size x size window pixels from (x, y), counted from
// the lower left corner.
void DrawTexturedSquare(TextureName texture, int x, int y, int size);

// GPU work of a known size: count quads over the whole 1280x720 window, each
// covering what the last drew, blended so that none can be skipped.
void DrawWindowQuads(int count);

// Reads count pixels of the row y starting at x from the frame being drawn.
void ReadRow(int x, int y, int count, Rgba* out);

}  // namespace standin
