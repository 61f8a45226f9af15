#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "support/bounded_wait.h"
#include "support/fifo_writer.h"
#include "support/temp_folder.h"
#include "support/failing_file_system.h"

namespace nivalo {

using namespace platform;
using testing_support::TempFolder;

TEST(Paths, DevicePathsBecomeNativeAndResolveCaseInsensitively) {
  TempFolder t;
  t.WriteFile("Maps/Moscow.NDM", "x");
  std::u16string base = t.device();
  EXPECT_EQ(NativePath(base + u"maps\\moscow.ndm"), t.native() + "Maps/Moscow.NDM");
  // A missing file keeps its name (so it can be created) under the resolved folder.
  EXPECT_EQ(NativePath(base + u"MAPS\\new.idx"), t.native() + "Maps/new.idx");
  EXPECT_EQ(NativePath(base + u"nope\\Sub\\x"), t.native() + "nope/Sub/x");
  EXPECT_TRUE(FileExists(base + u"MAPS\\MOSCOW.ndm"));
  EXPECT_TRUE(IsDirectory(base + u"maps\\"));
  EXPECT_EQ(FileSize(base + u"maps\\moscow.ndm"), 1);
  EXPECT_EQ(FileSize(base + u"maps\\none"), -1);
}

TEST(Paths, AbsoluteAndDeviceForm) {
  EXPECT_TRUE(IsAbsolutePath(u"\\a"));
  EXPECT_TRUE(IsAbsolutePath(u"/a"));
  EXPECT_FALSE(IsAbsolutePath(u"a\\b"));
  EXPECT_FALSE(IsAbsolutePath(u""));
  EXPECT_EQ(DevicePath("/x/y/"), u"\\x\\y\\");
  std::u16string m = ModuleFolder();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), u'\\');
}

TEST(Paths, FindFilesIsSortedIgnoringCaseAndSkipsDotEntries) {
  TempFolder t;
  for (auto n : {"b.ndm", "A.ndm", "c.txt", ".hidden.ndm", "C.NDM"}) t.WriteFile(n, "");
  t.MakeDir("dir.ndm");
  std::vector<std::u16string> names;
  for (auto& e : FindFiles(t.device() + u"*.NDM")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.ndm", u"b.ndm", u"C.NDM", u"dir.ndm"}));
  auto all = FindFiles(t.device() + u"*.*");
  EXPECT_EQ(all.size(), 5u);
  EXPECT_TRUE(FindFiles(t.device() + u"missing\\*").empty());
}

// Bytes of the kind these tests read: small, so that a file over it takes no disk space.
constexpr FileBound kTen{"a test file", 10};

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

TEST(Files, ReadWholeFileReadsEveryByteOfAFileUpToItsBound) {
  TempFolder t;
  for (const std::string& bytes : {std::string("abc\0def", 7), std::string("0123456789")}) {
    SCOPED_TRACE(bytes.size());
    t.WriteFile("f.bin", bytes);
    std::vector<uint8_t> read;
    FileStamp stamp;
    ASSERT_TRUE(ReadWholeFile(t.device() + u"F.BIN", read, kTen, &stamp));
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    EXPECT_EQ(stamp, StampOf(t.device() + u"f.bin"));
  }
  std::vector<uint8_t> read;
  EXPECT_FALSE(ReadWholeFile(t.device() + u"none", read, kTen));
}

// Every way to open a file of a kind refuses one over its kind's bound before it reads a byte:
// a sparse 64 GB image used to be reserved whole, ending the program with std::bad_alloc.
TEST(Files, AFileOverItsKindsBoundIsRefusedByNameBeforeAnythingIsRead) {
  TempFolder t;
  std::string log;
  SetMessageLogHook([&log](const std::string& line) { log += line; });
  struct Case {
    FileBound bound;
    int64_t size;
  };
  for (const Case& c : {Case{kTen, 11}, Case{bound::kImage, int64_t(64) << 30},
                        Case{bound::kTrack, bound::kTrack.bytes + 1}}) {
    SCOPED_TRACE(c.bound.kind);
    log.clear();
    const std::string path = t.Path("huge");
    t.WriteFile("huge", "");
    ASSERT_EQ(::truncate(path.c_str(), off_t(c.size)), 0);
    const std::u16string device = DevicePath(path);
    errno = 0;
    EXPECT_EQ(OpenForReading(device, c.bound), -1);
    EXPECT_EQ(errno, EFBIG);
    FileStamp stamp;
    FILE* file = OpenFile(device, c.bound, &stamp);
    EXPECT_EQ(file, nullptr);
    if (file) std::fclose(file);
    EXPECT_FALSE(stamp.exists);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile(device, bytes, c.bound, &stamp));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(bytes.capacity(), 0u);
    const std::string line = path + ": " + std::to_string(c.size) + " bytes, more than " +
                             c.bound.kind + " holds (" + std::to_string(c.bound.bytes) +
                             " bytes at most): not read\n";
    EXPECT_EQ(Count(log, line), 3u) << log;
    EXPECT_EQ(Count(log, "\n"), 3u) << log;
  }
  SetMessageLogHook(nullptr);
}

