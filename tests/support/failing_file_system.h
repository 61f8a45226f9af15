// A file system that fails one chosen kind of call of the atomic writer and passes everything
// else to the real one. It installs itself for its lifetime.
#pragma once
#include <cstddef>
#include <string>

#include "platform/files.h"

namespace nivalo {

namespace testing_support {

class FailingFileSystem : public platform::FileSystemOps {
 public:
  enum Step { kNothing, kOpen, kWrite, kSync, kRename };

  explicit FailingFileSystem(Step failing = kNothing)
      : failing(failing), real_(platform::CurrentFileSystemOps()) {
    platform::SetFileSystemOpsForTesting(this);
  }
  ~FailingFileSystem() override { platform::SetFileSystemOpsForTesting(nullptr); }
  FailingFileSystem(const FailingFileSystem&) = delete;
  FailingFileSystem& operator=(const FailingFileSystem&) = delete;

  int Open(const std::string& path) override { return failing == kOpen ? -1 : real_.Open(path); }
  bool Write(int fd, const void* data, size_t size) override {
    return failing != kWrite && real_.Write(fd, data, size);
  }
  bool Sync(int fd) override { return failing != kSync && real_.Sync(fd); }
  bool Close(int fd) override { return real_.Close(fd); }
  bool Rename(const std::string& from, const std::string& to) override {
    return failing != kRename && real_.Rename(from, to);
  }
  void Remove(const std::string& path) override { real_.Remove(path); }
  platform::FileStamp Stamp(const struct ::stat& st) override { return real_.Stamp(st); }

  Step failing;

 private:
  platform::FileSystemOps& real_;
};

}  // namespace testing_support

}  // namespace nivalo
