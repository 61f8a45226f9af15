// Run-time loaded libraries (LoadLibrary stand-in).
#pragma once
#include <functional>
#include <initializer_list>
#include <optional>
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
  // child process (library_trial.h), which also looks up `entries` and, given `exercise`, runs
  // the registered exercise with it, has ended well. The file is opened once: the checks and the trial
  // see the same file, and it is loaded only while its path still names that file unchanged.
  // Error text, naming the file where the program refuses it, in Error() on failure; the trial's
  // remark on a library that loads in Note().
  bool Load(std::u16string_view path, std::initializer_list<const char*> entries = {},
            const std::optional<std::string>& exercise = std::nullopt);
  void* Symbol(const char* name) const;
  void Free();
  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  const std::string& Note() const { return note_; }

  // Stands in for the flags (statvfs's f_flag) of the file system that holds the library open
  // on `fd`; null asks the system again.
  static void SetMountFlagsForTesting(std::function<unsigned long(int fd)> probe);
  // Called between the trial and the real load with the library's native path; tests change
  // the file there. Null restores nothing between them.
  static void SetBeforeLoadForTesting(std::function<void(const std::string&)> hook);

 private:
  void* handle_ = nullptr;
  std::string error_;
  std::string note_;
};

}  // namespace platform
