#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include "platform/elf_image.h"
#include "platform/files.h"

namespace platform {

bool DynamicLibrary::Load(std::u16string_view path) {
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
