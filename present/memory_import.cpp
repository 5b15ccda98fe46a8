/*
 * Makes GL see a Direct3D texture's memory by building a memory object and a texture stored in it,
 * with one attempt for each candidate size until one works. Earlier errors are cleared before an
 * attempt, so the error read at its end judges that attempt alone.
 */
#include "present/memory_import.h"

#include "core/wide_text.h"

namespace tamrisk {
namespace {

void DrainErrors(const MemoryObjectGl& gl) {
  // The bound ends the loop even if getError keeps answering non-zero.
  for (int i = 0; i < kGlErrorDrainLimit && gl.getError() != 0; ++i) {
  }
}

}  // namespace

bool ImportSharedTexture(const MemoryObjectGl& gl, void* handle, uint32_t width, uint32_t height,
                         ImportedTexture& out, std::string& reason) {
  // Drivers differ in which size they accept for a dedicated image: the whole
  // allocation unknown (0), or an upper bound of it.
  const uint64_t sizes[] = {0, static_cast<uint64_t>(width) * height * 8};
  uint32_t error = 0;
  // For 1920 x 1080 the second size is 16588800 bytes, twice the 8294400 that its four-byte texels
  // fill.
  for (const uint64_t size : sizes) {
    DrainErrors(gl);
    uint32_t object = 0;
    gl.createMemoryObjects(1, &object);
    const int32_t dedicated = 1;
    gl.memoryObjectParameteriv(object, kGlDedicatedMemoryObject, &dedicated);
    gl.importMemoryWin32Handle(object, size, kGlHandleTypeD3d11Image, handle);
    uint32_t texture = 0;
    gl.createTextures(kGlTexture2d, 1, &texture);
    gl.textureStorageMem2D(texture, 1, kGlRgba8, static_cast<int32_t>(width), static_cast<int32_t>(height), object, 0);
    error = gl.getError();
    if (error == 0) {
      out = {texture, object};
      return true;
    }
    gl.deleteTextures(1, &texture);
    gl.deleteMemoryObjects(1, &object);
  }
  reason = FormatNarrow("the shared texture could not be imported into GL (GL error %u)", error);
  return false;
}

}  // namespace tamrisk
