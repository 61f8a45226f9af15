// The wait for the application's route job: polled, as the frame loop sees the job end, and
// bounded, so a job that never ends fails the test instead of hanging it.
#pragma once
#include <chrono>
#include <thread>

namespace nivalo {

namespace testing_support {

// True once the job has returned; false when it still runs after `limit`. What it handed over
// is still to be collected.
template <class App>
bool WaitForRouteJob(const App& app, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (app.IsRouteJobRunning()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support

}  // namespace nivalo
