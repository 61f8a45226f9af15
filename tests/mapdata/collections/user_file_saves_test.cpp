// The user's lists as saved at exit: a file that cannot be written is named, and a list that is
// a symbolic link is written through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "mapdata/favorite_list.h"
#include "mapdata/peer_directory.h"
#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/failing_file_system.h"
#include "support/fat_times_file_system.h"
#include "support/gps_fix.h"
#include "support/log_capture.h"
#include "support/overtaking_file_system.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

using testing_support::FailingFileSystem;
using testing_support::TempFolder;

std::unique_ptr<GeoPoint> Waypoint(const std::u16string& name) {
  auto p = std::make_unique<GeoPoint>();
  p->name = name;
  p->latitude = 55.5f;
  p->longitude = 37.5f;
  p->altitude = GeoPoint::kNoAltitude;
  return p;
}

// A name not given before in this test program.
std::u16string Fresh(std::u16string_view name) {
  static int serial = 0;
  return std::u16string(name) + platform::Utf8ToUtf16(std::to_string(++serial));
}

// One change of the user's to each list, saved to `path`; false when the save failed. What
// another program does between the read and the save, when given, is done there.
struct List {
  const char* file;
  std::function<bool(const std::u16string& path, const std::function<void()>& meanwhile)> change;
  bool changeAndSave(const std::u16string& path, const std::function<void()>& meanwhile = [] {})
      const {
    return change(path, meanwhile);
  }
};
const List kLists[] = {
    {"favorites.xml",
     [](const std::u16string& path, const std::function<void()>& meanwhile) {
       FavoriteList list;
       list.Load(path);
       list.Add(37.5f, 55.5f, Fresh(u"Дом"));
       meanwhile();
       return list.Save(path);
     }},
    {"peers.xml",
     [](const std::u16string& path, const std::function<void()>& meanwhile) {
       PeerMarkerSet markers;
       PeerDirectory peers(&markers);
       peers.Load(path);
       const GpsFix fix = testing_support::FixAt(30.3f, 59.9f);
       const bool added =
           peers.UpdateFromMessage(Fresh(u"Ольга").c_str(), u"Сергей", 0, &fix, 1000) == 1;
       meanwhile();
       return added && peers.Save(path);
     }},
    {"waypoints.wpt",
     [](const std::u16string& path, const std::function<void()>& meanwhile) {
       WaypointSet set;
       set.LoadWpt(path);
       set.AddItem(Waypoint(Fresh(u"Новая")));
       meanwhile();
       return set.SaveWpt(path);
     }},
    {"config.xml",
     [](const std::u16string& path, const std::function<void()>& meanwhile) {
       AppSettings settings;
       settings.Load(path);
       settings.maxfps += 1;
       meanwhile();
       return settings.Save(path) == 1;
     }},
};

// A card that takes no new file, or a rename the file system refuses: each of the user's files
// that is not written is named, with the system's reason, in the log and on standard error.
TEST(UserFileSaves, AFileThatCannotBeWrittenIsNamedInTheLogAndOnStandardError) {
  using Step = FailingFileSystem::Step;
  for (const Step step : {FailingFileSystem::kOpen, FailingFileSystem::kRename}) {
    for (const List& list : kLists) {
      SCOPED_TRACE(std::string(list.file) +
                   (step == FailingFileSystem::kOpen ? ", open" : ", rename"));
      TempFolder dir;
      const testing_support::LogCapture log;
      testing::internal::CaptureStderr();
      bool saved = true;
      {
        FailingFileSystem failing(step);
        saved = list.changeAndSave(dir.device() + platform::Utf8ToUtf16(list.file));
      }
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(saved);
      const std::string said = std::string(list.file) + " could not be written (";
      EXPECT_TRUE(log.Contains(said)) << log.Text();
      EXPECT_NE(err.find(said), std::string::npos) << err;
      EXPECT_NE(err.find("): this run's changes to it are not saved\n"), std::string::npos) << err;
      EXPECT_EQ(log.Count(said), 1u) << log.Text();
    }
  }
}

// A list that is a symbolic link (to a card's folder) is written through the link: the file it
// names holds the user's change, the link stays a link, and nothing is left beside either.
TEST(UserFileSaves, AListThatIsASymbolicLinkIsWrittenThroughIt) {
  for (const List& list : kLists) {
    for (const bool relative : {true, false}) {
      SCOPED_TRACE(std::string(list.file) + (relative ? ", relative link" : ", absolute link"));
      TempFolder dir;
      dir.MakeDir("program");
      dir.MakeDir("card");
      const std::string target = dir.Path("card/") + list.file;
      const std::string link = dir.Path("program/") + list.file;
      {
        // The list as the program itself first wrote it, then moved to the card.
        ASSERT_TRUE(list.changeAndSave(platform::DevicePath(target)));
      }
      const std::string before = dir.ReadFile(std::string("card/") + list.file);
      std::filesystem::create_symlink(
          relative ? std::string("../card/") + list.file : target, link);
      ASSERT_TRUE(list.changeAndSave(platform::DevicePath(link)));
      EXPECT_TRUE(std::filesystem::is_symlink(link));
      const std::string after = dir.ReadFile(std::string("card/") + list.file);
      EXPECT_NE(after, before);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("program")),
                              std::filesystem::directory_iterator()),
                1);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("card")),
                              std::filesystem::directory_iterator()),
                1);
    }
  }
}

