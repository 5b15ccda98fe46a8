/*
 * Checks ImportSharedTexture against a table of fake GL functions that record their calls in one
 * FakeGl. The functions reach it through a global pointer, since their GL signatures have no room
 * for a context argument; the fixture must set that pointer before Import runs. Creating names
 * adds them to live sets and deleting removes them, so names left behind by a refused attempt show
 * up. The import call just notes the size; the texture storage call then decides whether that size
 * fails and queues the error that GetError hands out.
 */
#include "present/memory_import.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <vector>

namespace tamrisk {
namespace {

// A GL with memory objects: errors are queued; an import of a size in
// `failingSizes` raises GL_INVALID_OPERATION at the texture storage.
struct FakeGl {
  std::deque<uint32_t> pending;  // errors glGetError will return, oldest first
  std::set<uint64_t> failingSizes;
  // Memory objects and textures draw from the same counter, so no two names are equal and a
  // texture passed where an object belongs would fail the comparisons. It starts at 1 because GL
  // reserves 0 for no object.
  uint32_t nextName = 1;
  std::set<uint32_t> liveObjects, liveTextures;
  std::vector<uint64_t> importedSizes;
  std::vector<std::pair<uint32_t, int32_t>> objectParameters;
  // Links two calls: the storage call gets no memory size, so it looks up the size of the latest
  // import here to decide whether to fail.
  uint64_t lastSize = 0;
  void* lastHandle = nullptr;
  int getErrorCalls = 0;
  uint32_t storedTexture = 0, storedObject = 0;
};
FakeGl* g_fake = nullptr;

uint32_t GetError() {
  ++g_fake->getErrorCalls;
  if (g_fake->pending.empty()) return 0;
  const uint32_t e = g_fake->pending.front();
  g_fake->pending.pop_front();
  return e;
}
void CreateMemoryObjects(int32_t n, uint32_t* out) {
  for (int32_t i = 0; i < n; ++i) g_fake->liveObjects.insert(out[i] = g_fake->nextName++);
}
void DeleteMemoryObjects(int32_t n, const uint32_t* names) {
  for (int32_t i = 0; i < n; ++i) g_fake->liveObjects.erase(names[i]);
}
void MemoryObjectParameteriv(uint32_t, uint32_t name, const int32_t* values) {
  g_fake->objectParameters.push_back({name, *values});
}
void ImportMemory(uint32_t, uint64_t size, uint32_t type, void* handle) {
  EXPECT_EQ(type, kGlHandleTypeD3d11Image);
  g_fake->importedSizes.push_back(size);
  g_fake->lastSize = size;
  g_fake->lastHandle = handle;
}
void CreateTextures(uint32_t target, int32_t n, uint32_t* out) {
  EXPECT_EQ(target, kGlTexture2d);
  for (int32_t i = 0; i < n; ++i) g_fake->liveTextures.insert(out[i] = g_fake->nextName++);
}
void TextureStorageMem2D(uint32_t texture, int32_t levels, uint32_t format, int32_t w, int32_t h, uint32_t object,
                         uint64_t offset) {
  EXPECT_EQ(levels, 1);
  EXPECT_EQ(format, kGlRgba8);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(offset, 0u);
  g_fake->storedTexture = texture;
  g_fake->storedObject = object;
  if (g_fake->failingSizes.count(g_fake->lastSize)) g_fake->pending.push_back(0x502);
}
void DeleteTextures(int32_t n, const uint32_t* names) {
  for (int32_t i = 0; i < n; ++i) g_fake->liveTextures.erase(names[i]);
}

MemoryObjectGl FakeTable() {
  MemoryObjectGl gl;
  gl.getError = GetError;
  gl.createMemoryObjects = CreateMemoryObjects;
  gl.deleteMemoryObjects = DeleteMemoryObjects;
  gl.memoryObjectParameteriv = MemoryObjectParameteriv;
  gl.importMemoryWin32Handle = ImportMemory;
  gl.createTextures = CreateTextures;
  gl.textureStorageMem2D = TextureStorageMem2D;
  gl.deleteTextures = DeleteTextures;
  return gl;
}

class MemoryImport : public ::testing::Test {
 protected:
  void SetUp() override { g_fake = &fake; }
  void TearDown() override { g_fake = nullptr; }
  bool Import() { return ImportSharedTexture(FakeTable(), handle, 640, 480, imported, reason); }

