// Occlusion-query waits: what each poll counts, per thread's pending query,
// and the report line.
#include "render/query_waits.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamrisk {
namespace {

int a, b;  // two queries

struct Poll {
  const void* query;
  bool ready;
  uint64_t now;
};

TEST(QueryWaits, PollsOfOneThread) {
  struct Case {
    const char* what;
    std::vector<Poll> polls;
    QueryWaitTotals expected;
  };
  const Case cases[] = {
      {"ready at the first poll: a fetch, no wait", {{&a, true, 10}}, {1, 0, 0, 0, 0}},
      {"three polls until ready", {{&a, false, 10}, {&a, false, 15}, {&a, true, 40}}, {3, 2, 1, 30, 30}},
      {"ready again afterwards counts no second wait", {{&a, false, 10}, {&a, true, 12}, {&a, true, 50}}, {3, 1, 1, 2, 2}},
      {"a second query not ready restarts the clock",
       {{&a, false, 10}, {&b, false, 20}, {&a, true, 30}, {&b, true, 50}},
       {4, 2, 1, 30, 30}},
      {"two waits: the longest kept", {{&a, false, 0}, {&a, true, 50}, {&b, false, 60}, {&b, true, 80}}, {4, 2, 2, 70, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueryWaitCounters counters;
    PendingQuery pending{};
    for (const Poll& poll : c.polls) CountFetch(counters, pending, poll.query, poll.ready, [&] { return poll.now; });
    const QueryWaitTotals t = ReadTotals(counters);
    EXPECT_EQ(t.fetches, c.expected.fetches);
    EXPECT_EQ(t.notReady, c.expected.notReady);
    EXPECT_EQ(t.waited, c.expected.waited);
    EXPECT_EQ(t.waitTicks, c.expected.waitTicks);
    EXPECT_EQ(t.longestTicks, c.expected.longestTicks);
  }
}

TEST(QueryWaits, EachThreadHasItsOwnPendingQuery) {
  QueryWaitCounters counters;
  PendingQuery first{}, second{};
  CountFetch(counters, first, &a, false, [] { return uint64_t{100}; });
  CountFetch(counters, second, &a, false, [] { return uint64_t{200}; });  // the same query polled on another thread
  CountFetch(counters, first, &a, true, [] { return uint64_t{300}; });
  CountFetch(counters, second, &a, true, [] { return uint64_t{310}; });
  const QueryWaitTotals t = ReadTotals(counters);
  EXPECT_EQ(t.waited, 2u);
  EXPECT_EQ(t.waitTicks, 200u + 110u);
  EXPECT_EQ(t.longestTicks, 200u);
}

TEST(QueryWaits, TheClockIsReadOnlyWhenAWaitStartsOrEnds) {
  QueryWaitCounters counters;
  PendingQuery pending{};
  int reads = 0;
  const auto now = [&] { return static_cast<uint64_t>(++reads * 10); };
  CountFetch(counters, pending, &a, true, now);   // ready at once
  EXPECT_EQ(reads, 0);
  CountFetch(counters, pending, &a, false, now);  // a wait starts
  CountFetch(counters, pending, &a, false, now);  // goes on
  EXPECT_EQ(reads, 1);
  CountFetch(counters, pending, &a, true, now);   // ends
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(ReadTotals(counters).waitTicks, 10u);
}

TEST(QueryWaits, Line) {
  const QueryWaitTotals window{300, 200, 100, 2500, 0};
  EXPECT_EQ(QueryWaitsLine(window, 750, 50, 1000.0),
            "  occlusion queries: 300 fetches, 200 not ready, 100 waited for, 2.50 ms waiting "
            "(50.0 us per frame, longest 0.75 ms)");
  EXPECT_EQ(QueryWaitsLine(window, 750, 0, 1000.0),
            "  occlusion queries: 300 fetches, 200 not ready, 100 waited for, 2.50 ms waiting "
            "(0.0 us per frame, longest 0.75 ms)");
}

}  // namespace
}  // namespace tamrisk