// A file that grows while it is read, as another program appends to it: the readers stop at
// the bound, and say so once.
TEST(Files, ReadsEndAtTheBoundWhenTheFileGrowsWhileRead) {
  TempFolder t;
  t.WriteFile("growing.txt", "12345\n");
  std::string log;
  SetMessageLogHook([&log](const std::string& line) { log += line; });
  FILE* file = OpenFile(t.device() + u"growing.txt", kTen);
  ASSERT_NE(file, nullptr);
  const int fd = OpenForReading(t.Path("growing.txt"), kTen);
  ASSERT_GE(fd, 0);
  t.WriteFile("growing.txt", "12345\n67890\nabcdef\n");  // written in place, same file
  std::string read;
  char line[64];
  while (std::fgets(line, sizeof line, file)) read += line;
  EXPECT_EQ(read, "12345\n6789");
  EXPECT_EQ(std::fgetc(file), EOF);
  // A reader that goes to and fro still reads within the bound, whose end is the stream's.
  ASSERT_EQ(fseeko(file, 0, SEEK_END), 0);
  EXPECT_EQ(ftello(file), 10);
  ASSERT_EQ(fseeko(file, 6, SEEK_SET), 0);
  EXPECT_EQ(ftello(file), 6);
  EXPECT_EQ(std::fgets(line, sizeof line, file), line);
  EXPECT_STREQ(line, "6789");
  std::fclose(file);
  const std::string grew =
      t.Path("growing.txt") + ": grew past 10 bytes, the most a test file holds, while read: ";
  EXPECT_EQ(Count(log, grew + "read up to there\n"), 1u) << log;
  std::vector<uint8_t> bytes;
  errno = 0;
  EXPECT_FALSE(ReadWholeDescriptor(fd, bytes, kTen));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(ReadWholeDescriptor(fd, bytes, FileBound{"a test file", 19}));
  EXPECT_EQ(bytes.size(), 19u);
  ::close(fd);
  SetMessageLogHook(nullptr);
}

