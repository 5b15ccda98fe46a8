#pragma once
// Renderables and the GPU resources they use, which the game deletes while
// playing: each class has a deleting destructor in slot 0 (called with flag 1,
// renderables sometimes through their iRenderable base). Their memory comes
// from the arena, so a frame that still reads a deleted one finds poison.
#include <cstdint>

namespace standin {

inline constexpr std::uint32_t kAlive = 0xA11CE5EDu;

struct Texture {                    // hpl::cSDLTexture (an hpl::iTexture)
  const void* const* vtable;
  std::uint32_t alive;              // 8: kAlive while the object lives
  std::uint32_t id;
  std::uint32_t texels[4];
};

struct GpuShader {                  // hpl::iGpuShader
  const void* const* vtable;
  std::uint32_t alive;
  std::uint32_t id;
};

struct VertexBuffer {               // hpl::iVertexBuffer
  const void* const* vtable;
  std::uint32_t alive;
  std::uint32_t vertices;
};

struct Mesh {                       // hpl::cMesh
  const void* const* vtable;
  std::uint32_t alive;
  std::uint32_t id;
  VertexBuffer* vertexBuffer;       // 16
};

struct Material {                   // hpl::cMaterial
  const void* const* vtable;
  std::uint32_t alive;
  std::uint32_t id;
  Texture* textures[2];             // 16
  GpuShader* shader;                // 32
};

// The hpl::iRenderable part of an object: what containers hold and frames read.
struct Renderable {
  const void* const* vtable;        // 0: the object's iRenderable vtable
  std::uint32_t alive;              // 8
  std::uint32_t id;                 // 12
  Material* material;               // 16
  Mesh* mesh;                       // 24
  float position[3];                // 32: changed by the container manager's moved-object method
  std::int32_t bucket;              // 44: the hash-tree bucket holding it, -1: none
  std::uint64_t appliedMove;        // 48: sequence of the last move applied
  std::uint64_t issuedMove;         // 56: sequence of the last move the game made
  std::uint32_t outlineFlags;       // 64: game logic's highlight (effects outline it)
  std::uint32_t unused68;
};

struct MeshEntity {                 // hpl::cMeshEntity : iEntity3D (0), iRenderable (0x40)
  const void* const* vtable;
  std::uint32_t alive;
  std::uint8_t entity3d[52];
  Renderable renderable;            // 0x40
};

enum class RenderableKind { kMeshEntity, kBillboard };

// A renderable with its own material (two textures, a shader) and mesh
// (with a vertex buffer), all alive.
Renderable* CreateRenderable(RenderableKind kind, float x, float y, float z);

// Deletes the renderable (through its iRenderable base, or through the
// object's own vtable), then its material, textures, shader, mesh and vertex
// buffer, each through slot 0 with the delete flag.
void DeleteRenderable(Renderable* renderable, bool throughBase);

// Render side: reads the renderable, its material, textures, shader, mesh and
// vertex buffer; false (and a dead fault counted) when any is freed.
bool ReadRenderable(const Renderable* renderable);

// Calls slot 0 of the object's vtable with the delete flag.
void DeleteThroughSlot0(void* object);

}  // namespace standin
