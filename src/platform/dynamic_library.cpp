#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include "platform/elf_image.h"
#include "platform/files.h"
#include "platform/library_trial.h"

namespace platform {

namespace {
// Long enough for a loaded machine to start a sanitizer build of the program; a library whose
// constructors wait for longer is not one to load.
constexpr int kTrialTimeoutMs = 10000;
}  // namespace

bool DynamicLibrary::Load(std::u16string_view path, std::initializer_list<const char*> entries) {
  Free();
  std::string native = NativePath(path);
  // A file that cannot be read is left to the loader, which names what is wrong with it.
  FileMapping file;
  if (file.Open(path)) {
    const std::string fault = ElfImageFault(file.data(), file.size());
    if (!fault.empty()) {
      error_ = native + ": " + fault;
      return false;
    }
  }
  const LibraryTrial trial = TryLibrary(native, entries, kTrialTimeoutMs);
  if (trial.verdict == LibraryTrial::Verdict::RefusedByLoader) {
    error_ = trial.reason;
    return false;
  }
  if (trial.verdict == LibraryTrial::Verdict::Unsafe) {
    error_ = native + ": cannot be loaded safely: " + trial.reason;
    return false;
  }
  handle_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "dlopen failed";
  }
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Free() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
