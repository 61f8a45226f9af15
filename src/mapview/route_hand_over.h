// The hand-over of the route between the route worker thread, which changes it, and the
// main thread, which reads it: the painter, the fix handler, the progress figures and the
// route checks. Two pieces of shared state carry it: the "DrawAutoRoute" event (manual reset;
// signalled while the route may be changed, reset while the route is being read) and the
// route-work state (0 idle, 1 work running, 2 work done).
//
// Waiting for the event and marking the work running are one step under the hand-over's lock,
// and so are testing the state and resetting the event on the reader's side. Without that, a
// reader could test "not running", a worker could pass its wait, and the reader would then
// read the route the worker is changing. Reads may nest; the event is set again when the
// outermost one ends.
//
//   worker:  BeginWork() ... change the route ... EndWork()
//   reader:  if (BeginRead()) { ... read the route ... EndRead(); }   (RouteReadScope)
//   main:    IsWorkDone() -> take the result -> ClearWork()
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/sync.h"

namespace nivalo {

class RouteHandOver {
 public:
  enum State : int32_t { kIdle = 0, kRunning = 1, kDone = 2 };

  RouteHandOver() = default;
  RouteHandOver(const RouteHandOver&) = delete;
  RouteHandOver& operator=(const RouteHandOver&) = delete;

  // Worker: waits until no route is being painted, then marks the work running.
  void BeginWork();
  // The same, giving up after the time-out (false, nothing marked).
  bool TryBeginWork(uint32_t timeoutMs);
  void EndWork() { state_.store(kDone, std::memory_order_release); }
  void ClearWork() { state_.store(kIdle, std::memory_order_release); }
  int32_t State() const { return state_.load(std::memory_order_acquire); }
  // Between BeginWork and EndWork.
  bool IsRouteHeldByWorker() const { return State() == kRunning; }
  bool IsWorkDone() const { return State() == kDone; }

  // Main thread: false while route work runs (skip the route); otherwise the event is reset
  // and the route may be read until the matching EndRead.
  bool BeginRead();
  void EndRead();

  // "DrawAutoRoute".
  const platform::Event& Event() const { return event_; }
  static constexpr const char16_t* kEventName = u"DrawAutoRoute";

 private:
  std::mutex lock_;
  int32_t readers_ = 0;  // guarded by lock_
  platform::Event event_{true, true};
  std::atomic<int32_t> state_{kIdle};
};

// Brackets one reading of the route: the read ends on every path out.
class RouteReadScope {
 public:
  explicit RouteReadScope(RouteHandOver& h) : handOver_(h), granted_(h.BeginRead()) {}
  ~RouteReadScope() {
    if (granted_) handOver_.EndRead();
  }
  RouteReadScope(const RouteReadScope&) = delete;
  RouteReadScope& operator=(const RouteReadScope&) = delete;
  // The route may be read.
  explicit operator bool() const { return granted_; }

 private:
  RouteHandOver& handOver_;
  bool granted_;
};

// The painters' name for it.
using RoutePaintScope = RouteReadScope;

}  // namespace nivalo
