#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/message_box.h"
#include "platform/text.h"

namespace platform {

bool IsAbsolutePath(std::u16string_view path) {
  return !path.empty() && (path[0] == u'\\' || path[0] == u'/');
}

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Finds an entry of `dir` equal to `name` ignoring case.
bool FindNoCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  std::u16string wanted = Utf8ToUtf16(name);
  std::vector<std::string> hits;
  while (dirent* e = ::readdir(d)) {
    if (EqualsNoCase(Utf8ToUtf16(e->d_name), wanted)) hits.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (hits.empty()) return false;
  std::sort(hits.begin(), hits.end());  // deterministic when several differ only in case
  found = hits.front();
  return true;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  std::string raw = Utf16ToUtf8(path);
  std::replace(raw.begin(), raw.end(), '\\', '/');
  if (raw.empty()) return raw;
  std::string out;
  size_t pos = 0;
  if (raw[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool resolving = true;
  while (pos <= raw.size()) {
    size_t slash = raw.find('/', pos);
    if (slash == std::string::npos) slash = raw.size();
    std::string comp = raw.substr(pos, slash - pos);
    if (!comp.empty()) {
      std::string base = out;
      std::string candidate = base + comp;
      if (resolving && comp != "." && comp != ".." && !Exists(candidate)) {
        std::string found;
        // GCC 12 takes the inlined vector of names in FindNoCase for a delete of `found`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
        if (FindNoCase(base, comp, found)) candidate = base + found;
        else resolving = false;  // nothing below a missing folder can exist
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      }
      out = candidate;
      if (slash < raw.size()) out += '/';
    } else if (slash < raw.size() && !out.empty() && out.back() != '/') {
      out += '/';
    }
    pos = slash + 1;
  }
  return out;
}

std::u16string DevicePath(std::string_view nativePath) {
  std::u16string p = Utf8ToUtf16(nativePath);
  std::replace(p.begin(), p.end(), u'/', u'\\');
  return p;
}

std::u16string ModuleFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return u"\\";
  std::string exe(buf, size_t(n));
  exe.resize(exe.rfind('/') + 1);
  return DevicePath(exe);
}

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

int OpenForReading(const std::string& nativePath) {
  if (nativePath.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come, and a
  // signal does not end the wait.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    WriteToLog(nativePath + ": " + KindOf(st.st_mode) + ", not a regular file: not read\n");
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int OpenForReading(std::u16string_view path) {
  return path.empty() ? (errno = ENOENT, -1) : OpenForReading(NativePath(path));
}

FILE* OpenFile(std::u16string_view path, const char* mode) {
  if (path.empty()) return nullptr;
  const std::string_view m(mode);
  const bool readOnly = !m.empty() && m[0] == 'r' && m.find('+') == std::string_view::npos;
  if (!readOnly) return std::fopen(NativePath(path).c_str(), mode);
  const int fd = OpenForReading(path);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

namespace {

FileStamp StampOfStat(const struct stat& st) { return CurrentFileSystemOps().Stamp(st); }

}  // namespace

FileStamp FileSystemOps::Stamp(const struct ::stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = uint64_t(st.st_dev);
  stamp.inode = uint64_t(st.st_ino);
  stamp.size = int64_t(st.st_size);
  stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

FileStamp StampOf(std::u16string_view path) {
  struct stat st;
  if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) return {};
  return StampOfStat(st);
}

FileStamp StampOf(FILE* file) {
  struct stat st;
  if (!file || ::fstat(::fileno(file), &st) != 0) return {};
  return StampOfStat(st);
}

namespace {

std::string Bytes(int64_t n) { return std::to_string(n) + " bytes"; }

// Reads end at the bound: a file that grows while a line reader goes through it must not keep
// it reading.
struct BoundedStream {
  int fd;
  FileBound bound;
  std::string path;
  int64_t at = 0;
  bool told = false;
};

ssize_t ReadBounded(void* cookie, char* buffer, size_t size) {
  auto* s = static_cast<BoundedStream*>(cookie);
  if (s->at >= s->bound.bytes) {
    char more;
    if (!s->told && ::pread(s->fd, &more, 1, off_t(s->bound.bytes)) == 1) {
      s->told = true;
      WriteToLog(s->path + ": grew past " + Bytes(s->bound.bytes) + ", the most " +
                 s->bound.kind + " holds, while read: read up to there\n");
    }
    return 0;
  }
  const size_t n = size_t(std::min<int64_t>(int64_t(size), s->bound.bytes - s->at));
  for (;;) {
    const ssize_t got = ::read(s->fd, buffer, n);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) s->at += got;
    return got;
  }
}

// The stream ends at the bound: a reader that asks where the end is, to size what it reads
// whole, must not be told of bytes past it.
int SeekBounded(void* cookie, off64_t* position, int whence) {
  auto* s = static_cast<BoundedStream*>(cookie);
  off_t to;
  if (whence == SEEK_END) {
    struct stat st;
    if (::fstat(s->fd, &st) != 0) return -1;
    to = ::lseek(s->fd, off_t(std::min<int64_t>(int64_t(st.st_size), s->bound.bytes)) +
                            off_t(*position), SEEK_SET);
  } else {
    to = ::lseek(s->fd, off_t(*position), whence);
  }
  if (to < 0) return -1;
  *position = to;
  s->at = int64_t(to);
  return 0;
}

int CloseBounded(void* cookie) {
  auto* s = static_cast<BoundedStream*>(cookie);
  const int result = ::close(s->fd);
  delete s;
  return result;
}

}  // namespace

int OpenForReading(const std::string& nativePath, const FileBound& bound) {
  const int fd = OpenForReading(nativePath);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || int64_t(st.st_size) <= bound.bytes) return fd;
  ::close(fd);
  WriteToLog(nativePath + ": " + Bytes(int64_t(st.st_size)) + ", more than " + bound.kind +
             " holds (" + Bytes(bound.bytes) + " at most): not read\n");
  errno = EFBIG;
  return -1;
}

int OpenForReading(std::u16string_view path, const FileBound& bound) {
  return path.empty() ? (errno = ENOENT, -1) : OpenForReading(NativePath(path), bound);
}

FILE* OpenFile(std::u16string_view path, const FileBound& bound, FileStamp* stamp) {
  if (stamp) *stamp = {};
  if (path.empty()) return nullptr;
  std::string native = NativePath(path);
  const int fd = OpenForReading(native, bound);
  if (fd < 0) return nullptr;
  struct stat st;
  if (stamp && ::fstat(fd, &st) == 0) *stamp = StampOfStat(st);
  auto* cookie = new BoundedStream{fd, bound, std::move(native)};
  FILE* file = ::fopencookie(cookie, "rb", {ReadBounded, nullptr, SeekBounded, CloseBounded});
  if (file == nullptr) {
    ::close(fd);
    delete cookie;
  }
  return file;
}

uint64_t DigestOf(const void* data, size_t size, uint64_t digest) {
  // FNV-1a: what it guards against is another program's edit, not an adversary.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 1099511628211ull;
  return digest;
}

bool DigestOfFile(const std::string& nativePath, uint64_t* digest) {
  const int fd = OpenForReading(nativePath);
  if (fd < 0) return false;
  uint64_t d = kEmptyDigest;
  uint8_t buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    d = DigestOf(buffer, size_t(n), d);
  }
  ::close(fd);
  if (ok) *digest = d;
  return ok;
}

bool ReadWholeFile(std::u16string_view path, std::vector<uint8_t>& out, const FileBound& bound,
                   FileStamp* stamp) {
  out.clear();
  if (stamp) *stamp = {};
  if (path.empty()) return false;
  const std::string native = NativePath(path);
  const int fd = OpenForReading(native, bound);
  if (fd < 0) return false;
  struct stat st;
  if (stamp && ::fstat(fd, &st) == 0) *stamp = StampOfStat(st);
  const bool ok = ReadWholeDescriptor(fd, out, bound);
  const int error = errno;
  ::close(fd);
  if (!ok && error == EFBIG) {
    WriteToLog(native + ": grew past " + Bytes(bound.bytes) + ", the most " + bound.kind +
               " holds, while read: not read\n");
  }
  if (!ok) {
    std::vector<uint8_t>().swap(out);
    errno = error;
  }
  return ok;
}

bool FileExists(std::u16string_view path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(std::u16string_view path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(std::u16string_view path) {
  struct stat st;
  if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool RemoveFile(std::u16string_view path) {
  return !path.empty() && ::unlink(NativePath(path).c_str()) == 0;
}

bool RenameFile(std::u16string_view from, std::u16string_view to) {
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool MakeDirectory(std::u16string_view path) {
  std::string p = NativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ::mkdir(p.c_str(), 0755) == 0 || errno == EEXIST;
}

std::vector<DirEntry> FindFiles(std::u16string_view pattern) {
  std::u16string pat(pattern);
  std::replace(pat.begin(), pat.end(), u'/', u'\\');
  size_t cut = pat.rfind(u'\\');
  std::u16string folder = cut == std::u16string::npos ? u"" : pat.substr(0, cut + 1);
  std::u16string mask = cut == std::u16string::npos ? pat : pat.substr(cut + 1);
  // GCC 12 sees an impossible overlap in the inlined copy of the one-character literal.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (mask == u"*.*") mask = u"*";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::vector<DirEntry> out;
  std::string dir = folder.empty() ? std::string(".") : NativePath(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::u16string name = Utf8ToUtf16(e->d_name);
    if (!WildcardMatch(mask, name)) continue;
    struct stat st;
    std::string full = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
    if (::stat(full.c_str(), &st) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode), uint64_t(st.st_size)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return out;
}

bool ReadWholeDescriptor(int fd, std::vector<uint8_t>& out, const FileBound& bound) {
  out.clear();
  // Room for the whole file at once: grown step by step, a large file would be held twice
  // while the buffer moves.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(size_t(std::min<int64_t>(int64_t(st.st_size), bound.bytes)));
  uint8_t buffer[65536];
  for (off_t at = 0;;) {
    // One byte past the bound tells a file that grew past it.
    const size_t want = size_t(std::min<int64_t>(int64_t(sizeof buffer), bound.bytes + 1 - at));
    const ssize_t n = ::pread(fd, buffer, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (at + n > bound.bytes) {
      errno = EFBIG;
      return false;
    }
    out.insert(out.end(), buffer, buffer + n);
    at += n;
  }
}

namespace {

class RealFileSystemOps : public FileSystemOps {
 public:
  int Open(const std::string& path) override {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  bool Write(int fd, const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += n;
      size -= size_t(n);
    }
    return true;
  }
  bool Sync(int fd) override { return ::fsync(fd) == 0; }
  bool Close(int fd) override { return ::close(fd) == 0; }
  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  void Remove(const std::string& path) override { ::unlink(path.c_str()); }
};

}  // namespace

bool FileSystemOps::SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

namespace {

RealFileSystemOps g_realOps;
std::atomic<FileSystemOps*> g_ops{&g_realOps};

}  // namespace

FileSystemOps& CurrentFileSystemOps() { return *g_ops.load(); }
void SetFileSystemOpsForTesting(FileSystemOps* ops) { g_ops.store(ops ? ops : &g_realOps); }

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

namespace {

// Temporary names are "<target>.tmp~<pid>.<serial>": unique per writer, so writers in several
// processes or threads never share one, and a leftover names the process that made it.
constexpr char kTempMark[] = ".tmp~";

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TempName(const std::string& target) {
  static std::atomic<uint64_t> serial{0};
  return target + kTempMark + std::to_string(::getpid()) + "." + std::to_string(++serial);
}

// A leftover of a writer that died before its rename: its process is gone and nobody holds the
// lock a live writer keeps on its temporary file. The process test alone could be fooled by a
// writer in another pid namespace, the lock test alone by a writer between its open and its lock.
bool IsStaleTemporary(const std::string& path, const std::string& suffix) {
  // Only the names the writer gives, "<pid>.<serial>": whatever else is there is not ours.
  auto number = [](std::string_view digits, size_t most) {
    return !digits.empty() && digits.size() <= most &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t dot = suffix.find('.');
  if (dot == std::string::npos || !number(std::string_view(suffix).substr(0, dot), 9) ||
      !number(std::string_view(suffix).substr(dot + 1), 19))
    return false;
  const long pid = std::stol(suffix.substr(0, dot));
  if (pid == ::getpid()) return false;  // another thread of this process may be writing it
  if (pid > 0 && !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return unlocked && regular;
}

// The file a write to `path` replaces: a symbolic link is followed (a relative one from its own
// folder) to what it names, so the link stays and its file is written. Renamed over, the link
// itself would become a plain file and its file keep the old content.
std::string WrittenTarget(std::string path) {
  // As many links as the kernel follows in one lookup; a loop of links ends here too.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof(buf));
    if (n <= 0 || size_t(n) >= sizeof(buf)) break;
    std::string to(buf, size_t(n));
    path = to[0] == '/' ? to : FolderOf(path) + "/" + to;
  }
  return path;
}

thread_local std::string g_lastWriteError;

void NoteWriteError(int error) { g_lastWriteError = std::strerror(error); }

void RemoveStaleTemporariesOf(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string prefix = target.substr(target.rfind('/') + 1) + kTempMark;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() < prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    std::string path = folder + "/" + std::string(name);
    if (IsStaleTemporary(path, std::string(name.substr(prefix.size())))) stale.push_back(path);
  }
  ::closedir(d);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

}  // namespace

bool AtomicFileWriter::Open(std::u16string_view path) {
  Abort();
  failed_ = false;
  moved_ = false;
  guarded_ = false;
  g_lastWriteError.clear();
  target_ = WrittenTarget(NativePath(path));
  auto& ops = CurrentFileSystemOps();
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    temp_ = TempName(target_);
    errno = 0;
    fd_ = ops.Open(temp_);
    if (fd_ < 0 && errno != EEXIST) break;  // a leftover of a reused pid: take the next serial
  }
  if (fd_ < 0) {
    NoteWriteError(errno != 0 ? errno : EIO);
    failed_ = true;
    return false;
  }
  // Held until the file is closed or the process dies: marks the temporary as in use.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size < kBufferBytes) {
    buffer_.insert(buffer_.end(), p, p + size);
    return buffer_.size() < kBufferBytes || Flush();
  }
  // A large block goes to the file as it is, not through a copy in the buffer.
  if (!Flush()) return false;
  if (!CurrentFileSystemOps().Write(fd_, p, size)) failed_ = true;
  return !failed_;
}

bool AtomicFileWriter::Flush() {
  errno = 0;
  if (!buffer_.empty() && !CurrentFileSystemOps().Write(fd_, buffer_.data(), buffer_.size())) {
    NoteWriteError(errno != 0 ? errno : EIO);
    failed_ = true;
  }
  buffer_.clear();
  return !failed_;
}

void AtomicFileWriter::RequireUnchanged(const FileStamp& stamp, uint64_t digest) {
  guarded_ = true;
  unchanged_ = stamp;
  unchangedDigest_ = digest;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return false;
  auto& ops = CurrentFileSystemOps();
  auto moved = [&] {
    if (!guarded_) return false;
    struct stat st;
    const FileStamp now = ::stat(target_.c_str(), &st) == 0 ? StampOfStat(st) : FileStamp{};
    if (!(now == unchanged_)) return true;
    // The same stamp may hide a rewrite in place; the bytes do not.
    uint64_t digest = 0;
    return now.exists && (!DigestOfFile(target_, &digest) || digest != unchangedDigest_);
  };
  errno = 0;
  bool ok = Flush();
  // A target that moved already is not worth the sync.
  moved_ = ok && moved();
  ok = ok && !moved_ && ops.Sync(fd_);
  // Close reports late write errors, so it comes before the rename. From here to the rename the
  // lock is gone; the live pid in the name keeps other writers from taking the file as stale.
  ok = ops.Close(fd_) && ok;
  fd_ = -1;
  // As late as it can be: what another program writes after this is lost to the rename.
  if (ok) {
    moved_ = moved();
    ok = !moved_;
  }
  if (ok) ok = ops.Rename(temp_, target_);
  if (!ok) {
    if (!moved_) NoteWriteError(errno != 0 ? errno : EIO);
    ops.Remove(temp_);
    failed_ = true;
  }
  buffer_.clear();
  if (ok) {
    // The rename reaches the storage only with its folder. The new content is in place
    // already, so a folder that cannot be synced does not fail the write.
    ops.SyncFolder(FolderOf(target_));
    RemoveStaleTemporariesOf(target_);
  }
  return ok;
}

void AtomicFileWriter::Abort() {
  if (fd_ < 0) return;
  auto& ops = CurrentFileSystemOps();
  ops.Close(fd_);
  ops.Remove(temp_);
  fd_ = -1;
  buffer_.clear();
}

std::string LastWriteError() { return g_lastWriteError; }

bool FileLock::Lock(std::u16string_view path, int waitMs) {
  Unlock();
  timedOut_ = false;
  const std::string native = NativePath(path);
  for (int waited = 0;;) {
    // Never blocks on what is not a regular file (a FIFO in the list's place).
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return false;
    }
    for (;; waited += 10) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs) {
        timedOut_ = errno == EWOULDBLOCK || errno == EINTR;
        ::close(fd);
        return false;
      }
      ::usleep(10000);
    }
    // While this waited, the holder may have renamed a new file over the name: a lock on the
    // old one keeps nobody out. Then the one the name holds now is locked.
    struct stat named;
    if (::stat(native.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
}

std::vector<uint8_t> FileLock::UnlockReplaced(int waitMs) {
  std::vector<uint8_t> appended;
  struct stat before, after;
  if (fd_ < 0 || ::fstat(fd_, &before) != 0) {
    Unlock();
    return appended;
  }
  ::flock(fd_, LOCK_UN);
  // A read lease is granted only while nobody has the file open for writing: once it is, every
  // appender that opened the old file before the rename has written and closed it, and no one
  // can open it by its name any more. Where leases are not to be had (a file of another owner,
  // a file system without them), the appenders waiting get a moment.
  for (int waited = 0;; waited += 2) {
    if (::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd_, F_SETLEASE, F_UNLCK);
      break;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ::usleep(useconds_t(std::min(waitMs, 50)) * 1000);
      break;
    }
    if (waited >= waitMs) break;
    ::usleep(2000);
  }
  if (::fstat(fd_, &after) == 0 && after.st_size > before.st_size) {
    appended.resize(size_t(after.st_size - before.st_size));
    const ssize_t n = ::pread(fd_, appended.data(), appended.size(), before.st_size);
    appended.resize(n > 0 ? size_t(n) : 0);
  }
  Unlock();
  return appended;
}

bool FileLock::HoldsFileOf(std::u16string_view path) const {
  struct stat locked, named;
  return fd_ >= 0 && ::fstat(fd_, &locked) == 0 && ::stat(NativePath(path).c_str(), &named) == 0 &&
         locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // ends the lock
  fd_ = -1;
}

bool WriteFileAtomically(std::u16string_view path, const void* data, size_t size) {
  AtomicFileWriter w;
  return w.Open(path) && w.Write(data, size) && w.Commit();
}

bool AppendToFile(std::u16string_view path, const void* data, size_t size) {
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    NoteWriteError(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) NoteWriteError(EINVAL);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t left = size; ok && left > 0;) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      NoteWriteError(n < 0 ? errno : EIO);
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void RemoveStaleTemporaries(std::u16string_view path) {
  if (!path.empty()) RemoveStaleTemporariesOf(WrittenTarget(NativePath(path)));
}

}  // namespace platform
