// The user's own files (the settings, the favourites, the peers, the waypoints): what the read
// of each found, and the one rule by which each is written at exit.
//
// A file is written only when the user changed what was read of it, and never when it was
// refused (it could not be read whole, is of another kind or in another datum): the user's file
// is not replaced by the part of it that was understood. Before it is written it is compared
// with what was read; when another program changed it meanwhile, it is read again and the
// user's own changes are applied to it as it is now, so the other program's work stays too.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace nivalo {

enum class FileReadState {
  kAbsent,   // no file: nothing to keep
  kEmpty,    // a file with nothing in it: nothing to keep either
  kRead,     // read whole
  kRefused,  // there, but not to be written over; `reason` says why
};

struct FileRead {
  FileReadState state = FileReadState::kAbsent;
  std::string reason;          // for the log, after the file's name
  platform::FileStamp stamp;   // of the file as it was read; empty when there was none
  // Of the bytes read: a rewrite that leaves the stamp as it was still changes them.
  uint64_t digest = platform::kEmptyDigest;
  std::u16string path;         // the file read; empty before the first read

  bool Refused() const { return state == FileReadState::kRefused; }
};

// What the rule says for a save to `path`: a file other than the one read is new to the list
// and simply written.
enum class SaveStep { kNothing, kWrite, kMerge, kKeep };
SaveStep SaveStepFor(std::u16string_view path, const FileRead& read, bool changed);
// After a save wrote `path`: the file now holds what is held.
FileRead WrittenFile(std::u16string_view path);

// Whether the file at `path` is still the one `read` describes: its stamp, and where the stamp
// is the same, its bytes.
bool StillAsRead(std::u16string_view path, const FileRead& read);

// How long the saves of one exit wait, all together, for programs that hold the files' locks.
constexpr int kUserFileLockWaitMs = 3000;

// The wait for other programs' locks that several saves share: the first that meets a held
// lock waits, the rest only try what is left of it.
class LockWait {
 public:
  explicit LockWait(int ms = kUserFileLockWaitMs);
  int RemainingMs() const;

 private:
  uint32_t start_;
  int ms_;
};

// Locks `path` for a save within what is left of `wait`; a lock that stayed held by another
// program is named in the log and on standard error: the save goes on without it.
bool LockForSave(platform::FileLock& lock, std::u16string_view path, const LockWait& wait);

// The tries of a merge into a file that another program keeps changing (each try overtaken by
// its next write): after so many, or so long, the last is written whatever that program does.
class MergeTries {
 public:
  static constexpr int kMost = 64;
  static constexpr uint32_t kMostMs = 2000;
  MergeTries();
  // Whether the try about to be made is the last.
  bool NextIsLast();

 private:
  uint32_t start_;
  int tries_ = 0;
};

// How a write went. kMoved: not written because another program changed the file after it
// was read; it is to be read again and the user's changes merged into it.
enum class WriteOutcome { kWritten, kFailed, kMoved };

// What a merge did: the file as it was read again, and what of the user's was put into it.
struct FileMerge {
  FileRead now;
  std::string merged;  // for the log: "1 added, 2 renamed"
  WriteOutcome outcome = WriteOutcome::kFailed;
};

// Saves one of the user's files by the rule above. `write` writes what is held as it stands;
// `merge` reads the file as it is now, applies the user's changes to it and writes the result,
// only while the file stays as it read it unless `lastTry`. A write or merge that another
// program overtook is merged again, a few times at most. While it writes, the file is locked
// (platform::FileLock) so that a program taking the same lock waits. True when the file holds
// the user's changes (or none were to be written); false when it was refused, read again and
// refused, or could not be written (then named in the log and on standard error). `read` then
// describes the file as written.
bool SaveUserFile(std::u16string_view path, FileRead& read, bool changed,
                  const std::function<WriteOutcome()>& write,
                  const std::function<FileMerge(bool lastTry)>& merge,
                  const LockWait& wait = LockWait());

// How long a save waits, after it replaced a locked file, for the programs that hold the old
// file open to append to it.
constexpr int kAppendersWaitMs = 1000;

// Appends what another program appended to a replaced file to the file `path` holds now, under
// its lock (within what is left of `wait`), and says so in the log.
void PassOnAppends(std::u16string_view path, const std::vector<uint8_t>& appended,
                   const LockWait& wait);

// Names a file of the user's that could not be written, with the system's reason, in the log
// and on standard error.
void LogNotWritten(std::u16string_view path);

// The line of the log, at start-up and again at exit, for a file that is not written at exit;
// nothing for one that may be.
void LogNotWrittenAtExit(std::u16string_view path, const FileRead& read);

// Counts for the merge line: "2 added" for each nonzero count, joined by ", ".
std::string MergeCounts(std::initializer_list<std::pair<size_t, const char*>> counts);

}  // namespace nivalo
