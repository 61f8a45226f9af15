/*
 * Writes track text straight to a file descriptor and leaves syncing to a background thread.
 * Create registers the descriptor in files_ and starts the thread if none runs; Append writes,
 * then marks the entry dirty; Close marks it closing, which passes ownership of the descriptor to
 * the thread. The mutex guards the list and the stop flag, while fd_ belongs to the calling
 * thread.
 */
#include "plugins/trailkeep/track_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace trailkeep {

TrackWriter::TrackWriter() : TrackWriter([](int fd) { ::fdatasync(fd); }, kSyncPeriod) {}

TrackWriter::TrackWriter(SyncFn sync, std::chrono::milliseconds period)
    : sync_(std::move(sync)), period_(period) {}

TrackWriter::~TrackWriter() { Stop(); }

TrackWriter::Created TrackWriter::Create(const std::string& path, std::string_view header) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Created::kNameTaken : Created::kFailed;
  fd_ = fd;
  const size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back({fd, std::move(folder), false, false});
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread: lines still reach the file at once, and the system writes them out.
    }
  }
  Append(header);
  return Created::kYes;
}

void TrackWriter::Append(std::string_view text) {
  if (fd_ < 0) return;
  // A write may take only part of the text or be interrupted by a signal; the loop carries on with
  // the rest.
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(size_t(n));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  MarkLocked(fd_, false);
}

void TrackWriter::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the hand-over, so a later Append cannot use a descriptor the thread is about to
  // close.
  fd_ = -1;
  if (!thread_.joinable()) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
    ::close(fd);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  MarkLocked(fd, true);
}

void TrackWriter::Stop() {
  Close();
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Lets a later Create start a fresh thread that does not end at once.
  stopping_ = false;
}

void TrackWriter::MarkLocked(int fd, bool closing) {
  for (File& file : files_) {
    if (file.fd != fd) continue;
    file.dirty = true;
    // Once set, closing stays set.
    file.closing = file.closing || closing;
    wake_.notify_all();
    return;
  }
}

bool TrackWriter::HasWorkLocked() const {
  return std::any_of(files_.begin(), files_.end(),
                     [](const File& f) { return f.dirty || f.closing; });
}

void TrackWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || HasWorkLocked(); });
    // Lines keep coming for a while: one sync takes them all.
    if (!stopping_) wake_.wait_for(lock, period_, [this] { return stopping_; });
    std::vector<File> work;
    for (File& file : files_) {
      if (!file.dirty && !file.closing) continue;
      work.push_back(file);
      file.dirty = false;
      // The copy in work still has the folder, so it is synced this once.
      file.folder.clear();
    }
    // Closing entries leave the list before their descriptors are closed: the system may reuse the
    // number for the next file, and MarkLocked would then find the old entry.
    files_.erase(std::remove_if(files_.begin(), files_.end(), [](const File& f) { return f.closing; }),
                 files_.end());
    // Read before unlocking: a stop that arrives during the syncs gets another round, which picks
    // up the final close.
    const bool last = stopping_;
    // Syncing happens unlocked, so Append and Close do not wait for the disk.
    lock.unlock();
    for (const File& file : work) {
      sync_(file.fd);
      if (!file.folder.empty()) {
        const int folder = ::open(file.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
          sync_(folder);
          ::close(folder);
        }
      }
      if (file.closing) ::close(file.fd);
    }
    lock.lock();
    if (last && !HasWorkLocked()) return;
  }
}

}  // namespace trailkeep
