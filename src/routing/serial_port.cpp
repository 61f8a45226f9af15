#include "routing/serial_port.h"

#include "platform/sync.h"

#include <algorithm>
#include <cstring>

namespace nivalo {

namespace {

constexpr uint32_t kPollIntervalMs = 100;

}  // namespace

SerialPort::SerialPort() { std::memset(buffer_, 0, sizeof buffer_); }

SerialPort::~SerialPort() { Close(); }

void SerialPort::SetMode(uint32_t mode) { mode_ = mode <= 1 ? mode : 2; }

bool SerialPort::Open(uint32_t port, uint32_t baud) {
  port_ = port;
  baud_ = baud;
  Close();
  if (!device_.Open(port)) return false;
  // Mode 2 is for drivers that refuse GetCommState: they are configured all the same.
  if (!device_.HasLineSettings() && mode_ != 2) {
    device_.Close();
    return false;
  }
  device_.Configure(baud);  // as on the device, a refused setting does not fail the open
  {
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = 0;
    count_ = 0;
  }
  stop_ = false;
  open_ = true;
  reader_ = std::thread(&SerialPort::ReaderThread, this);
  return true;
}

void SerialPort::Close() {
  if (!device_.IsOpen()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  device_.CancelWait();  // releases a pending event wait or pause at once
  if (reader_.joinable()) reader_.join();
  device_.Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  arrived_.notify_all();
}

void SerialPort::ReaderThread() {
  if (mode_ <= 1)
    ReadLoop();
  else
    PollLoop();
}

void SerialPort::ReadLoop() {
  using Wait = platform::SerialDevice::WaitResult;
  for (;;) {
    if (mode_ == 0) {
      // A line that reports errors (a receiver unplugged) must not make this loop spin.
      if (device_.WaitForEvent(platform::kInfinite) == Wait::Failed)
        device_.WaitForEvent(kPollIntervalMs, false);
    } else {
      device_.WaitForEvent(kPollIntervalMs, false);
    }
    if (stop_) return;
    size_t waiting = device_.BytesWaiting();
    if (waiting == 0) continue;
    uint32_t n = uint32_t(std::min<size_t>(waiting, 0x7FFFFFFF));

    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) start_ = 0;
    if (start_ + count_ + n > kBufferSize && start_ != 0) MoveUnreadToFront();
    if (count_ != 0 && start_ + count_ + n >= kBufferSize) {
      // Nobody takes the bytes out: the old ones give way to the new.
      start_ = 0;
      count_ = 0;
      n = std::min(n, kBufferSize);
    }
    n = std::min(n, kBufferSize - start_ - count_);
    if (stop_) return;
    ReadIntoBuffer(n);
  }
}

void SerialPort::PollLoop() {
  for (;;) {
    if (stop_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ == 0) start_ = 0;
      uint32_t free = kBufferSize - start_ - count_;
      if (free != 0) {  // a full buffer pauses reading
        if (free < 4096 && count_ != 0 && start_ != 0) MoveUnreadToFront();
        if (stop_) return;
        ReadIntoBuffer(free);
      }
    }
    device_.WaitForEvent(kPollIntervalMs, false);
  }
}

void SerialPort::ReadIntoBuffer(uint32_t n) {
  long got = device_.Read(buffer_ + start_ + count_, n);
  if (got <= 0) return;  // a failed read leaves the bytes in the driver for the next cycle
  count_ += uint32_t(got);
  if (start_ != 0 && count_ != 0) MoveUnreadToFront();
  arrived_.notify_all();
}

void SerialPort::MoveUnreadToFront() {
  std::memmove(buffer_, buffer_ + start_, count_);
  start_ = 0;
}

uint32_t SerialPort::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

bool SerialPort::WaitForBytes(std::unique_lock<std::mutex>& lock, uint32_t n,
                              std::chrono::steady_clock::time_point deadline) {
  return arrived_.wait_until(lock, deadline, [&] { return count_ >= n || !open_; }) &&
         open_;
}

uint32_t SerialPort::Take(std::unique_lock<std::mutex>&, uint8_t* dst, uint32_t n) {
  uint32_t m = std::min(n, count_);
  std::memcpy(dst, buffer_ + start_, m);
  start_ += m;
  count_ -= m;
  return m;
}

uint32_t SerialPort::Read(uint8_t* dst, uint32_t n) {
  if (!open_) return 0;
  // Steps of the time n bytes take on the line; a port opened without a rate has no pace.
  auto step = std::chrono::milliseconds(baud_ ? uint64_t(n) * 10000 / baud_ : 0);
  auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  for (int steps = 1; count_ < n && open_; ++steps) {
    if (WaitForBytes(lock, n, start + steps * step)) break;
    if (steps == 2 && count_ == 0) return 0;
    if (steps == 5) break;
  }
  return Take(lock, dst, n);
}

uint32_t SerialPort::ReadWithTimeout(uint8_t* dst, uint32_t n, uint32_t timeoutMs) {
  if (!open_) return 0;
  // Ten steps of a tenth of the time-out, cut short when the n bytes are there.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs / 10 * 10);
  std::unique_lock<std::mutex> lock(mutex_);
  WaitForBytes(lock, n, deadline);
  return Take(lock, dst, n);
}

uint32_t SerialPort::WaitForCount(uint32_t n, uint32_t timeoutMs) {
  // Waits out the time even on a closed port, so a caller's loop never spins.
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return count_ >= n; });
  return count_;
}

}  // namespace nivalo
