#include "mapview/route_hand_over.h"

#include "platform/clock.h"

namespace nivalo {

void RouteHandOver::BeginWork() {
  for (;;) {
    event_.Wait(platform::kInfinite);
    std::lock_guard<std::mutex> hold(lock_);
    // A painter may have reset the event between the wake-up and the lock: wait again.
    if (event_.IsSet()) {
      state_.store(kRunning, std::memory_order_release);
      return;
    }
  }
}

bool RouteHandOver::TryBeginWork(uint32_t timeoutMs) {
  const uint32_t start = platform::TickCount();
  for (;;) {
    // The event is looked at even when the time is up: a clock that ticked between the two
    // readings must not fail a free hand-over.
    const uint32_t spent = platform::TickCount() - start;
    const uint32_t left = spent < timeoutMs ? timeoutMs - spent : 0;
    if (!event_.Wait(left)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (event_.IsSet()) {
      state_.store(kRunning, std::memory_order_release);
      return true;
    }
    if (left == 0) return false;
  }
}

bool RouteHandOver::BeginRead() {
  std::lock_guard<std::mutex> hold(lock_);
  if (state_.load(std::memory_order_acquire) == kRunning) return false;
  if (readers_++ == 0) event_.Reset();
  return true;
}

void RouteHandOver::EndRead() {
  std::lock_guard<std::mutex> hold(lock_);
  if (--readers_ == 0) event_.Set();
}

}  // namespace nivalo
