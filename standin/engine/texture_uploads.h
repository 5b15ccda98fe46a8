#pragma once
// Textures the game streams in on its main thread while it plays
// (--uploads N): each tick fills N small textures with a colour that encodes
// the tick, on whatever context is current there (the game's, or one sharing
// its objects), and the next frame draws them in a row at the bottom of the
// window and reads the row back. An upload that the drawing context does not
// see, or sees late, shows as a bad upload. Two sets of textures take turns,
// so a tick never writes the set the frame before it draws.
//
// With --present-sends 2 the window procedure fills one more texture through
// graphics slot 20.
#include <cstdint>

namespace standin {

// On the main thread with the game's context current.
void CreateUploadTextures(int perTick, bool messageTexture);

// Main thread, in a tick (1-based): this tick's uploads.
void UploadForTick(std::uint64_t tick);

// Main thread: the tick whose uploads the next frame draws (0: none yet).
std::uint64_t LastUploadTick();

// In RenderAll on the game's context: draws the uploads of that tick, reads
// them back and counts them (and the ones that differ).
void DrawAndCheckUploads(std::uint64_t tick);

// Slot 20's upload: the message texture takes a colour made from value.
void UploadMessageTexture(std::uint32_t value);

}  // namespace standin
