// The focus override on images built in memory whose SDL import slots hold
// fake SDL functions: a failed install leaves the game seeing its real focus,
// a complete one shows the window focused and remembers it. The override stays
// on for the process, so both steps run in this order in one test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_image.h"
#include "session/focus_override.h"
#include "tests/host/import_image.h"

namespace tamrisk {
namespace {

constexpr uint32_t kRealFlags = 0x2 | 0x8 | 0x40;  // OpenGL, hidden, minimized: no focus
void* const kRealMouseFocus = reinterpret_cast<void*>(0x1111);
void* const kRealKeyboardFocus = reinterpret_cast<void*>(0x2222);

uint32_t FakeWindowFlags(void*) { return kRealFlags; }
void* FakeMouseFocus() { return kRealMouseFocus; }
void* FakeKeyboardFocus() { return kRealKeyboardFocus; }

// An image at its own address with SDL2.dll imports bound to the fakes.
class SdlImportImage {
 public:
  SdlImportImage(std::string_view module, const std::vector<std::string>& functions) {
    test_images::ImportImage built;
    std::vector<test_images::ImportImage::Entry> entries;
    for (const std::string& function : functions) entries.push_back({function});
    table_ = built.AddModule(module, entries);
    bytes_ = built.pe().Build();
    for (size_t i = 0; i < functions.size(); ++i) {
      const void* fake = functions[i] == "SDL_GetWindowFlags"     ? reinterpret_cast<const void*>(&FakeWindowFlags)
                         : functions[i] == "SDL_GetMouseFocus"    ? reinterpret_cast<const void*>(&FakeMouseFocus)
                         : functions[i] == "SDL_GetKeyboardFocus" ? reinterpret_cast<const void*>(&FakeKeyboardFocus)
                                                                   : nullptr;
      std::memcpy(bytes_.data() + table_ + 8 * i, &fake, sizeof fake);
    }
    EXPECT_TRUE(ParseImageBytes(bytes_.data(), bytes_.size(), reinterpret_cast<uint64_t>(bytes_.data()), image_));
  }
  const HostImage& Image() const { return image_; }
  // What the game calls through the slot of the import at index.
  void* Slot(size_t index) const {
    void* value;
    std::memcpy(&value, bytes_.data() + table_ + 8 * index, sizeof value);
    return value;
  }
  uint32_t WindowFlags(size_t index, void* window) const {
    return reinterpret_cast<uint32_t (*)(void*)>(Slot(index))(window);
  }
  void* Focus(size_t index) const { return reinterpret_cast<void* (*)()>(Slot(index))(); }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t table_ = 0;
  HostImage image_;
};

TEST(FocusOverrideWinTest, OnlyACompleteInstallOverridesAndItRemembersTheGamesWindow) {
  void* const window = reinterpret_cast<void*>(0x5000);

  // The keyboard focus import is missing: the two wraps made pass the real answers through.
  const SdlImportImage partial("SDL2.dll", {"SDL_GetWindowFlags", "SDL_GetMouseFocus"});
  std::wstring reason;
  EXPECT_FALSE(InstallFocusOverride(partial.Image(), reason));
  EXPECT_EQ(reason, L"cannot wrap the SDL focus imports");
  ASSERT_NE(partial.Slot(0), reinterpret_cast<void*>(&FakeWindowFlags)) << "the first wrap was made";
  EXPECT_EQ(partial.WindowFlags(0, window), kRealFlags);
  EXPECT_EQ(partial.Focus(1), kRealMouseFocus);
  EXPECT_EQ(RememberedGameWindow(), nullptr);

  // All three, with the module name in another case and other imports around them.
  const SdlImportImage full("sdl2.DLL", {"SDL_GL_SwapWindow", "SDL_GetKeyboardFocus", "SDL_GetWindowFlags", "SDL_GetMouseFocus"});
  reason.clear();
  ASSERT_TRUE(InstallFocusOverride(full.Image(), reason)) << std::string(reason.begin(), reason.end());
  // Before the game asked its window's flags, the focus getters answer for themselves.
  EXPECT_EQ(full.Focus(1), kRealKeyboardFocus);
  EXPECT_EQ(full.Focus(3), kRealMouseFocus);
  EXPECT_EQ(full.WindowFlags(2, window), OverriddenWindowFlags(kRealFlags));
  EXPECT_EQ(full.WindowFlags(2, window), 0x2u | 0x200 | 0x400);
  EXPECT_EQ(RememberedGameWindow(), window);
  EXPECT_EQ(full.Focus(1), window);
  EXPECT_EQ(full.Focus(3), window);
}

}  // namespace
}  // namespace tamrisk
