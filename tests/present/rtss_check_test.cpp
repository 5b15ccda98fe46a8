/*
 * Turns what was read from RTSS into an answer, with a report line for a hooked swapchain, and
 * limits how often the check runs. A missing mapping outranks the other fields, and API 0 counts
 * as not hooked yet even for a found process.
 */
#include "present/rtss_check.h"

#include <gtest/gtest.h>

namespace tamrisk {
namespace {

TEST(RtssCheck, Decision) {
  struct Case {
    bool mapping, found;
    uint16_t api;
    RtssCheckAnswer answer;
    const char* line;
  };
  const Case cases[] = {
      {false, false, 0, RtssCheckAnswer::kNotRunning, ""},
      {false, true, 7, RtssCheckAnswer::kNotRunning, ""},
      {true, false, 0, RtssCheckAnswer::kLater, ""},
      {true, false, 7, RtssCheckAnswer::kLater, ""},
      {true, true, 0, RtssCheckAnswer::kLater, ""},
      {true, true, 7, RtssCheckAnswer::kHookedD3d11, "DXGI present: RTSS hooks the swapchain as D3D11 (7)"},
      {true, true, 1, RtssCheckAnswer::kHookedOther,
       "DXGI present: RTSS hooks the swapchain as another API than D3D11 (1)"},
      {true, true, 300, RtssCheckAnswer::kHookedOther,
       "DXGI present: RTSS hooks the swapchain as another API than D3D11 (300)"},
  };
  for (const Case& c : cases) {
    RtssReading reading;
    reading.mappingPresent = c.mapping;
    reading.processFound = c.found;
    reading.api = c.api;
    const RtssCheckAnswer answer = DecideRtssCheck(reading);
    EXPECT_EQ(answer, c.answer) << c.mapping << c.found << c.api;
    EXPECT_EQ(RtssCheckLine(answer, reading), c.line);
  }
}

TEST(RtssCheck, AtMostOncePerSecond) {
  // Times are in ticks of hz per second: with 1000, 999 ticks after the last check is too early
  // and 1000 is due.
  const double hz = 1000.0;
  EXPECT_TRUE(RtssCheckDue(5000, 0, hz));  // never checked
  EXPECT_FALSE(RtssCheckDue(5999, 5000, hz));
  EXPECT_TRUE(RtssCheckDue(6000, 5000, hz));
}

}  // namespace
}  // namespace tamrisk
