// The speedcam.txt reader and the warning prompts it queues.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/tracer.h"
#include "mapview/map_view.h"
#include "routing/speed_camera_set.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

// Loads the text as speedcam.txt; the cameras read.
std::vector<SpeedCamera> LoadText(SpeedCameraSet& set, const std::string& text, bool* ok) {
  // The folder is local to this call, so the file is written, read and done with before the
  // function returns.
  testing_support::TempFolder dir;
  dir.WriteFile("speedcam.txt", text);
  *ok = set.Load(dir.device() + u"speedcam.txt");
  std::vector<SpeedCamera> out;
  // The set holds its items through a base type, so the downcast relies on each of them being a
  // camera. The cameras are copied out and stay usable whatever happens to the set.
  for (const auto& item : set.Items()) out.push_back(static_cast<const SpeedCamera&>(*item));
  return out;
}

TEST(SpeedCameraFile, FieldsOfALine) {
  SpeedCameraSet set;
  bool ok = false;
  // The first line is the header and yields no camera. The two camera lines end differently, CR LF
  // and LF alone, and the first carries a seventh field, a name, that must not disturb the six
  // before it.
  auto cams = LoadText(set, "X,Y,TYPE,SPEED,DIRTYPE,DIRECTION\r\n37.5,55.75,1,60,0,90,Tverskaya\r\n"
                            "-0.5,10,150,0,2,-45\n", &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(set.IsLoaded());
  ASSERT_EQ(cams.size(), 2u);
  // trunc(37.5 x 186413.52) and trunc(55.75 x 186413.52).
  EXPECT_EQ(cams[0].x, 6990507);
  EXPECT_EQ(cams[0].y, 10392553);
  EXPECT_EQ(cams[0].Type(), 1);
  EXPECT_EQ(cams[0].speedLimit, 60);
  EXPECT_EQ(cams[0].speedText, u"60");
  EXPECT_EQ(cams[0].directionType, 0);
  EXPECT_EQ(cams[0].Direction(), 90);
  // -0.5 x 186413.52 is -93206.76; rounding down would give -93207 instead.
  EXPECT_EQ(cams[1].x, -93206);  // truncated toward zero
  EXPECT_EQ(cams[1].Type(), 150);
  EXPECT_EQ(cams[1].speedText, u"");  // no limit, no text
  EXPECT_EQ(cams[1].directionType, 2);
  EXPECT_EQ(cams[1].Direction(), -45);
}

// The file's scale would put 180 degrees a unit past the world's edge: the ends of the axes
// stay on the world.
TEST(SpeedCameraFile, TheEndsOfTheAxesLieOnTheWorldsEdge) {
  SpeedCameraSet set;
  bool ok = false;
  auto cams = LoadText(set, "h\n180,90,1,60,0,0\n-180,-90,1,60,0,0\n179.99,0,1,60,0,0\n", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(cams.size(), 3u);
  // 180 x 186413.52 is 33554433.6, which truncates to 33554433, one more than 1 << 25, so this
  // value has to be clamped.
  EXPECT_EQ(cams[0].x, 1 << 25);
  // 90 x 186413.52 is 16777216.8, which truncates to exactly 1 << 24: latitude reaches the edge
  // without passing it.
  EXPECT_EQ(cams[0].y, 1 << 24);
  EXPECT_EQ(cams[1].x, -(1 << 25));
  EXPECT_EQ(cams[1].y, -(1 << 24));
  EXPECT_EQ(cams[2].x, 33552569);  // trunc(179.99 x 186413.52), inside the edge
}

TEST(SpeedCameraFile, BadLinesSkipThatLineOnly) {
  // Its first six fields make a valid camera, so only the length, 413 characters, can be the
  // reason to skip it.
  const std::string longLine = "1,1,1,60,0,0," + std::string(400, 'x') + "\n";
  const std::string twoCameras = "39.17,57.0,2,50,0,0\n39.18,57.0,2,50,0,0\n";
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string, built from literals with the s suffix where a NUL is inside: a plain literal
    // would end at the NUL and the case would lose the rest of its text.
    std::string text;
    // Also decides the expected result of Load: a file that yields no camera counts as not loaded,
    // even when it could be opened.
    size_t cameras;
  } cases[] = {
      {"NUL inside a line", "header\n40.16,55.75,1,60\0,0,90\n"s + twoCameras, 2},
      {"NUL inside the header", "hea\0der\n"s + twoCameras, 2},
      {"NUL at a line's start", "h\n\0\n"s + twoCameras, 2},
      {"type holds no number", "h\n37.5,55.75,abc,60,0,90\n" + twoCameras, 2},
      {"limit holds no number", "h\n37.5,55.75,1,sixty,0,90\n" + twoCameras, 2},
      {"direction type holds no number", "h\n37.5,55.75,1,60,-,90\n" + twoCameras, 2},
      {"direction holds no number", "h\n37.5,55.75,1,60,0,east\n" + twoCameras, 2},
      {"empty fields read as 0", "h\n37.5,55.75,,,,\n", 1},
      {"header only", "X,Y,TYPE\n", 0},
      {"empty file", "", 0},
      {"no usable line", "X,Y\n\nabc,def,1\n,,,\n", 0},
      {"long line between good ones", "h\n1,2,1,60,0,0\n" + longLine + "3,4,2,50,0,0\n", 2},
      {"long line at the end without newline", "h\n1,2,1,60,0,0\n" + std::string(300, '7'), 1},
      {"long header", std::string(300, 'h') + "\n1,2,1,60,0,0\n", 1},
      {"latitude out of range", "h\n1,95,1,60,0,0\n1,2,1,60,0,0\n", 1},
      {"missing fields read as 0", "h\n1,2\n", 1},
      {"nan and inf are no numbers", "h\nnan,2,1\n1,inf,1\n", 0},
  };
  for (const Case& c : cases) {
    SpeedCameraSet set;
    bool ok = false;
    auto cams = LoadText(set, c.text, &ok);
    EXPECT_EQ(cams.size(), c.cameras) << c.what;
    EXPECT_EQ(ok, c.cameras > 0) << c.what;
    EXPECT_EQ(set.IsLoaded(), c.cameras > 0) << c.what;
    // Where the two good lines follow a bad one, both are read.
    if (c.text.ends_with(twoCameras) && cams.size() == 2) {
      // The count alone would not notice a bad line read in place of a good one. The two
      // longitudes differ, giving 7301817 and 7303681, so this checks which lines were read and in
      // what order.
      EXPECT_EQ(cams[0].x, int32_t(39.17 * 186413.52)) << c.what;
      EXPECT_EQ(cams[1].x, int32_t(39.18 * 186413.52)) << c.what;
    }
  }
}

TEST(SpeedCameraFile, EachSkippedLineIsLoggedWithItsNumber) {
  testing_support::TempFolder dir;
  // The tracer has to be open before the load, as the skipped lines are reported while the file is
  // being read.
  ASSERT_NE(TracerOpen((dir.device() + u"tracer.txt").c_str()), nullptr);
  SpeedCameraSet set;
  bool ok = false;
  using namespace std::string_literals;
  LoadText(set, "h\n37.5,55.75,abc,60,0,90\n1,2,1,60\0\n\n1,2,1,60,0,0\n"s, &ok);
  TracerClose();
  EXPECT_TRUE(ok);
  const std::string log = dir.ReadFile("tracer.txt");
  EXPECT_NE(log.find("speedcam.txt: line 2 skipped (no camera)"), std::string::npos) << log;
  EXPECT_NE(log.find("speedcam.txt: line 3 skipped (not text)"), std::string::npos) << log;
  EXPECT_EQ(log.find("line 4"), std::string::npos) << log;  // an empty line is no damage
}

// Lines may hold 255 characters before their line end: one of exactly that length is read,
// one byte longer is skipped as too long; a carriage return before the line feed is no part of
// the line.
TEST(SpeedCameraFile, TheLongestLineIsReadOneByteMoreIsNot) {
  // The prefix is 21 characters, so a length of 255 adds 234 fillers, all in the seventh field. A
  // length below 21 would wrap the unsigned subtraction.
  auto padded = [](size_t length, const char* end) {
    std::string line = "37.5,55.75,1,60,0,90,";
    return line + std::string(length - line.size(), 'x') + end;
  };
  struct Case {
    size_t length;
    const char* end;
    size_t cameras;
  } cases[] = {{255, "\n", 1}, {256, "\n", 0}, {255, "\r\n", 1}, {256, "\r\n", 0}, {254, "\n", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << (c.end[0] == '\r' ? " CR LF" : " LF"));
    testing_support::LogCapture log;
    SpeedCameraSet set;
    bool ok = false;
    // A camera line after it shows that reading goes on at the next line.
    auto cams = LoadText(set, "h\n" + padded(c.length, c.end) + "1,2,1,50,0,0\n", &ok);
    ASSERT_EQ(cams.size(), c.cameras + 1);
    if (c.cameras == 1) {
      // The padded line has direction 90 and the line after it 0, so this tells that the first
      // camera came from the padded line.
      EXPECT_EQ(cams[0].Direction(), 90);
    }
    // One message for a line that is too long and none for one that fits: the rest of a long line
    // must not be reported as a line of its own.
    EXPECT_EQ(log.Count("speedcam.txt: line 2 skipped (longer than 255 characters)"),
              1 - c.cameras)
        << log.Text();
  }
}

// Where the file stops without a line end, its last line may be cut: it is read when it holds
// every field (a camera's six), else skipped; either way the log names the file.
TEST(SpeedCameraFile, ALastLineWithoutLineEndIsNamedAndReadOnlyWhole) {
  struct Case {
    // A line cut inside a number still parses: 1,6 may be the start of 1,60 and would give a limit
    // of 6. Hence a short last line is skipped here, while a short line with its line end is read
    // with the missing fields as 0.
    const char* last;
    int32_t limit;  // of the last camera; -1: the line is skipped
    const char* logged;
  } cases[] = {
      {"37.5,55.75,1,60,0,90", 60, "speedcam.txt: line 3 has no line end: taken\n"},
      {"37.5,55.75,1,60,0,90,Tverskaya", 60, "speedcam.txt: line 3 has no line end: taken\n"},
      {"37.5,55.75,1,60,0,90\r", 60, "speedcam.txt: line 3 has no line end: taken\n"},
      {"37.5,55.75,1,6", -1, "speedcam.txt: line 3 skipped (cut: no line end)\n"},
      {"37.5,55.7", -1, "speedcam.txt: line 3 skipped (cut: no line end)\n"},
      {"37.5,55.75,1,60,0,90\n", 60, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    testing_support::LogCapture log;
    SpeedCameraSet set;
    bool ok = false;
    auto cams = LoadText(set, std::string("h\n1,2,1,50,0,0\n") + c.last, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(cams.size(), c.limit < 0 ? 1u : 2u);
    if (c.limit >= 0) {
      EXPECT_EQ(cams[1].speedLimit, c.limit);
      EXPECT_EQ(cams[1].y, 10392553);
    }
    if (c.logged) {
      EXPECT_EQ(log.Count(c.logged), 1u) << log.Text();
    } else {
      EXPECT_EQ(log.Text().find("line 3"), std::string::npos) << log.Text();
    }
  }
}

TEST(SpeedCameraFile, MissingFileLeavesTheSetEmpty) {
  SpeedCameraSet set;
  EXPECT_FALSE(set.Load(u"\\no\\such\\speedcam.txt"));
  EXPECT_EQ(set.Count(), 0u);
}

TEST(SpeedCameraFile, CutFieldEndsAtComma) {
  // A writable array, because CutField ends the field by overwriting the comma with a NUL.
  char text[] = "12,ab";
  char* rest = SpeedCameraSet::CutField(text);
  EXPECT_STREQ(text, "12");
  EXPECT_STREQ(rest, "ab");
  // Without a comma the result points at the text's own terminator, so what remains is an empty
  // string and not a null pointer.
  char* end = SpeedCameraSet::CutField(rest);
  EXPECT_EQ(*end, '\0');
}

struct Recorded {
  std::vector<std::u16string> files;
  int plays = 0;
};

// Both callbacks hold a reference to r, which must live for as long as the set may warn.
SpeedCameraSet::PromptOutput RecordInto(Recorded& r) {
  return {[&r](const std::u16string& f) { r.files.push_back(f); }, [&r] { ++r.plays; }};
}

// The limits sit on both sides of each step: 10 and 20 have their own file, 11 and 21 go up to the
// next ten, anything above 120 shares one file, and 0 leaves out the limit prompts.
TEST(SpeedCameraWarning, KindAndLimitFiles) {
  struct Case {
    int32_t type;
    uint16_t limit;
    std::vector<std::u16string> files;
  } cases[] = {
      {1, 10, {u"camera.ogg", u"limit.ogg", u"10kmph.ogg"}},
      {2, 11, {u"camera.ogg", u"limit.ogg", u"20kmph.ogg"}},
      {3, 20, {u"red_semaphore.ogg", u"limit.ogg", u"20kmph.ogg"}},
      {4, 21, {u"speed_piece_of_road.ogg", u"limit.ogg", u"30kmph.ogg"}},
      {150, 120, {u"counter_motion.ogg", u"limit.ogg", u"120kmph.ogg"}},
      {5, 121, {u"ambush.ogg", u"limit.ogg", u"120and_more_kmph.ogg"}},
      {1, 0, {u"camera.ogg"}},
  };
  for (const Case& c : cases) {
    SpeedCameraSet set;
    Recorded r;
    set.SetPromptOutput(RecordInto(r));
    set.SetSoundFolder(u"\\prog\\sound\\Warn");
    auto cam = std::make_unique<SpeedCamera>();
    cam->x = cam->y = 10;
    cam->kind = c.type;
    cam->speedLimit = c.limit;
    // Taken before the move, since the set owns the camera afterwards and Warn and SelectItem
    // still need to name it.
    SpeedCamera* raw = cam.get();
    set.AddItem(std::move(cam));
    // Warn refuses a camera that is not the selected one. The comparison below covers both calls,
    // so it also shows that the refused one queued nothing.
    EXPECT_FALSE(set.Warn(*raw, 100));  // none current yet
    set.SelectItem(raw);
    EXPECT_TRUE(set.Warn(*raw, 100));
    std::vector<std::u16string> want;
    // The folder was set without a closing backslash, so the set has to put one between folder and
    // file name.
    for (const auto& f : c.files) want.push_back(u"\\prog\\sound\\Warn\\" + f);
    EXPECT_EQ(r.files, want) << c.type << " " << c.limit;
    // The files are queued one by one, then started together with a single play.
    EXPECT_EQ(r.plays, 1);
  }
}

TEST(SpeedCameraFile, AMapViewLoadsIntoItsOwnSet) {
  testing_support::TempFolder dir;
  dir.WriteFile("speedcam.txt", "X,Y,TYPE,SPEED,DIRTYPE,DIRECTION\n37.5,55.75,1,60,0,90\n");
  MapView view{nullptr, nullptr, "", u""};
  // The view has a set before anything is loaded or lent to it; the last check dereferences this
  // pointer.
  ASSERT_NE(view.GetSpeedCameras(), nullptr);
  EXPECT_EQ(view.LoadSpeedCameras(dir.device() + u"speedcam.txt"), 1);
  EXPECT_EQ(view.GetSpeedCameras()->Items().size(), 1u);
}

}  // namespace
}  // namespace nivalo
