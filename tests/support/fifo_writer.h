// A writer that comes to a named pipe whenever a reader waits on it, and leaves at once: a
// reader blocked in open() of the pipe gets it and reads its end, so a test of a reader that
// should never have waited fails instead of hanging.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace nivalo::testing_support {

class FifoWriter {
 public:
  explicit FifoWriter(std::string path) : path_(std::move(path)) {
    ::mkfifo(path_.c_str(), 0644);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        // Without a reader the open fails (ENXIO) at once.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~FifoWriter() {
    stop_.store(true);
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace nivalo::testing_support
