#pragma once
// Importing a Direct3D 11 texture's NT handle into GL through
// GL_EXT_memory_object_win32: the GL calls, as a table so that the import rule
// (sizes 0 then W x H x 8, errors drained first) runs over any GL.
#include <cstdint>
#include <string>

namespace tamrisk {

struct MemoryObjectGl {
  uint32_t (*getError)() = nullptr;
  void (*createMemoryObjects)(int32_t count, uint32_t* objects) = nullptr;
  void (*deleteMemoryObjects)(int32_t count, const uint32_t* objects) = nullptr;
  void (*memoryObjectParameteriv)(uint32_t object, uint32_t name, const int32_t* values) = nullptr;
  void (*importMemoryWin32Handle)(uint32_t object, uint64_t size, uint32_t handleType, void* handle) = nullptr;
  void (*createTextures)(uint32_t target, int32_t count, uint32_t* textures) = nullptr;
  void (*textureStorageMem2D)(uint32_t texture, int32_t levels, uint32_t format, int32_t width, int32_t height,
                              uint32_t object, uint64_t offset) = nullptr;
  void (*deleteTextures)(int32_t count, const uint32_t* textures) = nullptr;
  uint8_t (*acquireKeyedMutex)(uint32_t object, uint64_t key, uint32_t timeoutMs) = nullptr;
  uint8_t (*releaseKeyedMutex)(uint32_t object, uint64_t key) = nullptr;

  bool Complete() const {
    return getError && createMemoryObjects && deleteMemoryObjects && memoryObjectParameteriv &&
           importMemoryWin32Handle && createTextures && textureStorageMem2D && deleteTextures && acquireKeyedMutex &&
           releaseKeyedMutex;
  }
};

constexpr uint32_t kGlTexture2d = 0x0DE1;
constexpr uint32_t kGlRgba8 = 0x8058;
constexpr uint32_t kGlDedicatedMemoryObject = 0x9581;
constexpr uint32_t kGlHandleTypeD3d11Image = 0x958B;
constexpr int kGlErrorDrainLimit = 8;

struct ImportedTexture {
  uint32_t texture = 0;
  uint32_t memoryObject = 0;
};

// Drains pending errors (at most 8 reads), then per size: one memory object,
// dedicated, imported from `handle`; one texture stored in it; a GL error
// deletes both and tries the next size. False with the reason "the shared
// texture could not be imported into GL (GL error N)" when both sizes fail.
bool ImportSharedTexture(const MemoryObjectGl& gl, void* handle, uint32_t width, uint32_t height,
                         ImportedTexture& out, std::string& reason);

}  // namespace tamrisk
