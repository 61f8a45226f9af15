// The route worker: route computations (a new route, an added or deleted point, a reversal, a
// reroute, the last route restored) take seconds, so each runs on a thread of its own while the
// main thread keeps drawing. At most one such thread exists at a time.
//
// No thread is ever killed: cancelling sets the flag that the searches poll, and the job
// returns early. What the job wants done to objects of the main thread (the progress bar, the
// screen values, the followed route) it posts; the main thread runs the posted tasks when it
// collects them, so the worker never writes what the painter reads. A cancelled job's posted
// tasks are dropped: its result is discarded.
//
//   main:   Start(job) ... Collect() each frame ... Cancel() or the destructor
//   worker: job(cancel) { ... ReportProgress(p) ... Post(task) ... }
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nivalo {

class RouteWorker {
 public:
  // The job runs on the worker thread; `cancel` is the flag to hand to the searches.
  using Job = std::function<void(const std::atomic<bool>& cancel)>;
  // Runs on the main thread, in Collect.
  using Task = std::function<void()>;

  RouteWorker() = default;
  // Cancels a running job and waits for its thread.
  ~RouteWorker();
  RouteWorker(const RouteWorker&) = delete;
  RouteWorker& operator=(const RouteWorker&) = delete;

  // Main thread. Waits for the previous job's thread to end (its posted tasks stay queued),
  // then starts `job` on a new thread with the cancel flag cleared and no progress reported.
  void Start(Job job);
  // Any thread: asks the running job to stop; returns at once.
  void RequestCancel() { cancel_.store(true, std::memory_order_release); }
  // Main thread: RequestCancel, wait for the thread, drop every task not collected yet.
  // True when there was a thread to stop.
  bool Cancel();
  // Main thread: waits for the thread to end, without cancelling it.
  void Join();

  // The job has not returned yet (the thread may still be winding down after that).
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // A thread was started and not joined yet.
  bool HasThread() const { return thread_.joinable(); }
  bool CancelRequested() const { return cancel_.load(std::memory_order_acquire); }
  // The flag the route searches poll (a job's RoutePlanner::Inputs).
  const std::atomic<bool>* CancelFlag() const { return &cancel_; }

  // Worker: queues a task for the main thread; dropped once cancelling was asked for.
  void Post(Task task);
  // Main thread: runs the queued tasks in the order they were posted; returns how many ran.
  size_t Collect();

  // Worker: the newest percentage of the running computation.
  void ReportProgress(int32_t percent);
  // A callable that reports to this worker, for the map view's progress callback.
  std::function<void(int32_t)> ProgressReporter() {
    return [this](int32_t percent) { ReportProgress(percent); };
  }
  // Main thread: the newest percentage reported since the last call; false when none.
  bool TakeProgress(int32_t* percent);

 private:
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::atomic<int32_t> progress_{0};
  std::atomic<bool> progressFresh_{false};
  std::mutex tasksLock_;  // guards tasks_
  std::vector<Task> tasks_;
};

}  // namespace nivalo
