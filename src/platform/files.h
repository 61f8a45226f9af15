// Files, folders and paths. Code above this layer uses the device's path form (backslashes,
// UTF-16); these functions turn it into native paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_bounds.h"

struct stat;

namespace platform {

// A path is absolute when it starts with '\' or '/'.
bool IsAbsolutePath(std::u16string_view path);

// Backslashes become '/', UTF-16 becomes UTF-8, and each component that does not exist with
// its exact case is matched ignoring case (the exact name is kept when nothing matches, so new
// files are created as named).
std::string NativePath(std::u16string_view path);
// Native path back to the device form (slashes become backslashes).
std::u16string DevicePath(std::string_view nativePath);

// The folder of the running executable in device form, ending in a backslash.
std::u16string ModuleFolder();

// Which file a path named when it was looked at, and as what: another program that writes it
// in place, or puts another file in its place by a rename, changes at least one of these.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  // The inode's change time: a copy that keeps the old modification time still moves it.
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(std::u16string_view path);
FileStamp StampOf(FILE* file);

// A digest of a file's bytes, kept with what was read of it: where the stamp cannot tell a
// rewrite (a card's file system keeps times in 2-second steps; the same size), the bytes do.
// Fed piece by piece, it gives what one call over the whole would.
constexpr uint64_t kEmptyDigest = 14695981039346656037ull;
uint64_t DigestOf(const void* data, size_t size, uint64_t digest = kEmptyDigest);
// The digest of what the file at `path` (native) holds now; false when it cannot be read.
bool DigestOfFile(const std::string& nativePath, uint64_t* digest);

// Opens a file to read it, in a way that cannot block: a named pipe, a device or a folder put
// where a file is expected is refused (named in the log) and -1 returned, errno EINVAL. Every
// file the program reads goes through this. The descriptor is close-on-exec and blocking.
int OpenForReading(const std::string& nativePath);
int OpenForReading(std::u16string_view path);
// As above, and a file larger than its kind's `bound` is refused too: named in the log with its
// size and the bound, -1 returned, errno EFBIG.
int OpenForReading(const std::string& nativePath, const FileBound& bound);
int OpenForReading(std::u16string_view path, const FileBound& bound);

// To write; a mode that only reads ("r", "rb") opens through OpenForReading, with no bound.
FILE* OpenFile(std::u16string_view path, const char* mode);
// Opens a file of a kind to read it, as OpenForReading with `bound` does; what is read ends at
// the bound even when the file grows meanwhile (the rest is named once in the log). `stamp`,
// when given, is that of the file opened.
FILE* OpenFile(std::u16string_view path, const FileBound& bound, FileStamp* stamp = nullptr);
// The file's bytes, opened as OpenForReading with `bound` does; false (errno EFBIG) also when
// it grew past the bound while read, which is named in the log. `stamp`, when given, is that of
// the file the bytes came from.
bool ReadWholeFile(std::u16string_view path, std::vector<uint8_t>& out, const FileBound& bound,
                   FileStamp* stamp = nullptr);
bool FileExists(std::u16string_view path);
bool IsDirectory(std::u16string_view path);
int64_t FileSize(std::u16string_view path);  // -1 when missing
bool RemoveFile(std::u16string_view path);
bool RenameFile(std::u16string_view from, std::u16string_view to);
bool MakeDirectory(std::u16string_view path);

struct DirEntry {
  std::u16string name;
  bool isDirectory = false;
  uint64_t size = 0;
};

// Entries of the folder of `pattern` whose names match its last component ('*', '?', ignoring
// case; "*.*" matches every name). Sorted by name ignoring case; "." entries are skipped.
std::vector<DirEntry> FindFiles(std::u16string_view pattern);

// Reads what `fd` holds from its start, up to its end at the time of reading; false on a read
// error, or with errno EFBIG when it holds more than `bound`. `fd` is left where it was.
bool ReadWholeDescriptor(int fd, std::vector<uint8_t>& out, const FileBound& bound);

// The low-level calls of the atomic writer, replaceable so tests can fail the k-th one.
class FileSystemOps {
 public:
  virtual ~FileSystemOps() = default;
  virtual int Open(const std::string& path) = 0;  // create a new file for writing; -1 on failure
  virtual bool Write(int fd, const void* data, size_t size) = 0;
  virtual bool Sync(int fd) = 0;
  virtual bool Close(int fd) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
  virtual bool SyncFolder(const std::string& folder);  // fsync of the folder itself
  // What the file system keeps of a file, as every stamp reports it (StampOf, the writer's
  // look before its rename); a test's file system may keep less, as a card's does.
  virtual FileStamp Stamp(const struct ::stat& st);
};
FileSystemOps& CurrentFileSystemOps();
void SetFileSystemOpsForTesting(FileSystemOps* ops);  // nullptr restores the real one

// Writes a file under a temporary name of its own beside the target and renames it over the
// target on Commit, so an interrupted write leaves either the old or the new content, whatever
// other writers of the same file do meanwhile. Commit syncs the file and then its folder, and
// removes the temporaries that writers killed mid-write left of the same file. Destroying an
// uncommitted writer removes its temporary file. A path that is a symbolic link is written
// through it: the file it names is replaced, in its own folder, and the link stays.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(std::u16string_view path);
  bool Write(const void* data, size_t size);
  // Commit replaces the target only while its stamp is still `stamp` and its bytes still give
  // `digest` (looked at just before the rename); otherwise it fails with Moved() set and the
  // target as another program left it.
  void RequireUnchanged(const FileStamp& stamp, uint64_t digest);
  bool Commit();
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return failed_; }
  bool Moved() const { return moved_; }

 private:
  static constexpr size_t kBufferBytes = 65536;
  bool Flush();
  std::string target_;
  std::string temp_;
  std::vector<uint8_t> buffer_;
  int fd_ = -1;
  bool failed_ = false;
  bool moved_ = false;
  bool guarded_ = false;
  FileStamp unchanged_;
  uint64_t unchangedDigest_ = kEmptyDigest;
};

