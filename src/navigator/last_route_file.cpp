#include "navigator/last_route_file.h"

#include <utility>

#include "platform/files.h"

namespace nivalo {

LastRouteFile::~LastRouteFile() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

uint64_t LastRouteFile::Ticket() {
  std::lock_guard<std::mutex> hold(lock_);
  return ++requests_;
}

void LastRouteFile::Write(std::vector<uint8_t> bytes, uint64_t ticket) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (lastDelete_ > ticket) return;
    newest_.emplace(bytes);
    pending_ = std::move(bytes);
    pendingRequest_ = ticket;
    // Started with the first write: a run that saves no route has no writer.
    if (!writer_.joinable()) writer_ = std::thread([this] { RunWriter(); });
  }
  changed_.notify_all();
}

void LastRouteFile::Delete() {
  std::lock_guard<std::mutex> hold(lock_);
  lastDelete_ = ++requests_;
  pending_.reset();
  newest_.emplace(std::nullopt);
  // Removing a name waits for no sync; the writer removes it again if its write was on its way.
  platform::RemoveFile(path_);
}

bool LastRouteFile::Read(std::vector<uint8_t>* bytes) const {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (newest_) {
      if (!*newest_) return false;
      *bytes = **newest_;
      return true;
    }
  }
  return platform::ReadWholeFile(path_, *bytes, platform::bound::kRoute);
}

void LastRouteFile::Flush() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !pending_ && !writing_; });
}

void LastRouteFile::RunWriter() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    const std::vector<uint8_t> bytes = std::move(*pending_);
    const uint64_t request = pendingRequest_;
    pending_.reset();
    writing_ = true;
    hold.unlock();
    platform::WriteFileAtomically(path_, bytes.data(), bytes.size());
    hold.lock();
    writing_ = false;
    // A delete asked for while the file was being written: the delete's own removal may have
    // come before the rename.
    if (lastDelete_ > request) platform::RemoveFile(path_);
    changed_.notify_all();
  }
}

}  // namespace nivalo
