// The services on the running test program's own image.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "host/host_image.h"
#include "host/imports.h"
#include "host/main_thread.h"
#include "host/patch_slot.h"
#include "host/rtti_catalogue.h"

namespace tamrisk {
// Externally visible, so the compiler cannot devirtualise calls through it.
struct Speaker {
  virtual ~Speaker() = default;
  virtual int Speak() const;
};
int Speaker::Speak() const { return 1; }
// noipa keeps this a real virtual call. If it were inlined, or its callers told it that the object
// is a plain Speaker, it could reach Speak without loading the vtable slot.
__attribute__((noipa)) int CallSpeak(const Speaker& speaker) { return speaker.Speak(); }

namespace {

// Parsed once, on the first call; later calls get the same object. The check is EXPECT, not
// ASSERT, because ASSERT returns void and the lambda has to return a HostImage.
const HostImage& OwnImage() {
  static const HostImage image = [] {
    HostImage parsed;
    EXPECT_TRUE(ParseHostImage(GetModuleHandleW(nullptr), parsed));
    return parsed;
  }();
  return image;
}

// noinline and the volatile sum keep a real body of several instructions, so the address one byte
// on still lies inside it. For 3 it adds 0, 3 and 6, which gives 9.
__attribute__((noinline)) int LongEnoughFunction(int value) {
  volatile int sum = 0;
  for (int i = 0; i < value; ++i) sum = sum + i * value;
  return sum;
}

TEST(ParseHostImage, ParsesTheRunningModule) {
  const HostImage& image = OwnImage();
  EXPECT_EQ(image.base, reinterpret_cast<std::uint64_t>(GetModuleHandleW(nullptr)));
  EXPECT_GT(image.imageSize, 0u);
  EXPECT_EQ(image.readableSize, image.imageSize);
  const SectionInfo* text = FindSection(image, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->characteristics & kSectionExecute, 0u);
  EXPECT_NE(FindSection(image, ".rdata"), nullptr);
  EXPECT_GT(image.functionCount, 0u);

  const auto function = reinterpret_cast<std::uint64_t>(&LongEnoughFunction);
  EXPECT_TRUE(IsInExecutableSection(image, function));
  EXPECT_TRUE(IsFunctionStart(image, function));
  EXPECT_FALSE(IsFunctionStart(image, function + 1));
  // The image is a static object, so its address is in the module but in data, not code.
  EXPECT_FALSE(IsFunctionStart(image, reinterpret_cast<std::uint64_t>(&image)));
  EXPECT_EQ(LongEnoughFunction(3), 9);
}

TEST(ParseHostImage, RejectsMemoryThatIsNotAnImage) {
  HostImage image;
  EXPECT_FALSE(ParseHostImage(nullptr, image));
  // Fresh pages from VirtualAlloc are zero-filled, so this memory is readable but carries no DOS
  // signature.
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(ParseHostImage(page, image));
  VirtualFree(page, 0, MEM_RELEASE);
}

TEST(ListImports, FindsTheProgramsOwnKernel32Imports) {
  const std::vector<ImportSlot> imports = ListImports(OwnImage());
  const ImportSlot* slot = FindImport(imports, "kernel32.DLL", "GetCurrentProcessorNumber");
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->module == "KERNEL32.dll" || slot->module == "kernel32.dll") << slot->module;
  const void* resolved =
      reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentProcessorNumber"));
  // The loader has already filled the address table, so the slot holds the resolved function and
  // no longer the RVA of its name.
  EXPECT_EQ(*reinterpret_cast<void* const*>(slot->slot), resolved);
  EXPECT_GT(GetCurrentProcessorNumber() + 1, 0u);
}

// Processor numbers within a group stay below 64, so 4242 can come only from the fake.
DWORD WINAPI FakeProcessorNumber() { return 4242; }

// The compiler may keep an import's address in a register across calls; a
// separate, opaque call reloads it from the slot each time.
__attribute__((noipa)) DWORD CallProcessorNumber() { return GetCurrentProcessorNumber(); }

TEST(WrapImport, RedirectsCallsThroughTheImportSlot) {
  void* original = nullptr;
  ASSERT_TRUE(WrapImport(OwnImage(), "KERNEL32.DLL", "GetCurrentProcessorNumber",
                         reinterpret_cast<const void*>(&FakeProcessorNumber), &original));
  EXPECT_EQ(CallProcessorNumber(), 4242u);
  EXPECT_EQ(original, reinterpret_cast<void*>(
                          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentProcessorNumber")));
  const ImportSlot* slot = FindImport(ListImports(OwnImage()), "kernel32.dll", "GetCurrentProcessorNumber");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(WriteSlot(reinterpret_cast<void*>(slot->slot), original));
  EXPECT_NE(CallProcessorNumber(), 4242u);
}

// The first call differs from the real import only in the case of the function name, the second
// only in the module. A failed call must leave the caller's pointer as it was.
TEST(WrapImport, LeavesTheOriginalUnsetWhenNothingMatches) {
  void* original = nullptr;
  EXPECT_FALSE(WrapImport(OwnImage(), "kernel32.dll", "getcurrentprocessornumber",
                          reinterpret_cast<const void*>(&FakeProcessorNumber), &original));
  EXPECT_FALSE(WrapImport(OwnImage(), "SDL2.dll", "GetCurrentProcessorNumber",
                          reinterpret_cast<const void*>(&FakeProcessorNumber), &original));
  EXPECT_EQ(original, nullptr);
}

// A free function can stand in for the method because the Windows x64 convention passes this as
// the first argument.
int ReplacementSpeak(const Speaker*) { return 2; }

TEST(WriteSlot, PatchesAReadOnlyVtableSlotAndKeepsItsProtection) {
  Speaker speaker;
  void** slot = &(*reinterpret_cast<void***>(&speaker))[2];  // after the two destructor entries
  MEMORY_BASIC_INFORMATION before{}, after{};
  ASSERT_NE(VirtualQuery(slot, &before, sizeof(before)), 0u);
  // The vtable page starts without write access, so a plain store would fault; WriteSlot has to
  // lift the protection itself and put it back.
  EXPECT_EQ(before.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE | PAGE_WRITECOPY), 0u);
  void* original = *slot;
  ASSERT_TRUE(WriteSlot(slot, reinterpret_cast<const void*>(&ReplacementSpeak)));
  EXPECT_EQ(CallSpeak(speaker), 2);
  ASSERT_NE(VirtualQuery(slot, &after, sizeof(after)), 0u);
  EXPECT_EQ(after.Protect, before.Protect);
  ASSERT_TRUE(WriteSlot(slot, original));
  EXPECT_EQ(CallSpeak(speaker), 1);
}

// Reserved address space has no pages behind it to write to, so the call has to return false and
// not fault.
TEST(WriteSlot, FailsOnMemoryThatIsNotCommitted) {
  void* reserved = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(reserved, nullptr);
  EXPECT_FALSE(WriteSlot(reserved, reinterpret_cast<const void*>(&ReplacementSpeak)));
  VirtualFree(reserved, 0, MEM_RELEASE);
}

// The test body runs on the program's first thread, so its own id is the expected answer. The join
// comes before the read, so the other thread's result is complete and visible.
TEST(FindMainThread, FindsTheProgramsFirstThreadFromAnyThread) {
  const std::uint32_t self = GetCurrentThreadId();
  EXPECT_EQ(FindMainThread(), self);
  std::uint32_t fromOther = 0;
  std::thread other([&] { fromOther = FindMainThread(); });
  other.join();
  EXPECT_EQ(fromOther, self);
}

// mingw emits Itanium type information, so the catalogue of this program holds
// nothing; the build must still complete over a real module.
TEST(BuildVtableCatalogue, FindsNoMicrosoftRttiInAMingwProgram) {
  EXPECT_THAT(BuildVtableCatalogue(OwnImage()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tamrisk
