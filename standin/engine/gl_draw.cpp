/*
 * Wraps the fixed-function GL calls for solid textures, squares, blended quads and pixel reads.
 * Texture objects are shared between contexts but bindings and other state are not, which is why
 * only FillSolidTexture accepts a sharing context. DrawTexturedSquare relies on the state from
 * PrepareTexturedDrawing; DrawWindowQuads turns texturing off, so prepare again after it.
 */
#include "standin/engine/gl_draw.h"

#include <windows.h>
#include <GL/gl.h>

#include "standin/engine/gl_calls.h"

namespace standin {
namespace {

constexpr int kTextureSize = 4;

void FillTexels(Rgba colour, Rgba (&texels)[kTextureSize * kTextureSize]) {
  for (Rgba& texel : texels) texel = colour;
}

}  // namespace

TextureName CreateSolidTexture(Rgba colour) {
  constexpr GlContext g = GlContext::kGame;
  Rgba texels[kTextureSize * kTextureSize];
  FillTexels(colour, texels);
  GLuint texture = 0;
  Gl(g, glGenTextures, 1, &texture);
  Gl(g, glBindTexture, GL_TEXTURE_2D, texture);
  // The default minifying filter wants mipmaps. With level 0 alone the texture would be incomplete
  // and would not be applied.
  Gl(g, glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  Gl(g, glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  Gl(g, glTexImage2D, GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
     static_cast<const void*>(texels));
  return texture;
}

void FillSolidTexture(TextureName texture, Rgba colour) {
  constexpr GlContext s = GlContext::kSharing;
  Rgba texels[kTextureSize * kTextureSize];
  FillTexels(colour, texels);
  // The binding stays on the calling context afterwards. The next call rewrites the texels in
  // place, so the texture must already have its 4x4 storage.
  Gl(s, glBindTexture, GL_TEXTURE_2D, texture);
  Gl(s, glTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, kTextureSize, kTextureSize, GL_RGBA, GL_UNSIGNED_BYTE,
     static_cast<const void*>(texels));
}

void PrepareTexturedDrawing() {
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glDisable, GL_BLEND);
  Gl(g, glDisable, GL_DITHER);
  Gl(g, glDisable, GL_DEPTH_TEST);
  Gl(g, glEnable, GL_TEXTURE_2D);
  Gl(g, glTexEnvi, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void DrawTexturedSquare(TextureName texture, int x, int y, int size) {
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glBindTexture, GL_TEXTURE_2D, texture);
  // The viewport places the square, and it stays there until someone sets another.
  Gl(g, glViewport, x, y, size, size);
  Gl(g, glBegin, GL_QUADS);
  Gl(g, glTexCoord2f, 0.0f, 0.0f);
  Gl(g, glVertex2f, -1.0f, -1.0f);
  Gl(g, glTexCoord2f, 1.0f, 0.0f);
  Gl(g, glVertex2f, 1.0f, -1.0f);
  Gl(g, glTexCoord2f, 1.0f, 1.0f);
  Gl(g, glVertex2f, 1.0f, 1.0f);
  Gl(g, glTexCoord2f, 0.0f, 1.0f);
  Gl(g, glVertex2f, -1.0f, 1.0f);
  Gl(g, glEnd);
}

void DrawWindowQuads(int count) {
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glDisable, GL_TEXTURE_2D);
  Gl(g, glDisable, GL_DEPTH_TEST);
  Gl(g, glEnable, GL_BLEND);
  Gl(g, glBlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Gl(g, glViewport, 0, 0, 1280, 720);
  for (int i = 0; i < count; ++i) {
    // Green runs from 0 to 0.7 and starts again every eight quads. An alpha of 0.25 keeps three
    // quarters of what lies below, so each quad depends on the one before.
    Gl(g, glColor4f, 0.2f, 0.1f * static_cast<float>(i % 8), 0.5f, 0.25f);
    Gl(g, glBegin, GL_QUADS);
    Gl(g, glVertex2f, -1.0f, -1.0f);
    Gl(g, glVertex2f, 1.0f, -1.0f);
    Gl(g, glVertex2f, 1.0f, 1.0f);
    Gl(g, glVertex2f, -1.0f, 1.0f);
    Gl(g, glEnd);
  }
  Gl(g, glDisable, GL_BLEND);
  Gl(g, glColor4f, 1.0f, 1.0f, 1.0f, 1.0f);
}

void ReadRow(int x, int y, int count, Rgba* out) {
  // Four bytes a pixel match Rgba, so out needs room for count values.
  Gl(GlContext::kGame, glReadPixels, x, y, count, 1, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<void*>(out));
}

}  // namespace standin
