// The route hand-over between the route worker, which changes the route, and the painter,
// which reads it. The threaded test runs under ThreadSanitizer: the "route" here is a plain
// vector with no lock of its own, so any read during a change is a reported race, and a torn
// read shows as a route whose points disagree.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mapview/route_hand_over.h"
#include "support/fake_clock.h"

namespace nivalo {
namespace {

TEST(RouteHandOver, PainterSkipsWhileWorkRunsAndWorkerWaitsWhilePainting) {
  RouteHandOver h;
  EXPECT_EQ(h.State(), RouteHandOver::kIdle);
  EXPECT_TRUE(h.Event().IsSet());
  ASSERT_TRUE(h.TryBeginWork(0));
  EXPECT_TRUE(h.IsRouteHeldByWorker());
  {
    RoutePaintScope paint(h);
    EXPECT_FALSE(paint);  // skipped: the route is being changed
    EXPECT_TRUE(h.Event().IsSet());
  }
  h.EndWork();
  EXPECT_TRUE(h.IsWorkDone());
  {
    RoutePaintScope paint(h);
    EXPECT_TRUE(paint);
    EXPECT_FALSE(h.Event().IsSet());
    EXPECT_FALSE(h.TryBeginWork(30));  // waits for the painter, then gives up
    EXPECT_TRUE(h.IsWorkDone());
  }
  EXPECT_TRUE(h.Event().IsSet());  // set again on the way out
  h.ClearWork();
  EXPECT_TRUE(h.TryBeginWork(0));
}

// A clock that moves on at every reading, as a loaded machine's may between two readings: a
// free hand-over is taken at once however short the wait.
TEST(RouteHandOver, AFreeHandOverIsTakenEvenWhenTheClockTicksDuringTheTry) {
  struct TickingClock : testing_support::FakeClock {
    uint32_t TickCount() override {
      const uint32_t now = FakeClock::TickCount();
      Advance(1);
      return now;
    }
  } clock;
  RouteHandOver h;
  EXPECT_TRUE(h.TryBeginWork(0));
  h.EndWork();
  h.ClearWork();
  EXPECT_TRUE(h.TryBeginWork(1));
}

// The main thread's readers (the fix handler, the route checks, the painter) may read inside
// one another: the route stays held until the outermost read ends.
TEST(RouteHandOver, NestedReadsHoldTheRouteUntilTheOutermostEnds) {
  RouteHandOver h;
  {
    RouteReadScope outer(h);
    ASSERT_TRUE(outer);
    {
      RouteReadScope inner(h);
      EXPECT_TRUE(inner);
    }
    EXPECT_FALSE(h.Event().IsSet());
    EXPECT_FALSE(h.TryBeginWork(20));
  }
  EXPECT_TRUE(h.Event().IsSet());
  EXPECT_TRUE(h.TryBeginWork(0));
  RouteReadScope during(h);
  EXPECT_FALSE(during);
}

TEST(RouteHandOver, WorkerAndPainterNeverOverlap) {
  RouteHandOver h;
  std::vector<int> route(64, 0);
  std::atomic<bool> done{false};
  constexpr int kChanges = 400;

  std::thread worker([&] {
    for (int i = 1; i <= kChanges; ++i) {
      h.BeginWork();
      route.assign(64 + i % 7, i);  // may reallocate
      h.EndWork();
      std::this_thread::yield();
    }
    done = true;
  });

  int painted = 0, skipped = 0;
  while (!done.load()) {
    RoutePaintScope paint(h);
    if (!paint) {
      ++skipped;
      continue;
    }
    const int first = route.front();
    for (int v : route) ASSERT_EQ(v, first);
    ++painted;
  }
  worker.join();
  EXPECT_GT(painted, 0);
  EXPECT_EQ(route.front(), kChanges);
  (void)skipped;
}

}  // namespace
}  // namespace nivalo
