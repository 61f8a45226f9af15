#include "navigator/route_worker.h"

#include <utility>

namespace nivalo {

RouteWorker::~RouteWorker() { Cancel(); }

void RouteWorker::Start(Job job) {
  Join();
  cancel_.store(false, std::memory_order_release);
  progressFresh_.store(false, std::memory_order_release);
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this, job = std::move(job)] {
    job(cancel_);
    running_.store(false, std::memory_order_release);
  });
}

bool RouteWorker::Cancel() {
  const bool had = thread_.joinable();
  RequestCancel();
  Join();
  std::lock_guard<std::mutex> hold(tasksLock_);
  tasks_.clear();
  return had;
}

void RouteWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void RouteWorker::Post(Task task) {
  if (!task) return;
  std::lock_guard<std::mutex> hold(tasksLock_);
  // Checked under the lock that Cancel clears the queue with, so a task posted while the
  // cancel is on its way is dropped either here or there.
  if (CancelRequested()) return;
  tasks_.push_back(std::move(task));
}

size_t RouteWorker::Collect() {
  std::vector<Task> ready;
  {
    std::lock_guard<std::mutex> hold(tasksLock_);
    ready.swap(tasks_);
  }
  // Run outside the lock: a task may start the next job, which may post again.
  for (Task& t : ready) t();
  return ready.size();
}

void RouteWorker::ReportProgress(int32_t percent) {
  progress_.store(percent, std::memory_order_relaxed);
  progressFresh_.store(true, std::memory_order_release);
}

bool RouteWorker::TakeProgress(int32_t* percent) {
  if (!progressFresh_.exchange(false, std::memory_order_acq_rel)) return false;
  if (percent) *percent = progress_.load(std::memory_order_relaxed);
  return true;
}

}  // namespace nivalo