// Why the last write of this thread that failed did so ("Read-only file system"); empty when
// none failed.
std::string LastWriteError();

// An advisory lock (flock) on an existing file, held while the program merges its changes into
// it, so a program that takes the same lock waits. A program waiting for it should look again
// whether the path still names the file it locked: the merge renames a new file over it. Lock
// does so itself: having waited, it holds the lock on the file the path names.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits at most `waitMs` for a lock held by another; false when there is no regular file at
  // `path` or the lock stayed held (then TimedOut).
  bool Lock(std::u16string_view path, int waitMs);
  void Unlock();
  // For a lock on a file that a rename has just replaced: a program that opened the old file
  // to append to it and waits for the lock appends to it once the lock goes, and the file the
  // name holds never gets it. Lets the lock go, waits at most `waitMs` until no other program
  // holds the old file open for writing, and returns what was appended to it meanwhile, for
  // the caller to put where it was meant to go.
  std::vector<uint8_t> UnlockReplaced(int waitMs);
  // Whether the lock is on the file `path` names now.
  bool HoldsFileOf(std::u16string_view path) const;
  bool Held() const { return fd_ >= 0; }
  bool TimedOut() const { return timedOut_; }

 private:
  int fd_ = -1;
  bool timedOut_ = false;
};

bool WriteFileAtomically(std::u16string_view path, const void* data, size_t size);

// Appends to the regular file at `path` (a link followed) and syncs it; false when it could not.
bool AppendToFile(std::u16string_view path, const void* data, size_t size);

// Removes what writers killed before their rename left of the file at `path` (device form, a
// link followed to the file it names): its temporaries whose process is gone and which nobody
// holds. Those of a live writer stay.
void RemoveStaleTemporaries(std::u16string_view path);

}  // namespace platform
