// The session's site table: lengths and operand places as the game build has
// them, and patterns still marked when they are not the build's own bytes.
#include <gtest/gtest.h>

#include "session/session_sites.h"

namespace tamrisk {
namespace {

TEST(SessionSitesTest, LengthsOperandsAndConfirmation) {
  struct Case {
    const CodeSite& site;
    size_t length;
    bool confirmed;
  };
  const Case cases[] = {
      {kWstringAssignSite, 31, false},
      {kSaveGameToFileSite, 34, false},
      {kLoadGameFromFileSite, 33, false},
      {kSetUpdatesPerSecSite, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.site.name, c.site.name + wcslen(c.site.name)));
    EXPECT_EQ(c.site.pattern.size(), c.length);
    EXPECT_EQ(c.site.confirmed, c.confirmed);
  }
  // The load's game-object operand: four wildcards ending where the instruction ends.
  for (size_t i = 0; i < kLoadGameFromFileSite.pattern.size(); ++i)
    EXPECT_EQ(kLoadGameFromFileSite.pattern[i] == -1, i >= kLoadGameObjectOperand && i < kLoadGameObjectOperandEnd);
  EXPECT_EQ(kSetUpdatesPerSecSite.pattern[kSetUpdatesPerSecJump - 1], 0xE9);
}

}  // namespace
}  // namespace tamrisk
