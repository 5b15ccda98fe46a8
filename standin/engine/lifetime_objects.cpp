/*
 * Builds renderables with their materials, textures, shaders, meshes and vertex buffers from arena
 * memory, and deletes them through slot 0 of their vtables. Creation stamps each object with a
 * vtable at offset 0 and kAlive at offset 8. ReadRenderable tests that stamp on an object before
 * it follows the pointers inside it, and the teardown function tests it again to notice a second
 * delete. A failed test adds to the dead count of the render checks instead of stopping the run.
 */
#include "standin/engine/lifetime_objects.h"

#include <cstddef>

#include "standin/engine/arena.h"
#include "standin/engine/render_checks.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

static_assert(offsetof(MeshEntity, renderable) == 0x40);
static_assert(offsetof(Renderable, position) == 32 && offsetof(Renderable, outlineFlags) == 64);

// One sequence serves several types: the first renderable takes 1, its material 2, the textures 3
// and 4, the mesh 5.
std::uint32_t g_nextId = 1;  // main thread

template <typename T>
T* NewObject(const void* const* vtable) {
  T* object = ArenaNew<T>();
  object->vtable = vtable;
  object->alive = kAlive;
  return object;
}

Material* NewMaterial() {
  Material* material = NewObject<Material>(game_vtable_cMaterial);
  material->id = g_nextId++;
  for (Texture*& texture : material->textures) {
    texture = NewObject<Texture>(game_vtable_cSDLTexture);
    texture->id = g_nextId++;
  }
  material->shader = NewObject<GpuShader>(game_vtable_iGpuShader);
  return material;
}

Mesh* NewMesh() {
  Mesh* mesh = NewObject<Mesh>(game_vtable_cMesh);
  mesh->id = g_nextId++;
  mesh->vertexBuffer = NewObject<VertexBuffer>(game_vtable_iVertexBuffer);
  mesh->vertexBuffer->vertices = 24;
  return mesh;
}

// An object read through a pointer from shared data: null is fine (false),
// a freed one counts dead.
template <typename T>
bool Alive(const T* object) {
  if (!object) return false;
  // The order matters: the alive word is read last, once the pointer itself is neither poison nor
  // outside the arena.
  if (IsPoison(object) || !InArena(object) || object->alive != kAlive) {
    Count(Checks().dead);
    return false;
  }
  return true;
}

}  // namespace

Renderable* CreateRenderable(RenderableKind kind, float x, float y, float z) {
  Renderable* renderable = nullptr;
  if (kind == RenderableKind::kMeshEntity) {
    MeshEntity* entity = NewObject<MeshEntity>(game_vtable_cMeshEntity);
    renderable = &entity->renderable;
    // Callers get a pointer to this inner part, not to the entity, so it needs a vtable and an
    // alive word of its own.
    renderable->vtable = game_vtable_cMeshEntity_iRenderable;
    renderable->alive = kAlive;
  } else {
    renderable = NewObject<Renderable>(game_vtable_cBillboard);
  }
  renderable->id = g_nextId++;
  renderable->material = NewMaterial();
  renderable->mesh = NewMesh();
  renderable->position[0] = x;
  renderable->position[1] = y;
  renderable->position[2] = z;
  renderable->bucket = -1;
  return renderable;
}

void DeleteThroughSlot0(void* object) {
  using Destructor = void* (*)(void*, unsigned);
  const auto* const* vtable = *static_cast<const void* const* const*>(object);
  reinterpret_cast<Destructor>(const_cast<void*>(vtable[0]))(object, 1);
}

void DeleteRenderable(Renderable* renderable, bool throughBase) {
  // Read out first, because the renderable's memory must not be read once it is deleted.
  Material* material = renderable->material;
  Mesh* mesh = renderable->mesh;
  // A billboard has no enclosing entity, so it takes this branch whatever throughBase says. A mesh
  // entity deleted as a whole steps back 0x40 bytes to its own start.
  if (throughBase || renderable->vtable != game_vtable_cMeshEntity_iRenderable) {
    DeleteThroughSlot0(renderable);
  } else {
    DeleteThroughSlot0(reinterpret_cast<std::uint8_t*>(renderable) - offsetof(MeshEntity, renderable));
  }
  Texture* textures[2] = {material->textures[0], material->textures[1]};
  GpuShader* shader = material->shader;
  VertexBuffer* vertexBuffer = mesh->vertexBuffer;
  DeleteThroughSlot0(material);
  for (Texture* texture : textures) DeleteThroughSlot0(texture);
  DeleteThroughSlot0(shader);
  DeleteThroughSlot0(mesh);
  DeleteThroughSlot0(vertexBuffer);
}

// Stops at the first check that fails, so one call adds at most one to the dead count, and nothing
// when a null pointer ended it.
bool ReadRenderable(const Renderable* renderable) {
  if (!Alive(renderable)) return false;
  const Material* material = renderable->material;
  const Mesh* mesh = renderable->mesh;
  if (!Alive(material) || !Alive(mesh)) return false;
  const Texture* textures[2] = {material->textures[0], material->textures[1]};
  const GpuShader* shader = material->shader;
  const VertexBuffer* vertexBuffer = mesh->vertexBuffer;
  if (!Alive(textures[0]) || !Alive(textures[1]) || !Alive(shader) || !Alive(vertexBuffer)) return false;
  // Deleted while it was read: the reads above may mix the two.
  return Alive(renderable);
}

}  // namespace standin

using namespace standin;

// Slot 0's teardown: a second delete of the same object finds it freed.
extern "C" void game_LifetimeDestroy(void* object) {
  // The alive word sits at offset 8 in every type here, so one function can serve them all.
  auto* alive = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(object) + 8);
  if (*alive != kAlive) {
    Count(Checks().dead);
    return;
  }
  Count(Checks().deletions);
}

extern "C" void game_LifetimeFree(void* object) { ArenaFree(object); }
