// The real file system with the stamps a memory card's FAT keeps: modification times in
// 2-second steps and a change time equal to them. A rewrite in place at the same size within
// one step leaves such a file's stamp as it was. It installs itself for its lifetime.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace nivalo {

namespace testing_support {

class FatTimesFileSystem : public platform::FileSystemOps {
 public:
  FatTimesFileSystem() : real_(platform::CurrentFileSystemOps()) {
    platform::SetFileSystemOpsForTesting(this);
  }
  ~FatTimesFileSystem() override { platform::SetFileSystemOpsForTesting(nullptr); }
  FatTimesFileSystem(const FatTimesFileSystem&) = delete;
  FatTimesFileSystem& operator=(const FatTimesFileSystem&) = delete;

  int Open(const std::string& path) override { return real_.Open(path); }
  bool Write(int fd, const void* data, size_t size) override { return real_.Write(fd, data, size); }
  bool Sync(int fd) override { return real_.Sync(fd); }
  bool Close(int fd) override { return real_.Close(fd); }
  bool Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(from, to);
  }
  void Remove(const std::string& path) override { real_.Remove(path); }
  platform::FileStamp Stamp(const struct ::stat& st) override {
    platform::FileStamp stamp = real_.Stamp(st);
    constexpr int64_t kStepNs = 2000000000;
    stamp.modifiedNs -= stamp.modifiedNs % kStepNs;
    stamp.changedNs = stamp.modifiedNs;
    return stamp;
  }

 private:
  platform::FileSystemOps& real_;
};

}  // namespace testing_support

}  // namespace nivalo
