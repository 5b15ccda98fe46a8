/*
 * Checks the decisions made while a D3D swapchain is set up to show GL frames: how the frame is
 * shared, which adapter is used, and how the setup and an HRESULT read as text. The decisions take
 * and return plain values, so tables of inputs suffice without drivers or hardware. For adapters,
 * a GL vendor string becomes a vendor id, and that id then steers a walk that is tested both on
 * complete lists and one offer at a time.
 */
#include "present/present_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamrisk {
namespace {

TEST(SharingMethodChoice, Table) {
  struct Case {
    bool memory, interop, preferMemory;
    std::optional<SharingMethod> chosen;
  };
  // The preference flag matters just when both methods are available; with one available, that one
  // is chosen, against the preference if need be.
  const Case cases[] = {
      {true, false, true, SharingMethod::kMemoryObject},
      {true, false, false, SharingMethod::kMemoryObject},  // "nvdx" on a driver without the interop
      {false, true, true, SharingMethod::kNvInterop},
      {false, true, false, SharingMethod::kNvInterop},
      {true, true, true, SharingMethod::kMemoryObject},
      {true, true, false, SharingMethod::kNvInterop},
      {false, false, true, std::nullopt},
      {false, false, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSharingMethod(c.memory, c.interop, c.preferMemory), c.chosen)
        << c.memory << c.interop << c.preferMemory;
}

TEST(AdapterChoice, VendorFromGlVendorString) {
  // Both AMD spellings give one id, and 0 means that no vendor is wanted.
  const std::pair<const char*, uint32_t> cases[] = {
      {"NVIDIA Corporation", 0x10DE}, {"ATI Technologies Inc.", 0x1002}, {"AMD", 0x1002},
      {"Intel", 0x8086},              {"Intel Open Source Technology Center", 0x8086},
      {"Mesa/X.org", 0},              {"", 0},
  };
  for (const auto& [vendor, id] : cases) EXPECT_EQ(WantedVendorId(vendor), id) << vendor;
}

TEST(AdapterChoice, Walk) {
  constexpr AdapterSummary kNv{0x10DE, false}, kAmd{0x1002, false}, kIntel{0x8086, false}, kSoft{0x1414, true},
      kSoftNv{0x10DE, true};
  struct Case {
    std::vector<AdapterSummary> adapters;
    uint32_t wanted;
    std::optional<uint32_t> taken;
  };
  // Indices count software adapters too, so kIntel after kSoft is 1. In the four-adapter case
  // index 0 is taken as a fallback, 1 is skipped, 2 changes nothing and 3 replaces the fallback.
  const Case cases[] = {
      {{}, 0x10DE, std::nullopt},
      {{kSoft}, 0, std::nullopt},
      {{kSoftNv}, 0x10DE, std::nullopt},          // software adapters never count, whatever the vendor
      {{kSoft, kIntel}, 0x10DE, 1u},               // the first hardware adapter when none is wanted's
      {{kIntel, kNv}, 0x10DE, 1u},                 // replaced by the wanted vendor
      {{kIntel, kNv}, 0, 0u},                      // no wanted vendor: the first stays
      {{kIntel, kAmd}, 0x10DE, 0u},                // a later non-wanted one does not replace
      {{kNv, kIntel, kNv}, 0x10DE, 0u},            // stops at the first wanted
      {{kIntel, kSoftNv, kAmd, kNv}, 0x10DE, 3u},
      {{kAmd, kNv, kAmd}, 0x1002, 0u},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(PickAdapter(cases[i].adapters, cases[i].wanted), cases[i].taken) << "case " << i;
}

TEST(AdapterChoice, WalkStopsAtWanted) {
  AdapterPick pick(0x10DE);
  EXPECT_FALSE(pick.Done());
  // Offer returns true when the adapter becomes the current pick; a mere fallback does not end the
  // walk.
  EXPECT_TRUE(pick.Offer(0, {0x8086, false}));
  EXPECT_FALSE(pick.Done());
  EXPECT_TRUE(pick.Offer(1, {0x10DE, false}));
  EXPECT_TRUE(pick.Done());
  EXPECT_FALSE(pick.Offer(2, {0x10DE, false}));
  EXPECT_EQ(pick.Taken(), 1u);
}

TEST(SetupDescription, BothMethods) {
  EXPECT_EQ(SetupDescription("NVIDIA GeForce RTX 3080", 2560, 1440, SharingMethod::kMemoryObject),
            "NVIDIA GeForce RTX 3080, 2560 x 1440, flip discard, 2 buffers, tearing allowed, the frame shared through "
            "a GL memory object (keyed mutex)");
  EXPECT_EQ(SetupDescription("AMD Radeon", 800, 600, SharingMethod::kNvInterop),
            "AMD Radeon, 800 x 600, flip discard, 2 buffers, tearing allowed, the frame shared through "
            "WGL_NV_DX_interop2");
}

TEST(HresultText, EightUpperHexDigits) {
  // The value is negative as int32_t, so the text has to come from its unsigned bit pattern.
  EXPECT_EQ(HresultText(static_cast<int32_t>(0x887A0001u)), "0x887A0001");
  EXPECT_EQ(HresultText(0), "0x00000000");
  EXPECT_EQ(HresultText(5), "0x00000005");
}

}  // namespace
}  // namespace tamrisk
