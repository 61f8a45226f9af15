// lastroute.idx, the route start-up restores, has this one owner. The route jobs hand it the
// bytes of every route worth keeping, the delete-route command and the arrival delete it, and
// the restore reads it. The writes run on a thread of the owner's, so neither a frame nor a
// route command waits for the disk:
//   - the newest bytes replace any not written yet;
//   - a delete wins over a write already on its way: the file is removed at once, and again
//     once that write has put it in place;
//   - a delete also undoes the write of a job that was under way when it came: each job takes
//     a ticket when it is launched, and its write is dropped when a delete came after it;
//     a later job's route is written as usual.
//
//   any thread: Ticket() ... Write(bytes, ticket) ... Delete() ... Read(&bytes)
//               (none of them waits for the disk)
//   tests, exit: Flush() waits until what was handed over is on the disk
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nivalo {

class LastRouteFile {
 public:
  explicit LastRouteFile(std::u16string path) : path_(std::move(path)) {}
  // Writes what is still pending, then ends the writer.
  ~LastRouteFile();
  LastRouteFile(const LastRouteFile&) = delete;
  LastRouteFile& operator=(const LastRouteFile&) = delete;

  uint64_t Ticket();
  void Write(std::vector<uint8_t> bytes, uint64_t ticket);
  void Delete();
  // What the file holds once the writes handed over are done: false when there is no file.
  bool Read(std::vector<uint8_t>* bytes) const;
  void Flush();
  const std::u16string& path() const { return path_; }

 private:
  void RunWriter();

  const std::u16string path_;
  mutable std::mutex lock_;  // guards everything below
  std::condition_variable changed_;
  // Tickets and deletes, numbered in the order they were asked for.
  uint64_t requests_ = 0;
  uint64_t lastDelete_ = 0;
  std::optional<std::vector<uint8_t>> pending_;
  uint64_t pendingRequest_ = 0;
  bool writing_ = false;
  // What the file will hold (the newest bytes, or no file after a delete); unknown until the
  // first request: the file as the last run left it.
  std::optional<std::optional<std::vector<uint8_t>>> newest_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace nivalo
