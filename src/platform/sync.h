// Critical sections and events standing in for the device's synchronisation objects.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Map file locks are taken re-entrantly and across calls, so a critical section is recursive.
using CriticalSection = std::recursive_mutex;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Manual- or auto-reset event. Wait returns true when signalled, false on time-out.
class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  bool Wait(uint32_t timeoutMs = kInfinite);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  const bool manual_;
  bool set_;
};

}  // namespace platform