// A named pipe, a folder or a device where a file is expected: every way the program reads a
// file refuses it at once and names it in the log. Opened as a file, a named pipe without a
// writer used to stop the reader for ever (the writer here only ends such a wait).
TEST(Files, WhatIsNotARegularFileIsRefusedByNameWithoutWaiting) {
  TempFolder t;
  t.MakeDir("folder.xml");
  testing_support::FifoWriter pipe(t.Path("pipe.so"));
  std::string log;
  SetMessageLogHook([&log](const std::string& line) { log += line; });
  struct Case {
    std::string path;
    const char* kind;
  };
  for (const Case& c : {Case{t.Path("pipe.so"), "a named pipe"},
                        Case{t.Path("folder.xml"), "a folder"},
                        Case{"/dev/null", "a character device"}}) {
    SCOPED_TRACE(c.path);
    log.clear();
    const std::u16string device = DevicePath(c.path);
    errno = 0;
    EXPECT_EQ(OpenForReading(c.path), -1);
    EXPECT_EQ(errno, EINVAL);
    FILE* file = OpenFile(device, "rb");
    EXPECT_EQ(file, nullptr);
    if (file) std::fclose(file);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile(device, bytes, kTen));
    file = OpenFile(device, kTen);
    EXPECT_EQ(file, nullptr);
    if (file) std::fclose(file);
    // Each refusal is one line naming the file and what it is.
    const std::string line = c.path + ": " + c.kind + ", not a regular file: not read\n";
    EXPECT_EQ(Count(log, line), 4u) << log;
  }
  SetMessageLogHook(nullptr);
  // A regular file reads as before, and a descriptor that reads it does not stay non-blocking.
  t.WriteFile("plain.txt", "plain");
  const int fd = OpenForReading(t.Path("plain.txt"));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeDescriptor(fd, bytes, kTen));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "plain");
  ::close(fd);
}

// The same for a named pipe that nothing ever opens for writing: every way of reading a file
// returns at once. An open that waited for a writer would wait for ever; each read is given
// 5 s, then a writer comes to release it and the test fails naming the read.
TEST(Files, ANamedPipeThatNothingWritesIsRefusedWithoutWaiting) {
  TempFolder t;
  const std::string pipe = t.Path("waypoints.wpt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::u16string device = DevicePath(pipe);
  auto writerComes = [&] {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  };
  struct Read {
    const char* how;
    std::function<bool()> read;
  };
  const Read reads[] = {
      {"OpenForReading", [&] {
         const int fd = OpenForReading(pipe);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"OpenFile", [&] {
         FILE* file = OpenFile(device, "rb");
         if (file) std::fclose(file);
         return file != nullptr;
       }},
      {"ReadWholeFile", [&] {
         std::vector<uint8_t> bytes;
         return ReadWholeFile(device, bytes, kTen);
       }},
      {"OpenFile with a bound", [&] {
         FILE* file = OpenFile(device, kTen);
         if (file) std::fclose(file);
         return file != nullptr;
       }},
  };
  for (const Read& r : reads) {
    bool read = true;
    EXPECT_TRUE(testing_support::ReturnsWithin(
        std::chrono::seconds(5), std::string(r.how) + " of a named pipe that nothing writes",
        [&] { read = r.read(); }, writerComes));
    EXPECT_FALSE(read) << r.how;
  }
}

using nivalo::testing_support::FailingFileSystem;

TEST(Files, AtomicWriteKeepsOldContentWhenAnyStepFails) {
  TempFolder t;
  t.WriteFile("config.xml", "old");
  for (auto step : {FailingFileSystem::kOpen, FailingFileSystem::kWrite, FailingFileSystem::kSync,
                    FailingFileSystem::kRename}) {
    SCOPED_TRACE(step);
    FailingFileSystem failing(step);
    EXPECT_FALSE(WriteFileAtomically(t.device() + u"config.xml", "new", 3));
    EXPECT_EQ(t.ReadFile("config.xml"), "old");
    EXPECT_EQ(FindFiles(t.device() + u"*").size(), 1u) << "temporary file left behind";
  }
  EXPECT_TRUE(WriteFileAtomically(t.device() + u"config.xml", "new", 3));
  EXPECT_EQ(t.ReadFile("config.xml"), "new");
}

TEST(Files, UncommittedWriterLeavesNothing) {
  TempFolder t;
  {
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(t.device() + u"a.idx"));
    w.Write("partial", 7);
  }
  EXPECT_TRUE(FindFiles(t.device() + u"*").empty());
}

}  // namespace nivalo
