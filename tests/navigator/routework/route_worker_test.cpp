// The route worker under its threads: start, cancel, restart and exit while computing. These
// run under ThreadSanitizer too (scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mapview/route_hand_over.h"
#include "navigator/route_worker.h"
#include "platform/sync.h"

namespace nivalo {

namespace {

using namespace std::chrono_literals;

// Polls until done holds; only a hang fails (generous limit).
template <typename F>
bool Eventually(F done) {
  auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A computation as the route searches run it: settles "nodes" until it is done or the flag
// it polls is set. Returns whether it ran to its end.
bool Search(const std::atomic<bool>& cancel, long nodes, std::atomic<long>* settled) {
  for (long i = 0; i < nodes; ++i) {
    if (cancel.load(std::memory_order_acquire)) return false;
    settled->fetch_add(1, std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

TEST(RouteWorker, JobRunsOnItsOwnThreadAndItsTasksRunOnTheCollector) {
  RouteWorker worker;
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(worker.Collect(), 0u);

  const std::thread::id main = std::this_thread::get_id();
  platform::Event release;
  std::thread::id jobThread;
  std::vector<std::string> order;  // written by the tasks only, on this thread
  worker.Start([&](const std::atomic<bool>&) {
    jobThread = std::this_thread::get_id();
    worker.Post([&] { order.push_back("first"); });
    worker.Post([&] { order.push_back("second"); });
    worker.Post({});  // nothing to do: not queued
    release.Wait();
  });
  EXPECT_TRUE(worker.IsRunning());  // the zero-time wait still times out
  release.Set();
  worker.Join();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_NE(jobThread, main);
  EXPECT_TRUE(order.empty());  // nothing ran behind the main thread's back
  EXPECT_EQ(worker.Collect(), 2u);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(worker.Collect(), 0u);
}

TEST(RouteWorker, CancelStopsTheSearchThroughItsFlagAndDiscardsTheResult) {
  RouteWorker worker;
  std::atomic<long> settled{0};
  std::atomic<int> outcome{-1};
  bool resultTaken = false;
  worker.Start([&](const std::atomic<bool>& cancel) {
    worker.Post([&] { resultTaken = true; });  // a partial result, posted early
    bool done = Search(cancel, 100000000, &settled);
    outcome = done ? 1 : 0;
    worker.Post([&] { resultTaken = true; });
  });
  ASSERT_TRUE(Eventually([&] { return settled.load() > 10; }));
  EXPECT_TRUE(worker.Cancel());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(outcome.load(), 0);  // the search returned early; nothing was killed
  EXPECT_EQ(worker.Collect(), 0u);
  EXPECT_FALSE(resultTaken);
  EXPECT_FALSE(worker.Cancel());  // nothing left to stop
}

TEST(RouteWorker, RestartWaitsForThePreviousJobAndClearsTheCancelFlag) {
  RouteWorker worker;
  std::atomic<bool> firstEnded{false};
  std::atomic<bool> secondSawFirstEnded{false};
  std::atomic<bool> secondSawCancel{true};
  worker.Start([&](const std::atomic<bool>&) {
    std::this_thread::sleep_for(50ms);  // a reroute still being computed
    firstEnded = true;
  });
  worker.Start([&](const std::atomic<bool>& cancel) {
    secondSawFirstEnded = firstEnded.load();
    secondSawCancel = cancel.load();
  });
  worker.Join();
  EXPECT_TRUE(secondSawFirstEnded);
  EXPECT_FALSE(secondSawCancel);

  // After a cancel the next job starts with the flag clear, and its tasks are taken again.
  std::atomic<long> settled{0};
  worker.Start([&](const std::atomic<bool>& cancel) { Search(cancel, 100000000, &settled); });
  ASSERT_TRUE(Eventually([&] { return settled.load() > 0; }));
  worker.Cancel();
  int ran = 0;
  worker.Start([&](const std::atomic<bool>& cancel) {
    if (!cancel) worker.Post([&] { ++ran; });
  });
  worker.Join();
  EXPECT_EQ(worker.Collect(), 1u);
  EXPECT_EQ(ran, 1);
}

TEST(RouteWorker, FinishedJobsKeepTheirTasksAcrossARestart) {
  RouteWorker worker;
  std::vector<int> order;
  for (int i = 0; i < 3; ++i)
    worker.Start([&, i](const std::atomic<bool>&) { worker.Post([&, i] { order.push_back(i); }); });
  worker.Join();
  EXPECT_EQ(worker.Collect(), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(RouteWorker, ExitWhileComputingCancelsAndJoins) {
  std::atomic<long> settled{0};
  std::atomic<bool> ended{false};
  auto data = std::make_shared<std::vector<int>>(1000, 7);  // what the job reads
  {
    RouteWorker worker;
    worker.Start([&, data](const std::atomic<bool>& cancel) {
      while (!cancel) {
        settled += (*data)[size_t(settled.load() % 1000)];
        std::this_thread::yield();
      }
      ended = true;
    });
    ASSERT_TRUE(Eventually([&] { return settled.load() > 0; }));
  }  // the application goes away here
  EXPECT_TRUE(ended);
}

TEST(RouteWorker, ProgressReachesTheMainThreadNewestFirst) {
  RouteWorker worker;
  int32_t p = -1;
  EXPECT_FALSE(worker.TakeProgress(&p));
  platform::Event reported, taken;
  auto report = worker.ProgressReporter();
  worker.Start([&](const std::atomic<bool>&) {
    for (int32_t v : {5, 14, 29}) report(v);
    reported.Set();
    taken.Wait();
    report(100);
  });
  reported.Wait();
  ASSERT_TRUE(worker.TakeProgress(&p));
  EXPECT_EQ(p, 29);
  EXPECT_FALSE(worker.TakeProgress(&p));
  taken.Set();
  worker.Join();
  ASSERT_TRUE(worker.TakeProgress(&p));
  EXPECT_EQ(p, 100);
  // A new job starts with nothing reported.
  worker.Start([](const std::atomic<bool>&) {});
  worker.Join();
  EXPECT_FALSE(worker.TakeProgress(&p));
}

// The worker changes the route only between BeginWork and EndWork, the painter reads it only
// inside a paint scope: whatever the interleaving, they never touch it together (a race here is
// what ThreadSanitizer reports) and the route never changes under the painter.
TEST(RouteWorker, WorkerAndPainterNeverTouchTheRouteTogether) {
  RouteHandOver handOver;
  std::vector<int> route(64, 0);  // every element equal when whole
  RouteWorker worker;
  std::atomic<bool> painting{true};
  std::atomic<int> changedUnderPainter{0}, paints{0}, skipped{0};
  // The painter is the test's main thread; the jobs are started by another one standing in
  // for the frame tick's commands.
  // On a loaded machine the jobs could all run before the painter is ever scheduled: every
  // tenth job waits (at most 5 s) for a paint, so painting and jobs interleave.
  auto waitForAPaint = [&] {
    const int seen = paints.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (paints.load() == seen && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  };
  std::thread commands([&] {
    for (int job = 1; job <= 30; ++job) {
      if (job % 10 == 1) waitForAPaint();
      worker.Start([&, job](const std::atomic<bool>& cancel) {
        handOver.BeginWork();
        for (int& v : route) {
          if (cancel) break;
          v = job;
        }
        handOver.EndWork();
      });
      if (job % 7 == 0) worker.Cancel();
    }
    worker.Join();
    painting = false;
  });
  while (painting) {
    RoutePaintScope scope(handOver);
    if (!scope) {
      ++skipped;
      continue;
    }
    ++paints;
    const std::vector<int> before = route;
    std::this_thread::yield();
    if (route != before) ++changedUnderPainter;
    if (handOver.IsWorkDone()) handOver.ClearWork();
  }
  commands.join();
  EXPECT_GT(paints.load(), 0);
  EXPECT_EQ(changedUnderPainter.load(), 0);
  for (int v : route) EXPECT_EQ(v, 30);  // the last job was not cancelled
}

}  // namespace

}  // namespace nivalo
