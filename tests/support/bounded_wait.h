// A call that must return by itself, run on a thread of its own and waited for within a bound,
// so that a call that blocks fails the test saying what it waited for, instead of hanging the
// test program until CTest's limit.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace nivalo::testing_support {

// Runs `work` and waits at most `bound` for it. When it is still running then, the result is
// a failure naming `what`, and `release` is called to end the wait (open the pipe the work waits on,
// free the lock it waits for); a work that does not return even then ends the test program
// with that name, since its thread still uses what the test owns. For EXPECT_TRUE.
inline ::testing::AssertionResult ReturnsWithin(std::chrono::milliseconds bound, const std::string& what,
                          const std::function<void()>& work,
                          const std::function<void()>& release = {}) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread worker([&] {
    work();
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    changed.notify_all();
  });
  std::unique_lock<std::mutex> hold(lock);
  const bool inTime = changed.wait_for(hold, bound, [&] { return done; });
  if (!inTime) {
    hold.unlock();
    if (release) release();
    hold.lock();
    if (!changed.wait_for(hold, std::chrono::seconds(10), [&] { return done; })) {
      std::fprintf(stderr, "still waiting after %lld ms for %s, and it was not released\n",
                   static_cast<long long>(bound.count()), what.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
  hold.unlock();
  worker.join();
  if (inTime) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "still waiting after " << bound.count() << " ms for " << what;
}

}  // namespace nivalo::testing_support
