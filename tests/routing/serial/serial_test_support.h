// A pseudo-terminal standing in for the GPS receiver: the port under test opens its slave
// side as "COM<n>:" through NIVALO_COM<n>; the test writes the receiver's bytes to the
// master side.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace nivalo {

namespace serial_test {

// Sets NIVALO_COM<port> for the lifetime of the object.
class ComMapping {
 public:
  ComMapping(uint32_t port, const std::string& path) : name_("NIVALO_COM" + std::to_string(port)) {
    setenv(name_.c_str(), path.c_str(), 1);
  }
  ~ComMapping() { unsetenv(name_.c_str()); }

 private:
  std::string name_;
};

class FakeReceiver {
 public:
  explicit FakeReceiver(uint32_t port) {
    struct termios raw;
    cfmakeraw(&raw);
    char name[256];
    EXPECT_EQ(openpty(&master_, &slave_, name, &raw, nullptr), 0);
    // Nobody listening drops the bytes, as on a real line, instead of blocking the sender.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
    mapping_ = std::make_unique<ComMapping>(port, path_);
  }
  ~FakeReceiver() {
    ::close(master_);
    ::close(slave_);
  }
  const std::string& path() const { return path_; }

  // Writes what the line takes now; returns the count.
  size_t Offer(const std::string& bytes) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    return n > 0 ? size_t(n) : 0;
  }
  // Writes all of it, waiting while the line is full.
  void Send(const std::string& bytes) {
    size_t done = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done < bytes.size() && std::chrono::steady_clock::now() < end) {
      done += Offer(bytes.substr(done));
      if (done < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(done, bytes.size()) << "the pseudo-terminal took no more bytes";
  }

  // The line settings the port under test gave the slave side.
  struct termios Settings() const {
    struct termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so the line stays up between the port's opens
  std::string path_;
  std::unique_ptr<ComMapping> mapping_;
};

// Polls `done` until it holds or the generous limit passes (only a hang fails a test).
template <typename F>
bool Eventually(F done, int limitMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace serial_test

}  // namespace nivalo
