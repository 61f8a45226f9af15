#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "app/app_settings.h"
#include "platform/files.h"
#include "support/overtaking_file_system.h"
#include "xml_test_util.h"

namespace nivalo {

namespace {

using xml_test::ProgramFolder;
using xml_test::Utf8;

// Every field as one line each, so a mismatch shows which keys differ.
std::string Dump(const AppSettings& s) {
  std::ostringstream o;
  auto w = [](const std::u16string& t) { return platform::Utf16ToUtf8(t); };
  o << "bluetoothMode " << s.bluetoothMode << "\nport " << s.port << "\nbaudrate " << s.baudrate
    << "\nreadmode " << s.readmode << "\nmapdirectory " << w(s.mapdirectory) << "\ntranslatexml "
    << w(s.translatexml) << "\nwptfile " << w(s.wptfile) << "\ndayskin " << w(s.dayskin)
    << "\nnightskin " << w(s.nightskin) << "\ncurrentskin " << s.currentskin
    << "\nautochangeskin " << s.autochangeskin << "\nantialiasing " << s.antialiasing
    << "\norientation " << s.orientation << "\nminangle " << s.minangle << "\nminspeed "
    << s.minspeed << "\nmaxfps " << s.maxfps << "\nautoroute " << s.autoroute
    << "\noptimalmaxvalue " << s.optimalmaxvalue << "\noptimalmaxvaluespeed "
    << s.optimalmaxvaluespeed << "\nshortfast " << s.shortfast << "\nvehicle " << s.vehicle
    << "\nmaporientation " << s.maporientation << "\nstickto " << s.stickto << "\nsticktoroad "
    << s.sticktoroad << "\nviewpos " << s.viewpos.x << ", " << s.viewpos.y << "\nmapposabs "
    << s.mapposabs.x << ", " << s.mapposabs.y << "\nviewto " << s.viewto << "\nscale " << s.scale
    << "\nscaleuser " << s.scaleuser << "\naxy " << s.axy << "\nayz " << s.ayz << "\nayzuser "
    << s.ayzuser << "\nunpaved " << s.unpaved << "\nsavetrack " << s.savetrack
    << "\nselectedcountry " << w(s.selectedcountry) << "\nselectedregion "
    << w(s.selectedregion) << "\nselectedcity " << w(s.selectedcity) << "\n";
  return o.str();
}

std::string ReadSource(const std::string& name) {
  std::ifstream in(xml_test::SourceData(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AppSettingsTest : public ::testing::Test {
 protected:
  int Load(const std::string& bytes) { return settings.Load(folder.Write("config.xml", bytes)); }
  ProgramFolder folder;
  AppSettings settings;
};

TEST_F(AppSettingsTest, Defaults) {
  EXPECT_EQ(settings.readmode, 2);
  EXPECT_EQ(settings.mapdirectory, u"Maps\\");
  EXPECT_EQ(settings.translatexml, u"data\\language\\russian.xml");
  EXPECT_EQ(settings.wptfile, u"waypoints.wpt");
  EXPECT_EQ(settings.maxfps, 25);
  EXPECT_EQ(settings.autoroute, 4);
  EXPECT_FLOAT_EQ(settings.optimalmaxvaluespeed, 0.0695f);
  EXPECT_EQ(settings.viewpos, (FloatPoint{-360.0f, -360.0f}));
  EXPECT_EQ(settings.scale, -1.0f);
  EXPECT_TRUE(settings.autochangeskin);
  EXPECT_TRUE(settings.savetrack);
  EXPECT_FALSE(settings.unpaved);
}

TEST_F(AppSettingsTest, GoldenFileReadsAndWritesBackByteForByte) {
  const std::string golden = ReadSource("config.xml");
  ASSERT_FALSE(golden.empty());
  ASSERT_EQ(Load(golden), 1);
  EXPECT_EQ(settings.port, 3);
  EXPECT_EQ(settings.mapdirectory, u"\\Storage Card\\Maps\\");
  EXPECT_EQ(settings.viewpos, (FloatPoint{37.625f, 55.75f}));
  EXPECT_EQ(settings.selectedregion, u"Север & \"Юг\" <1>");
  EXPECT_EQ(settings.selectedcity, u"Москва");

  ASSERT_EQ(settings.Save(folder.Path("written.xml")), 1);
  EXPECT_EQ(folder.Read("written.xml"), golden);
}

// A value with an unpaired surrogate reads as what it is written back as, so rewriting the file
// no longer changes it.
TEST_F(AppSettingsTest, UnpairedSurrogateSurvivesTheRoundTrip) {
  ASSERT_EQ(Load(ReadSource("settings-unpaired-surrogate.xml")), 1);
  const std::u16string read = settings.translatexml;
  EXPECT_EQ(read, u"\uFFFD\uFFFD");
  ASSERT_EQ(settings.Save(folder.Path("again.xml")), 1);
  AppSettings reread;
  ASSERT_EQ(reread.Load(folder.Path("again.xml")), 1);
  EXPECT_EQ(reread.translatexml, read);
  EXPECT_EQ(Dump(reread), Dump(settings));
}

TEST_F(AppSettingsTest, DefaultsAreWrittenInTheFileFormat) {
  ASSERT_EQ(settings.Save(folder.Path("config.xml")), 1);
  std::string bytes = folder.Read("config.xml");
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
  std::string utf8 = platform::Utf16ToUtf8(text);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_THAT(utf8, ::testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n\r\n"
                                          "    <config>\r\n        <device>\r\n"
                                          "            <bluetoothMode>0</bluetoothMode>\r\n"));
  EXPECT_THAT(utf8, ::testing::HasSubstr(
                        "            <optimalmaxvalue>0.500000</optimalmaxvalue>\r\n"
                        "            <optimalmaxvaluespeed>0.069500</optimalmaxvaluespeed>\r\n"));
  EXPECT_THAT(utf8, ::testing::HasSubstr("<viewpos>-360.000000, -360.000000</viewpos>\r\n"));
  EXPECT_THAT(utf8, ::testing::HasSubstr("            <selectedcity></selectedcity>\r\n"
                                         "        </search>\r\n    </config>\r\n"));
  EXPECT_THAT(utf8, ::testing::EndsWith("    </config>\r\n"));
}

TEST_F(AppSettingsTest, KeyConversions) {
  struct Case {
    const char* body;  // inside <config>
    std::function<void(AppSettings&)> expect;  // applied to defaults
  } cases[] = {
      {"<navigation><minangle>1</minangle><minspeed>-7</minspeed></navigation>",
       [](AppSettings& s) { s.minangle = 2; s.minspeed = 2; }},
      {"<maxfps>-30</maxfps>", [](AppSettings& s) { s.maxfps = 30; }},
      {"<maxfps>-2147483648</maxfps>", [](AppSettings& s) { s.maxfps = 2147483647; }},
      {"<viewpos>0, 55.5</viewpos>", [](AppSettings&) {}},
      {"<viewpos>37.6, 55.7</viewpos><mapposabs>37.6\n55.7</mapposabs>",
       [](AppSettings& s) { s.viewpos = s.mapposabs = FloatPoint{37.6f, 55.7f}; }},
      {"<viewpos>37.6</viewpos>", [](AppSettings&) {}},
      {"<unpaved>5</unpaved><savetrack>0</savetrack><autochangeskin>x</autochangeskin>",
       [](AppSettings& s) { s.unpaved = true; s.savetrack = false; s.autochangeskin = false; }},
      // A key outside its group still counts; text around digits is ignored like _wtol.
      {"<port>3</port><baudrate>  9600 baud</baudrate><vehicle>abc</vehicle>",
       [](AppSettings& s) { s.port = 3; s.baudrate = 9600; }},
      // Out-of-range values are stored as read.
      {"<readmode>9</readmode><maporientation>7</maporientation><sticktoroad>33</sticktoroad>",
       [](AppSettings& s) { s.readmode = 9; s.maporientation = 7; s.sticktoroad = 33; }},
      {"<scale>2.5e1</scale><axy> -12.25</axy><optimalmaxvalue>x</optimalmaxvalue>",
       [](AppSettings& s) { s.scale = 25.0f; s.axy = -12.25f; s.optimalmaxvalue = 0.0f; }},
      {"<orientation>3</orientation>", [](AppSettings& s) { s.orientation = 3; }},
      {"<wptfile> spaced  name </wptfile><selectedcity></selectedcity>",
       [](AppSettings& s) { s.wptfile = u" spaced  name "; s.selectedcity = u""; }},
      // Unknown keys and wrappers are ignored; the known key inside still counts.
      {"<foo>5</foo><Port>4</Port><extra><port>6</port></extra>",
       [](AppSettings& s) { s.port = 6; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    AppSettings actual;
    ASSERT_EQ(actual.Load(folder.Write("c.xml", std::string("<config>") + c.body + "</config>")), 1);
    AppSettings expected;
    c.expect(expected);
    EXPECT_EQ(Dump(actual), Dump(expected));
  }
}

TEST_F(AppSettingsTest, Utf8FileWithCyrillicWhateverItsDeclaration) {
  ASSERT_EQ(Load(Utf8(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<config><search>"
                      u"<selectedcountry>Россия</selectedcountry>"
                      u"<selectedcity>Санкт-Петербург</selectedcity></search></config>")),
            1);
  EXPECT_EQ(settings.selectedcountry, u"Россия");
  EXPECT_EQ(settings.selectedcity, u"Санкт-Петербург");
}

TEST_F(AppSettingsTest, MalformedFileKeepsDefaultsForWhatWasNotRead) {
  EXPECT_EQ(Load("<config>\n<port>4</port>\n<baudrate>9600</port>\n<maxfps>5</maxfps></config>"), 0);
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("Parse error at line 3: mismatched tag\n"));
  AppSettings expected;
  expected.port = 4;
  EXPECT_EQ(Dump(settings), Dump(expected));
}

TEST_F(AppSettingsTest, MissingFileKeepsEveryDefault) {
  EXPECT_EQ(settings.Load(folder.Path("none.xml")), 0);
  EXPECT_EQ(Dump(settings), Dump(AppSettings()));
}

TEST_F(AppSettingsTest, NamesWithMarkupCannotInjectKeys) {
  const std::u16string city = u"</selectedcity><port>7</port><selectedcity>A & \"B\" <C>";
  settings.selectedcity = city;
  settings.selectedregion = u"Ленинградская обл.";
  settings.unpaved = true;
  settings.autochangeskin = false;
  ASSERT_EQ(settings.Save(folder.Path("config.xml")), 1);

  AppSettings reread;
  ASSERT_EQ(reread.Load(folder.Path("config.xml")), 1);
  EXPECT_EQ(reread.selectedcity, city);
  EXPECT_EQ(reread.port, 0);
  EXPECT_EQ(Dump(reread), Dump(settings));
}

TEST_F(AppSettingsTest, OrientationIsReadButNeverWritten) {
  ASSERT_EQ(Load("<config><navigation><orientation>2</orientation></navigation></config>"), 1);
  EXPECT_EQ(settings.orientation, 2);
  ASSERT_EQ(settings.Save(folder.Path("out.xml")), 1);
  EXPECT_EQ(folder.Read("out.xml").find(xml_test::Utf16Le(u"<orientation>", false)), std::string::npos);
}

TEST_F(AppSettingsTest, SaveToAnUncreatableFileWritesNothing) {
  EXPECT_EQ(settings.BeginSave(folder.Path("missing\\config.xml")), 0);
  settings.WriteElements();
  EXPECT_EQ(settings.EndSave(), 1);
  EXPECT_FALSE(folder.Exists("missing"));
  // The next document is unaffected by the failed one.
  ASSERT_EQ(settings.Save(folder.Path("config.xml")), 1);
  AppSettings reread;
  EXPECT_EQ(reread.Load(folder.Path("config.xml")), 1);
}

TEST_F(AppSettingsTest, InstanceIsOneObject) {
  // The program's settings start at the defaults; what start-up loads into them is what every
  // later caller reads and what the exit saves.
  AppSettings& program = AppSettingsInstance();
  EXPECT_EQ(Dump(program), Dump(settings));
  ASSERT_EQ(program.Load(folder.Write("config.xml", "<config><maxfps>12</maxfps></config>")), 1);
  EXPECT_EQ(AppSettingsInstance().maxfps, 12);
  AppSettingsInstance().vehicle = 2;
  ASSERT_EQ(AppSettingsInstance().Save(folder.Path("saved.xml")), 1);
  AppSettings reread;
  ASSERT_EQ(reread.Load(folder.Path("saved.xml")), 1);
  EXPECT_EQ(reread.maxfps, 12);
  EXPECT_EQ(reread.vehicle, 2);
  // Back to the defaults for whatever runs next in this process.
  ASSERT_EQ(settings.Save(folder.Path("defaults.xml")), 1);
  ASSERT_EQ(program.Load(folder.Path("defaults.xml")), 1);
  EXPECT_EQ(Dump(program), Dump(settings));
}

}  // namespace

}  // namespace nivalo

namespace nivalo {
namespace {

// config.xml is one of the user's files: one of another kind, or not read whole, is said and
// kept as it is, not replaced by the defaults; into one another program changed while the
// program ran, the settings this run changed go, the others stay as that program left them. A
// file of keys alone counts as settings; settings unchanged are not written.
TEST(AppSettingsFile, WrittenWhenChangedNeverOverARefusedFileAndMergedIntoAnotherProgramsChange) {
  const struct {
    const char* what;
    std::string file;
    std::string elsewhere;  // written after the read; empty: nothing
    bool change;            // this run sets vehicle 1
    bool written;
    int port;  // as then read
    const char* said;
  } cases[] = {
      {"another kind", "<favorites><poi lat=\"1\" lon=\"2\"/></favorites>", "", true, false, 0,
       "config.xml is not read: its root element is <favorites>, not <config>"},
      {"not read whole", "<config><vehicle>5</vehicle><port>3", "", true, false, 0,
       "config.xml is damaged"},
      {"changed elsewhere", "<config><vehicle>5</vehicle></config>",
       "<config><vehicle>25</vehicle><port>7</port></config>", true, true, 7,
       "config.xml was changed by another program while this one ran: 1 settings of this run "
       "merged into it"},
      {"changed elsewhere, nothing here", "<config><vehicle>5</vehicle></config>",
       "<config><vehicle>25</vehicle><port>7</port></config>", false, false, 7, ""},
      {"a key alone", "<port>3</port>", "", true, true, 3, ""},
      {"settings", "<config><vehicle>5</vehicle><port>4</port></config>", "", true, true, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    AppSettings settings;
    settings.Load(folder.Write("config.xml", c.file));
    if (!c.elsewhere.empty()) folder.Write("config.xml", c.elsewhere);
    const std::string before = folder.Read("config.xml");
    if (c.change) settings.vehicle = 1;
    EXPECT_EQ(settings.Save(folder.Path("config.xml")), c.written || !c.change ? 1 : 0);
    EXPECT_NE(folder.Log().find(c.said), std::string::npos) << folder.Log();
    if (!c.written) {
      EXPECT_EQ(folder.Read("config.xml"), before);
      continue;
    }
    AppSettings reread;
    ASSERT_EQ(reread.Load(folder.Path("config.xml")), 1);
    EXPECT_EQ(reread.vehicle, 1);
    EXPECT_EQ(reread.port, c.port);
  }
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// Another program puts its own config.xml in place while the settings are written (after the
// save read it, just before the rename), once or at every write: the save sees it by the file's
// stamp, and the settings this run changed go into the file as it is then, the others stay as
// that program left them; meanwhile the file is locked, so a program that takes the lock waits.
TEST(AppSettingsFile, AFilePutInPlaceWhileTheSettingsAreWrittenIsMergedInto) {
  for (const int writes : {1, 3, 1000000}) {
    SCOPED_TRACE(writes);
    xml_test::ProgramFolder folder;
    AppSettings settings;
    settings.Load(folder.Write("config.xml", "<config><vehicle>5</vehicle></config>"));
    settings.vehicle = 1;
    int lockedMeanwhile = 0, calls = 0;
    {
      testing_support::OvertakingFileSystem elsewhere([&](int call) {
        calls = call;
        const std::string path = platform::NativePath(folder.Path("config.xml"));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) ++lockedMeanwhile;
        if (fd >= 0) ::close(fd);
        if (call > writes) return;
        folder.Write("theirs.xml", "<config><vehicle>25</vehicle><port>" + std::to_string(call) +
                                       "</port></config>");
        ASSERT_EQ(std::rename(platform::NativePath(folder.Path("theirs.xml")).c_str(), path.c_str()),
                  0);
      });
      EXPECT_EQ(settings.Save(folder.Path("config.xml")), 1);
    }
    EXPECT_GE(lockedMeanwhile, 1);
    AppSettings reread;
    ASSERT_EQ(reread.Load(folder.Path("config.xml")), 1);
    EXPECT_EQ(reread.vehicle, 1);
    // The other program's last write before the last try; a writer that never stops gets that
    // try written whatever it does.
    EXPECT_EQ(reread.port, std::min(writes, calls - 1));
    EXPECT_EQ(settings.port, reread.port);
    EXPECT_THAT(folder.Log(), ::testing::HasSubstr("config.xml was changed by another program "
                                                   "while this one ran: 1 settings of this run"));
  }
}

}  // namespace
}  // namespace nivalo
