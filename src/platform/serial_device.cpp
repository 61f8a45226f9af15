/*
 * Maps port numbers to serial device paths and runs one such port without blocking reads. Open
 * takes the descriptor together with a pipe, Configure then sets raw 8N1 at one of the listed
 * speeds, and WaitForEvent polls both descriptors so that CancelWait can end a wait by writing to
 * the pipe. A cancellation stays in force until RearmWait empties the pipe. Close resets
 * everything, and calls on a closed port fail or do nothing.
 */
#include "platform/serial_device.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct BaudEntry {
  uint32_t baud;
  speed_t speed;
};
constexpr BaudEntry kBaudRates[] = {
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}};

bool SpeedFor(uint32_t baud, speed_t& speed) {
  for (const BaudEntry& e : kBaudRates) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

// "/dev/ttyUSB10" sorts after "/dev/ttyUSB9": by the name's length first, then by name.
bool NumericOrder(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// A FIFO can take the place of a port: it has no line settings, so HasLineSettings and Configure
// accept it by this test.
bool IsFifo(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

bool IsSupportedBaudRate(uint32_t baud) {
  speed_t speed;
  return SpeedFor(baud, speed);
}

std::vector<std::string> ListSerialDevices() {
  std::vector<std::string> devices;
  // The order of the patterns and the sorting within each decide the port numbers in
  // SerialDevicePath; a pattern without matches adds nothing.
  for (const char* pattern : {"/dev/ttyACM*", "/dev/ttyUSB*", "/dev/rfcomm*", "/dev/ttyS*"}) {
    glob_t g{};
    if (glob(pattern, 0, nullptr, &g) == 0) {
      std::vector<std::string> group(g.gl_pathv, g.gl_pathv + g.gl_pathc);
      std::sort(group.begin(), group.end(), NumericOrder);
      devices.insert(devices.end(), group.begin(), group.end());
    }
    globfree(&g);
  }
  return devices;
}

// A non-empty environment variable wins, also for port 0. Otherwise ports count from 1 through the
// list: with ttyACM0, ttyUSB0 and ttyUSB1 present, port 2 is /dev/ttyUSB0.
std::string SerialDevicePath(uint32_t port) {
  std::string name = "NIVALO_COM" + std::to_string(port);
  if (const char* env = std::getenv(name.c_str()); env && *env) return env;
  if (port == 0) return {};
  std::vector<std::string> devices = ListSerialDevices();
  return port <= devices.size() ? devices[port - 1] : std::string();
}

SerialDevice::SerialDevice() = default;

SerialDevice::~SerialDevice() { Close(); }

bool SerialDevice::Open(uint32_t port) {
  Close();
  std::string path = SerialDevicePath(port);
  if (path.empty()) return false;
  // Non-blocking: opening must not wait for carrier, and reads return what is there.
  // A FIFO opened for reading and writing never sees end-of-file when its writer goes away.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (isatty(fd)) ioctl(fd, TIOCEXCL);  // no sharing, as the device's ports are opened
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  // Stored only once both opens have succeeded, so fd_ >= 0 means that the pipe ends are valid
  // too; Close relies on this.
  fd_ = fd;
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  path_ = path;
  return true;
}

void SerialDevice::Close() {
  if (fd_ >= 0) {
    // The exclusive mark belongs to the terminal, not to this descriptor, so it is taken off
    // before closing.
    if (isatty(fd_)) ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
  }
  fd_ = wakeRead_ = wakeWrite_ = -1;
  path_.clear();
}

bool SerialDevice::HasLineSettings() const {
  if (fd_ < 0) return false;
  struct termios tio;
  return tcgetattr(fd_, &tio) == 0 || IsFifo(fd_);
}

bool SerialDevice::Configure(uint32_t baud) {
  if (fd_ < 0) return false;
  speed_t speed;
  if (!SpeedFor(baud, speed)) return false;
  struct termios tio;
  // Reached only with a listed speed, so a FIFO too refuses an unlisted one.
  if (tcgetattr(fd_, &tio) != 0) return IsFifo(fd_);
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both zero a read returns at once with whatever has arrived, possibly nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  // Some receivers are powered from these lines; pseudo-terminals have none (ignored).
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIS, &lines);
  return true;
}

size_t SerialDevice::BytesWaiting() const {
  if (fd_ < 0) return 0;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return size_t(n);
}

long SerialDevice::Read(void* dst, size_t size) {
  if (fd_ < 0) return -1;
  if (size == 0) return 0;
  ssize_t n = ::read(fd_, dst, size);
  // Nothing there yet counts as 0 bytes; -1 is left for a closed port or a real error.
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  return long(n);
}

SerialDevice::WaitResult SerialDevice::WaitForEvent(uint32_t timeoutMs, bool watchData) {
  if (fd_ < 0) return WaitResult::Failed;
  struct pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd_, POLLIN, 0}};
  // poll takes a signed int, and -1 means no limit: 0xFFFFFFFF waits for ever, 5000 waits five
  // seconds.
  int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : int(timeoutMs);
  int r = poll(fds, watchData ? 2 : 1, timeout);
  // A signal can thus end the wait as TimedOut before the time is up.
  if (r < 0) return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
  if (r == 0) return WaitResult::TimedOut;
  // Tested first, so a cancellation wins over data that arrived with it. Without watchData the
  // second entry is not polled and its revents stay 0.
  if (fds[0].revents) return WaitResult::Cancelled;
  // Tested before hang-up, so bytes still waiting on a closed line are reported first.
  if (fds[1].revents & POLLIN) return WaitResult::Data;
  return WaitResult::Failed;  // hang-up or error on the line
}

void SerialDevice::CancelWait() {
  if (wakeWrite_ < 0) return;
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &b, 1);  // a full pipe is already readable
}

void SerialDevice::RearmWait() {
  if (wakeRead_ < 0) return;
  char buf[64];
  // The pipe is non-blocking, so the loop ends once it is empty, however many cancellations had
  // piled up.
  while (::read(wakeRead_, buf, sizeof buf) > 0) {
  }
}

}  // namespace platform
