#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(Files, MappingReadsWholeFile) {
  TempFolder t;
  t.WriteFile("f.bin", std::string("abc\0def", 7));
  FileMapping m;
  ASSERT_TRUE(m.Open(t.device() + u"F.BIN"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), m.size()), std::string("abc\0def", 7));
  EXPECT_FALSE(FileMapping().Open(t.device() + u"none"));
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
