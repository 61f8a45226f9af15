// The real file system, with another program's write made at a chosen moment: each time the
// atomic writer has closed its temporary file, just before its rename (and after a save read the
// file it replaces). It installs itself for its lifetime.
#pragma once
#include <functional>
#include <string>
#include <utility>

#include "platform/files.h"

namespace nivalo {

namespace testing_support {

class OvertakingFileSystem : public platform::FileSystemOps {
 public:
  explicit OvertakingFileSystem(std::function<void(int call)> elsewhere)
      : elsewhere_(std::move(elsewhere)), real_(platform::CurrentFileSystemOps()) {
    platform::SetFileSystemOpsForTesting(this);
  }
  ~OvertakingFileSystem() override { platform::SetFileSystemOpsForTesting(nullptr); }
  int Open(const std::string& path) override { return real_.Open(path); }
  bool Write(int fd, const void* data, size_t size) override { return real_.Write(fd, data, size); }
  bool Sync(int fd) override { return real_.Sync(fd); }
  bool Close(int fd) override {
    const bool closed = real_.Close(fd);
    elsewhere_(++calls_);
    return closed;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(from, to);
  }
  void Remove(const std::string& path) override { real_.Remove(path); }
  platform::FileStamp Stamp(const struct ::stat& st) override { return real_.Stamp(st); }

 private:
  std::function<void(int)> elsewhere_;
  platform::FileSystemOps& real_;
  int calls_ = 0;
};

}  // namespace testing_support

}  // namespace nivalo
