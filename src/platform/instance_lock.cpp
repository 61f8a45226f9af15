#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace platform {

namespace {
volatile std::sig_atomic_t frontRequested = 0;
void OnFrontRequest(int) { frontRequested = 1; }
}  // namespace

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) {
    // The file stays: removing it would race with a start that has just opened it.
    if (ftruncate(fd_, 0) != 0) {
    }
    close(fd_);
  }
}

InstanceLock::Result InstanceLock::Acquire(std::u16string_view path, long& holder) {
  holder = 0;
  path_ = NativePath(path);
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Result::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n > 0) holder = std::strtol(text, nullptr, 10);
    if (holder < 0) holder = 0;
    close(fd);
    return Result::HeldByOther;
  }
  char text[32];
  int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
    // The lock holds without the pid; a second start then only cannot call us to the front.
  }
  fd_ = fd;
  return Result::Acquired;
}

bool InstanceLock::AskToFront(long holder) {
  if (holder <= 1 || holder == static_cast<long>(getpid())) return false;
  return kill(static_cast<pid_t>(holder), SIGUSR1) == 0;
}

bool InstanceLock::TakeFrontRequest() {
  if (!frontRequested) return false;
  frontRequested = 0;
  return true;
}

void InstanceLock::ListenForFrontRequests() {
  struct sigaction action = {};
  action.sa_handler = OnFrontRequest;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace platform
