// The GPS receiver's serial port: opened with fixed line settings, read by one reader thread
// that appends the received bytes to a 16384-byte buffer under the port's lock.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/serial_device.h"

namespace nivalo {

class SerialPort {
 public:
  static constexpr uint32_t kBufferSize = 16384;

  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens "COM<port>:" at `baud` and starts the reader thread; an open port is closed first.
  bool Open(uint32_t port, uint32_t baud);
  // Stops and joins the reader thread and closes the port; nothing when it is not open.
  void Close();
  // 0: the reader waits for data events; 1 (after construction): it looks every 100 ms;
  // any other value selects 2: it reads every 100 ms whatever the driver holds, and the port
  // opens even when the device has no line settings. Takes effect at the next Open.
  void SetMode(uint32_t mode);

  // Takes up to n buffered bytes, first waiting for n of them at the line's pace (steps of
  // the time n bytes take at 10 bits a byte: none after 2 steps gives 0, after 5 steps what
  // is there is taken).
  uint32_t Read(uint8_t* dst, uint32_t n);
  // Takes up to n buffered bytes, waiting at most timeoutMs for n of them.
  uint32_t ReadWithTimeout(uint8_t* dst, uint32_t n, uint32_t timeoutMs);
  // Waits at most timeoutMs until at least n bytes are buffered; returns the count then.
  uint32_t WaitForCount(uint32_t n, uint32_t timeoutMs);

  bool IsOpen() const { return open_; }
  uint32_t Count() const;  // unread bytes in the buffer
  uint32_t BaudRate() const { return baud_; }
  uint32_t PortNumber() const { return port_; }
  uint32_t Mode() const { return mode_; }

 private:
  void ReaderThread();
  void ReadLoop();
  void PollLoop();
  // Reads up to n waiting bytes behind the unread ones; called with the lock held.
  void ReadIntoBuffer(uint32_t n);
  void MoveUnreadToFront();
  // Waits (lock held) until `n` bytes are buffered, the port closes or the deadline passes.
  bool WaitForBytes(std::unique_lock<std::mutex>& lock, uint32_t n,
                    std::chrono::steady_clock::time_point deadline);
  uint32_t Take(std::unique_lock<std::mutex>& lock, uint8_t* dst, uint32_t n);

  mutable std::mutex mutex_;           // guards buffer_, start_, count_
  std::condition_variable arrived_;    // signalled when count_ grows or the port closes
  uint8_t buffer_[kBufferSize];
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  uint32_t baud_ = 0;
  uint32_t port_ = 0;
  uint32_t mode_ = 1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> open_{false};
  std::thread reader_;
  platform::SerialDevice device_;
};

}  // namespace nivalo
