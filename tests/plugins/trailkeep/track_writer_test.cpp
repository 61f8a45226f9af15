// The track writer against a storage that takes its time: a sync held on a condition while the
// caller goes on writing, closing and opening tracks.
#include "plugins/trailkeep/track_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "support/temp_folder.h"

namespace nivalo {

namespace {

using trailkeep::TrackWriter;

// A sync that records what each call found in the file (its size) and holds the first call
// until released.
class HeldSync {
 public:
  void operator()(int fd) {
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    changed_.notify_all();
    if (entered_ == 1) changed_.wait(lock, [this] { return released_; });
    if (regular) synced_[st.st_ino] = st.st_size;
    else ++folders_;
  }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_ >= 1; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  // Bytes of the file that the last sync of it covered, -1 when none did.
  long long SyncedSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -2;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = synced_.find(st.st_ino);
    return it == synced_.end() ? -1 : it->second;
  }
  int Folders() {
    std::lock_guard<std::mutex> lock(mutex_);
    return folders_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = false;
  std::map<ino_t, long long> synced_;
  int folders_ = 0;
};

TEST(TrailkeepTrackWriter, WritingNeverWaitsForTheStorage) {
  testing_support::TempFolder folder;
  HeldSync sync;
  TrackWriter writer([&](int fd) { sync(fd); }, std::chrono::milliseconds(0));
  const std::string first = folder.Path("first.plt"), second = folder.Path("second.plt");
  ASSERT_EQ(writer.Create(first, "header\r\n"), TrackWriter::Created::kYes);
  writer.Append("line 0\r\n");
  sync.WaitUntilHeld();  // the storage is busy from here on

  // Lines, a closed track and a new one, all while the sync has not come back.
  std::string expected = "header\r\nline 0\r\n";
  for (int i = 1; i < 200; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    writer.Append(line);
    expected += line;
  }
  writer.Close();
  EXPECT_EQ(writer.Create(first, "again"), TrackWriter::Created::kNameTaken);
  ASSERT_EQ(writer.Create(second, "header\r\n"), TrackWriter::Created::kYes);
  writer.Append("line 0\r\n");
  EXPECT_EQ(sync.Entered(), 1);
  EXPECT_EQ(folder.ReadFile("first.plt"), expected);  // every line in the file already
  EXPECT_EQ(folder.ReadFile("second.plt"), "header\r\nline 0\r\n");

  // Once the storage answers, every byte of both files is synced, and each new file's folder.
  sync.Release();
  writer.Stop();
  EXPECT_EQ(sync.SyncedSize(first), (long long)expected.size());
  EXPECT_EQ(sync.SyncedSize(second), 16);
  EXPECT_EQ(sync.Folders(), 2);
}

TEST(TrailkeepTrackWriter, AFileThatCannotBeMadeIsNotOpened) {
  testing_support::TempFolder folder;
  TrackWriter writer([](int) {}, std::chrono::milliseconds(0));
  EXPECT_EQ(writer.Create(folder.Path("missing/track.plt"), "header"),
            TrackWriter::Created::kFailed);
  EXPECT_FALSE(writer.IsOpen());
  writer.Append("nowhere");
  writer.Close();
  ASSERT_EQ(writer.Create(folder.Path("track.plt"), "header"), TrackWriter::Created::kYes);
  EXPECT_TRUE(writer.IsOpen());
  writer.Stop();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(folder.ReadFile("track.plt"), "header");
}

}  // namespace

}  // namespace nivalo
