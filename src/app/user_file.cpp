/*
 * Decides whether a user's file is written, merged or left alone, and carries the save through.
 * What was last read of the file, its stamp and digest, is compared with the file on disk: if they
 * agree the held data is written, otherwise the changes are merged into the newer file. A save
 * takes the file lock if it can, but goes on without it after a shared time limit. A successful
 * save refreshes the caller's record, which the next save compares against.
 */
#include "app/user_file.h"

#include <cstdio>

#include "app/format.h"
#include "app/tracer.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace nivalo {

// The path comes first, since the record says nothing about another file. Refusal is tested before
// `changed`, so a refused file gives kKeep, and SaveUserFile returns false, even with nothing to
// save.
SaveStep SaveStepFor(std::u16string_view path, const FileRead& read, bool changed) {
  if (path != read.path) return changed ? SaveStep::kWrite : SaveStep::kNothing;
  if (read.Refused()) return SaveStep::kKeep;
  if (!changed) return SaveStep::kNothing;
  return StillAsRead(path, read) ? SaveStep::kWrite : SaveStep::kMerge;
}

bool StillAsRead(std::u16string_view path, const FileRead& read) {
  // A differing stamp decides without reading the file's bytes.
  if (!(platform::StampOf(path) == read.stamp)) return false;
  uint64_t digest = 0;
  // Absent then and absent now counts as unchanged. A digest that cannot be taken counts as
  // changed, which leads to a merge and not to an overwrite.
  return !read.stamp.exists ||
         (platform::DigestOfFile(platform::NativePath(path), &digest) && digest == read.digest);
}

FileRead WrittenFile(std::u16string_view path) {
  FileRead read{FileReadState::kRead, {}, platform::StampOf(path), platform::kEmptyDigest,
                std::u16string(path)};
  // Without a digest the record cannot vouch for the file. The emptied stamp no longer matches the
  // existing file, so the next changed save merges.
  if (!platform::DigestOfFile(platform::NativePath(path), &read.digest)) read.stamp = {};
  return read;
}

LockWait::LockWait(int ms) : start_(platform::TickCount()), ms_(ms) {}

int LockWait::RemainingMs() const {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms, which leaves 2488 of 3000.
  const uint32_t spent = platform::TickCount() - start_;
  return spent >= uint32_t(ms_) ? 0 : ms_ - int(spent);
}

bool LockForSave(platform::FileLock& lock, std::u16string_view path, const LockWait& wait) {
  if (lock.Lock(path, wait.RemainingMs())) return true;
  // Only a timeout is reported; a lock that fails in another way returns false without a line.
  if (lock.TimedOut()) {
    const std::string line = platform::Utf16ToUtf8(path) +
                             " stayed locked by another program: this run's changes to it are "
                             "written without the lock\n";
    TracerWrite(1, line.c_str());
    std::fputs(line.c_str(), stderr);
  }
  return false;
}

MergeTries::MergeTries() : start_(platform::TickCount()) {}

bool MergeTries::NextIsLast() {
  ++tries_;
  // The try is counted before the test, so the 64th call returns true, or an earlier one made 2000
  // ms or more after construction. This bounds the merge loop in SaveUserFile.
  return tries_ >= kMost || platform::TickCount() - start_ >= kMostMs;
}

