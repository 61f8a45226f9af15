// A scratch folder for fuzz targets that write and read back files, made once per process and
// removed at exit. The round trips write thousands of files: the fsync is skipped, everything
// else stays real.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

namespace nivalo {

namespace fuzz_files {

class NoSyncOps : public platform::FileSystemOps {
 public:
  NoSyncOps() : real_(platform::CurrentFileSystemOps()) {}
  int Open(const std::string& path) override { return real_.Open(path); }
  bool Write(int fd, const void* data, size_t size) override { return real_.Write(fd, data, size); }
  bool Sync(int) override { return true; }
  bool SyncFolder(const std::string&) override { return true; }
  bool Close(int fd) override { return real_.Close(fd); }
  bool Rename(const std::string& from, const std::string& to) override { return real_.Rename(from, to); }
  void Remove(const std::string& path) override { real_.Remove(path); }

 private:
  platform::FileSystemOps& real_;
};

struct Scratch {
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nivalo-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data())) folder = tmpl;
    platform::SetFileSystemOpsForTesting(&ops);
  }
  ~Scratch() {
    platform::SetFileSystemOpsForTesting(nullptr);
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  NoSyncOps ops;
};

// A file's bytes as they stand.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz_files

}  // namespace nivalo
