// A track file that keeps every line it is given. Each line goes to the file with one write and
// no buffer of ours in between, so a program killed after the call still has the line; a thread
// of the writer's own hands the file to the storage every few seconds, so no caller ever waits
// for the disk. Used from one thread (the host's main thread); the syncing thread only syncs and
// closes descriptors it was handed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trailkeep {

class TrackWriter {
 public:
  // Takes what was written to a descriptor to the storage: fdatasync in the plug-in, a fake in
  // tests. Runs on the syncing thread only, for track files and for the folder of a new one.
  using SyncFn = std::function<void(int fd)>;
  static constexpr std::chrono::milliseconds kSyncPeriod{3000};

  TrackWriter();
  TrackWriter(SyncFn sync, std::chrono::milliseconds period);
  ~TrackWriter();
  TrackWriter(const TrackWriter&) = delete;
  TrackWriter& operator=(const TrackWriter&) = delete;

  enum class Created { kYes, kNameTaken, kFailed };
  // Makes a new file at `path` (never one that exists) and writes `header` to it.
  Created Create(const std::string& path, std::string_view header);
  bool IsOpen() const { return fd_ >= 0; }
  // One write of the whole text; write errors are not examined.
  void Append(std::string_view text);
  // Hands the file to the syncing thread, which syncs what it has not synced yet and closes it.
  void Close();
  // Closes the file and ends the syncing thread after its last syncs: the one call that waits for
  // the storage, for the host's de-initialisation.
  void Stop();

 private:
  struct File {
    int fd;
    std::string folder;  // synced once with the file's first sync, so that its name lasts too
    bool dirty;
    bool closing;
  };
  void MarkLocked(int fd, bool closing);
  bool HasWorkLocked() const;
  void Run();

  const SyncFn sync_;
  const std::chrono::milliseconds period_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<File> files_;  // guarded by mutex_: the open file and closed ones not yet synced
  bool stopping_ = false;    // guarded by mutex_
  std::thread thread_;
};

}  // namespace trailkeep