bool SaveUserFile(std::u16string_view path, FileRead& read, bool changed,
                  const std::function<WriteOutcome()>& write,
                  const std::function<FileMerge(bool lastTry)>& merge, const LockWait& wait) {
  SaveStep step = SaveStepFor(path, read, changed);
  if (step == SaveStep::kKeep) return false;
  if (step == SaveStep::kNothing) return true;
  platform::FileLock lock;
  // Another program may have written during the wait, turning kWrite into kMerge. `read` and
  // `changed` are the same as before, so the answer cannot become kKeep or kNothing here.
  if (LockForSave(lock, path, wait)) step = SaveStepFor(path, read, changed);  // as it is now
  WriteOutcome outcome = WriteOutcome::kFailed;
  if (step == SaveStep::kWrite) outcome = write();
  // A write that finds itself overtaken falls through to the merge, just like a change seen
  // beforehand.
  if (step == SaveStep::kMerge || outcome == WriteOutcome::kMoved) {
    const std::string name = platform::Utf16ToUtf8(path);
    FileMerge m;
    MergeTries tries;
    for (bool last = false; !last;) {
      last = tries.NextIsLast();
      // A program that takes no lock may have put a new file in place: the lock goes with the
      // name to the file it holds now.
      if (lock.Held() && !lock.HoldsFileOf(path)) LockForSave(lock, path, wait);
      m = merge(last);
      // Only kMoved earns another try. If even the last try returns it, the loop ends and the save
      // is reported as not written.
      if (m.now.Refused() || m.outcome != WriteOutcome::kMoved) break;
    }
    if (m.now.Refused()) {
      TracerPrintf(1, "%s was changed by another program and cannot be read now (%s): it is "
                      "kept as it is, this run's changes are not written\n",
                   name.c_str(), m.now.reason.c_str());
      // Handing the refusal to the caller makes its later saves of this path stop at kKeep.
      read = m.now;
      return false;
    }
    outcome = m.outcome;
    TracerPrintf(1, "%s was changed by another program while this one ran: %s merged into it "
                    "as it is now%s\n",
                 name.c_str(), m.merged.empty() ? "nothing" : m.merged.c_str(),
                 outcome == WriteOutcome::kWritten ? "" : ", but it could not be written");
  }
  if (outcome != WriteOutcome::kWritten) {
    LogNotWritten(path);
    return false;
  }
  // Recorded before the appends are passed on: those bytes then count as a change by another
  // program, and a later changed save merges instead of overwriting them.
  read = WrittenFile(path);
  // The write renamed a new file over the one locked: what a program that waited for the lock
  // to append to the old file appended to it once the lock went would be lost with it.
  if (lock.Held() && !lock.HoldsFileOf(path))
    PassOnAppends(path, lock.UnlockReplaced(kAppendersWaitMs), wait);
  return true;
}

void PassOnAppends(std::u16string_view path, const std::vector<uint8_t>& appended,
                   const LockWait& wait) {
  if (appended.empty()) return;
  platform::FileLock lock;
  // The result is ignored on purpose: with no lock the bytes are still appended, since dropping
  // them would lose the other program's work.
  LockForSave(lock, path, wait);
  const std::string name = platform::Utf16ToUtf8(path);
  if (!platform::AppendToFile(path, appended.data(), appended.size())) {
    const std::string reason = platform::LastWriteError();
    const std::string line = name + ": what another program appended to it while this one "
                             "wrote it could not be appended to it as it is now (" + reason +
                             ")\n";
    TracerWrite(1, line.c_str());
    std::fputs(line.c_str(), stderr);
    return;
  }
  TracerPrintf(1, "%s: what another program appended to it while this one wrote it (%zu bytes) "
                  "is appended to it as it is now\n",
               name.c_str(), appended.size());
}

void LogNotWritten(std::u16string_view path) {
  const std::string reason = platform::LastWriteError();
  const std::string line = platform::Utf16ToUtf8(path) + " could not be written" +
                           (reason.empty() ? "" : " (" + reason + ")") +
                           ": this run's changes to it are not saved\n";
  TracerWrite(1, line.c_str());
  std::fputs(line.c_str(), stderr);
}

void LogNotWrittenAtExit(std::u16string_view path, const FileRead& read) {
  if (!read.Refused()) return;
  TracerPrintf(1, "%s is kept as it is (%s): it is not written at exit\n",
               platform::Utf16ToUtf8(path).c_str(), read.reason.c_str());
}

std::string MergeCounts(std::initializer_list<std::pair<size_t, const char*>> counts) {
  std::string out;
  for (const auto& [count, what] : counts) {
    // Counts of 2 added, 0 renamed and 1 removed give "2 added, 1 removed". All zeros give an
    // empty text, which SaveUserFile logs as "nothing" when it comes back as the merge's summary.
    if (count == 0) continue;
    if (!out.empty()) out += ", ";
    out += FormatNarrow("%zu %s", count, what);
  }
  return out;
}

}  // namespace nivalo
