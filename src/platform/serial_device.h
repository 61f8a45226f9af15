// Serial ports ("COM%d:") on termios. A port number n opens the device named by the
// environment variable NIVALO_COM<n> when it is set (a serial device, a pseudo-terminal or a
// FIFO); otherwise it opens the n-th serial device present (COM1 the first), taken in the
// order /dev/ttyACM*, /dev/ttyUSB*, /dev/rfcomm*, /dev/ttyS*.
//
// Reads never block: like a port whose read time-outs say "return what the driver holds", a
// read returns at once with the bytes waiting. WaitForEvent stands in for waiting on comm
// events; CancelWait (clearing the event mask on the device) releases a pending wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The line rates the GPS receivers use.
bool IsSupportedBaudRate(uint32_t baud);

// The native path that "COM<port>:" stands for; empty when there is none.
std::string SerialDevicePath(uint32_t port);
// The serial devices present, in the order the default port numbers follow.
std::vector<std::string> ListSerialDevices();

class SerialDevice {
 public:
  SerialDevice();
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens "COM<port>:" for reading and writing, exclusively where the device allows it.
  bool Open(uint32_t port);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // GetCommState: true when the device has line settings to configure. A FIFO has none to
  // refuse and is accepted; a file that is neither a terminal nor a FIFO is refused.
  bool HasLineSettings() const;
  // SetCommState with the receiver's settings: the baud rate, 8 data bits, no parity, one
  // stop bit, no flow control, raw bytes; DTR and RTS raised. False when the device refused
  // (or the rate is not supported); a FIFO takes no settings and succeeds.
  bool Configure(uint32_t baud);

  // ClearCommError's cbInQue: bytes waiting in the driver; 0 on error.
  size_t BytesWaiting() const;
  // Copies up to `size` waiting bytes; returns the count, -1 on error (nothing is lost then).
  long Read(void* dst, size_t size);

  enum class WaitResult { Data, TimedOut, Cancelled, Failed };
  // Waits until bytes are waiting, CancelWait is called or the time-out passes.
  // With watchData false only CancelWait or the time-out end the wait (a pause that the
  // closing side can cut short).
  WaitResult WaitForEvent(uint32_t timeoutMs, bool watchData = true);
  // Releases a pending and every later WaitForEvent until RearmWait; safe from any thread
  // while the device is open.
  void CancelWait();
  void RearmWait();

 private:
  int fd_ = -1;
  int wakeRead_ = -1;  // self-pipe that CancelWait writes to
  int wakeWrite_ = -1;
  std::string path_;
};

}  // namespace platform
