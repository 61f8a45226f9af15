#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/elf_image.h"
#include "platform/files.h"
#include "platform/library_trial.h"

namespace platform {

namespace {
// Long enough for a loaded machine to start a sanitizer build of the program; a library whose
// constructors wait for longer is not one to load.
constexpr int kTrialTimeoutMs = 10000;

std::function<unsigned long(int)>& MountFlags() {
  static std::function<unsigned long(int)> probe;
  return probe;
}

// The statvfs flags of the file system that holds the open file; 0 when unknown.
unsigned long MountFlagsOf(int fd) {
  if (MountFlags()) return MountFlags()(fd);
  struct statvfs st {};
  return ::fstatvfs(fd, &st) == 0 ? st.f_flag : 0;
}

std::function<void(const std::string&)>& BeforeLoad() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Closes the descriptor on every way out.
struct HeldDescriptor {
  int fd = -1;
  ~HeldDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void DynamicLibrary::SetMountFlagsForTesting(std::function<unsigned long(int fd)> probe) {
  MountFlags() = std::move(probe);
}

void DynamicLibrary::SetBeforeLoadForTesting(std::function<void(const std::string&)> hook) {
  BeforeLoad() = std::move(hook);
}

bool DynamicLibrary::Load(std::u16string_view path, std::initializer_list<const char*> entries,
                          const std::optional<std::string>& exercise) {
  Free();
  note_.clear();
  std::string native = NativePath(path);
  // A file that is missing or cannot be read is left to the loader, which names what is wrong
  // with it; one that is not a regular file is not handed to it (a named pipe would block it).
  HeldDescriptor file{OpenForReading(native, bound::kPlugInLibrary)};
  if (file.fd < 0 && errno == EINVAL) {
    error_ = native + ": not a regular file";
    return false;
  }
  if (file.fd < 0 && errno == EFBIG) {
    error_ = native + ": larger than a plug-in library can be";
    return false;
  }
  // The loader can map no code from there and would say only "failed to map segment".
  if (file.fd >= 0 && (MountFlagsOf(file.fd) & ST_NOEXEC) != 0) {
    error_ = native + ": not loaded: its folder does not allow programs to run (mounted noexec)";
    return false;
  }
  struct stat tried {};
  if (file.fd >= 0) {
    std::vector<uint8_t> bytes;
    if (::fstat(file.fd, &tried) != 0 ||
        !ReadWholeDescriptor(file.fd, bytes, bound::kPlugInLibrary)) {
      error_ = native + ": cannot be read: " + std::strerror(errno);
      return false;
    }
    const std::string fault = ElfImageFault(bytes.data(), bytes.size());
    if (!fault.empty()) {
      error_ = native + ": " + fault;
      return false;
    }
  }
  const LibraryTrial trial = TryLibrary(native, entries, kTrialTimeoutMs, file.fd, exercise);
  if (trial.verdict == LibraryTrial::Verdict::RefusedByLoader) {
    error_ = trial.reason;
    return false;
  }
  if (trial.verdict == LibraryTrial::Verdict::Unsafe) {
    error_ = native + ": cannot be loaded safely: " + trial.reason;
    return false;
  }
  if (BeforeLoad()) BeforeLoad()(native);
  // The loader opens the library by its path again: what the path names now must be the file
  // that was tried, as it was (a rename over it or a write into it changes one of these).
  struct stat now {}, held {};
  if (file.fd >= 0 &&
      (::stat(native.c_str(), &now) != 0 || ::fstat(file.fd, &held) != 0 ||
       now.st_dev != tried.st_dev || now.st_ino != tried.st_ino ||
       now.st_size != tried.st_size || held.st_size != tried.st_size ||
       now.st_mtim.tv_sec != tried.st_mtim.tv_sec || now.st_mtim.tv_nsec != tried.st_mtim.tv_nsec ||
       now.st_ctim.tv_sec != tried.st_ctim.tv_sec || now.st_ctim.tv_nsec != tried.st_ctim.tv_nsec)) {
    error_ = native + ": changed after its trial: not loaded";
    return false;
  }
  handle_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "dlopen failed";
    return false;
  }
  note_ = trial.note;
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Free() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