// Another program puts its own version of a list in place while the save runs (after the save
// read the file, just before its rename): the save sees it by the file's stamp and merges the
// user's addition into it, so the other program's record stays beside the user's.
TEST(UserFileSaves, AListReplacedWhileTheSaveRunsKeepsTheOtherProgramsRecords) {
  const auto favourites = [](const std::string& pois) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n" + pois + "</favorites>\n";
  };
  const auto poi = [](const std::string& name) {
    return "<poi lat=\"55.75\" lon=\"37.6\"><caption>" + name + "</caption></poi>\n";
  };
  const auto peers = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<peers>\n" + body + "</peers>\n";
  };
  const auto peer = [](const std::string& name) {
    return "<peer><name>" + name + "</name><desc></desc><phone>1</phone></peer>\n";
  };
  const auto favouriteNames = [](const std::u16string& path) {
    FavoriteList list;
    list.Load(path);
    std::vector<std::string> names;
    for (const FavoriteRecord& r : list.Records()) names.push_back(platform::Utf16ToUtf8(r.name));
    return names;
  };
  const auto peerNames = [](const std::u16string& path) {
    PeerMarkerSet markers;
    PeerDirectory directory(&markers);
    directory.Load(path);
    std::vector<std::string> names;
    for (const PeerRecord& r : directory.Records()) names.push_back(platform::Utf16ToUtf8(r.name));
    return names;
  };
  const struct {
    const List& list;
    std::string start, theirs;
    std::function<std::vector<std::string>(const std::u16string&)> names;
    std::string first, other;  // names read before the user's
  } cases[] = {
      {kLists[0], favourites(poi("Home")), favourites(poi("Home") + poi("Theirs")), favouriteNames,
       "Home", "Theirs"},
      {kLists[1], peers(peer("Anna")), peers(peer("Anna") + peer("Boris")), peerNames, "Anna",
       "Boris"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.file);
    TempFolder dir;
    dir.WriteFile(c.list.file, c.start);
    const std::u16string path = dir.device() + platform::Utf8ToUtf16(c.list.file);
    const testing_support::LogCapture log;
    {
      testing_support::OvertakingFileSystem elsewhere([&](int call) {
        if (call != 1) return;
        dir.WriteFile("theirs.tmp", c.theirs);
        ASSERT_EQ(std::rename(dir.Path("theirs.tmp").c_str(), dir.Path(c.list.file).c_str()), 0);
      });
      ASSERT_TRUE(c.list.changeAndSave(path));
    }
    const std::vector<std::string> names = c.names(path);
    ASSERT_EQ(names.size(), 3u) << dir.ReadFile(c.list.file);
    EXPECT_EQ(names[0], c.first);
    EXPECT_EQ(names[1], c.other);
    EXPECT_TRUE(log.Contains(std::string(c.list.file) +
                             " was changed by another program while this one ran: 1 added"))
        << log.Text();
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// Another program's rewrite of a file in place, at the same size, that puts the file's
// modification time back as it was.
void RewriteInPlaceKeepingTheTime(const TempFolder& dir, const std::string& file,
                                  const std::string& from, const std::string& to) {
  const std::string path = dir.Path(file);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string text = dir.ReadFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, from.size(), to);
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  std::fclose(f);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// On a memory card's FAT (modification times in 2-second steps, the change time equal to them)
// another program rewrites a list in place at the same size, between the read and the save or
// while the save runs (after the save read it, just before its rename): the file's stamp is as
// it was, its bytes are not. The save sees it by the bytes, and the user's change is merged into
// the file as it is now: the other program's "Kremlyn" stays.
TEST(UserFileSaves, ARewriteInPlaceThatLeavesTheStampAsItWasIsMergedInto) {
  const std::string starts[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n<poi lat=\"55.75\" "
      "lon=\"37.6\"><caption>Kremlin</caption></poi>\n</favorites>\n",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<peers>\n<peer><name>Kremlin</name><desc>"
      "</desc><phone>1</phone></peer>\n</peers>\n",
      "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
      "1,Kremlin,55.752000,37.617000,46357.4166667,0,1,3,0,65535,Red Square gate 3,0,0,0,492,6,"
      "0,17\r\n",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><maxfps>20</maxfps><dayskin>"
      "Kremlin.skn</dayskin></config>\n",
  };
  static_assert(std::size(starts) == std::size(kLists));
  for (size_t i = 0; i < std::size(kLists) * 2; ++i) {
    const List& list = kLists[i / 2];
    const bool beforeTheSave = i % 2 == 0;
    SCOPED_TRACE(std::string(list.file) +
                 (beforeTheSave ? ", before the save" : ", while the save runs"));
    TempFolder dir;
    dir.WriteFile(list.file, starts[i / 2]);
    const testing_support::FatTimesFileSystem fat;
    const testing_support::LogCapture log;
    const auto rewrite = [&] { RewriteInPlaceKeepingTheTime(dir, list.file, "Kremlin", "Kremlyn"); };
    {
      testing_support::OvertakingFileSystem elsewhere([&](int call) {
        if (call == 1 && !beforeTheSave) rewrite();
      });
      ASSERT_TRUE(list.changeAndSave(dir.device() + platform::Utf8ToUtf16(list.file),
                                     [&] { if (beforeTheSave) rewrite(); }));
    }
    std::string text;  // the XML lists are written in UTF-16: their ASCII is every other byte
    for (char c : dir.ReadFile(list.file))
      if (c != '\0') text += c;
    EXPECT_NE(text.find("Kremlyn"), std::string::npos) << text;
    EXPECT_EQ(text.find("Kremlin"), std::string::npos) << text;
    EXPECT_TRUE(log.Contains(std::string(list.file) +
                             " was changed by another program while this one ran: "))
        << log.Text();
  }
}

}  // namespace
}  // namespace nivalo