  FakeGl fake;
  void* handle = reinterpret_cast<void*>(0x1234);
  ImportedTexture imported;
  std::string reason;
};

// 640 x 480 x 8 = 2457600 bytes, twice what the RGBA8 pixels take. The ull suffix keeps the whole
// product in 64 bits.
constexpr uint64_t kFallbackSize = 640ull * 480 * 8;

TEST_F(MemoryImport, SizeZeroFirst) {
  ASSERT_TRUE(Import());
  EXPECT_EQ(fake.importedSizes, std::vector<uint64_t>{0});
  EXPECT_EQ(fake.lastHandle, handle);
  EXPECT_EQ(imported.texture, fake.storedTexture);
  EXPECT_EQ(imported.memoryObject, fake.storedObject);
  EXPECT_EQ(fake.liveTextures, std::set<uint32_t>{imported.texture});
  EXPECT_EQ(fake.liveObjects, std::set<uint32_t>{imported.memoryObject});
  ASSERT_EQ(fake.objectParameters.size(), 1u);
  EXPECT_EQ(fake.objectParameters[0], (std::pair<uint32_t, int32_t>{kGlDedicatedMemoryObject, 1}));
}

TEST_F(MemoryImport, SizeZeroRefusedThenWholeSize) {
  fake.failingSizes = {0};
  ASSERT_TRUE(Import());
  EXPECT_EQ(fake.importedSizes, (std::vector<uint64_t>{0, kFallbackSize}));
  // The refused attempt's names are gone; only the accepted pair lives.
  EXPECT_EQ(fake.liveTextures, std::set<uint32_t>{imported.texture});
  // Checking both sets matters: an attempt creates a memory object and a texture, and each has to
  // be deleted before the second attempt.
  EXPECT_EQ(fake.liveObjects, std::set<uint32_t>{imported.memoryObject});
}

TEST_F(MemoryImport, BothSizesRefused) {
  fake.failingSizes = {0, kFallbackSize};
  EXPECT_FALSE(Import());
  // 1282 is 0x502 in decimal, the error the fake queues at the texture storage.
  EXPECT_EQ(reason, "the shared texture could not be imported into GL (GL error 1282)");
  EXPECT_EQ(fake.importedSizes, (std::vector<uint64_t>{0, kFallbackSize}));
  EXPECT_TRUE(fake.liveTextures.empty());
  EXPECT_TRUE(fake.liveObjects.empty());
}

TEST_F(MemoryImport, EarlierErrorsAreNotTakenForTheImports) {
  // These two are queued before the call, so they have to be drained first. Otherwise the attempt
  // with size 0 would read 0x500 as its own result and a second import would follow.
  fake.pending = {0x500, 0x501};
  ASSERT_TRUE(Import());
  EXPECT_EQ(fake.importedSizes, std::vector<uint64_t>{0});
}

TEST_F(MemoryImport, ErrorDrainIsBounded) {
  // A GL that never stops reporting errors: at most 8 reads per drain, then
  // the attempt's own read; both attempts fail.
  fake.pending.assign(1000, 0x505);
  EXPECT_FALSE(Import());
  // With a limit of 8 this is 2 x (8 + 1) = 18 reads. The 1285 in the reason is 0x505 in decimal.
  EXPECT_EQ(fake.getErrorCalls, 2 * (kGlErrorDrainLimit + 1));
  EXPECT_EQ(reason, "the shared texture could not be imported into GL (GL error 1285)");
}

}  // namespace
}  // namespace tamrisk
