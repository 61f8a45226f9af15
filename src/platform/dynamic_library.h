// Run-time loaded libraries (LoadLibrary stand-in).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Free(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

  // Loads the library once its headers pass the file checks (elf_image.h) and a trial load in a
  // child process (library_trial.h), which also looks up `entries`, has ended well. Error text,
  // naming the file where the program refuses it, in Error() on failure.
  bool Load(std::u16string_view path, std::initializer_list<const char*> entries = {});
  void* Symbol(const char* name) const;
  void Free();
  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform
