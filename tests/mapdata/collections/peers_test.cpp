// peers.xml and the peer markers: round trips, plug-in messages (bounded, checked, logged with
// the position once), the prime marker's place, bounds, headings, and that the user's file is
// never replaced by the part of it that could be read.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/geo_format.h"
#include "app/tracer.h"
#include "mapdata/collections/another_kind.h"
#include "mapdata/peer_directory.h"
#include "mapdata/peer_marker.h"
#include "support/gps_fix.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

using testing_support::TempFolder;

std::string PeersDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<peers>\n" + body + "</peers>\n";
}

using testing_support::FixAt;

const char kTwoPeers[] =
    "<peer><name>Иван</name><desc>Синяя машина</desc><owner>Пётр</owner>"
    "<phone>+79001234567</phone><ipaddr>10.0.0.7</ipaddr></peer>\n"
    "<peer><name>Anna</name><desc></desc><phone>123</phone></peer>\n";

TEST(PeersFile, ReadsFieldsAndAPeerWithoutOwnerGetsAnEmptyOne) {
  TempFolder dir;
  dir.WriteFile("peers.xml", PeersDocument(kTwoPeers));
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  ASSERT_TRUE(peers.Load(dir.device() + u"peers.xml"));
  ASSERT_EQ(peers.Count(), 2u);
  const PeerRecord& a = peers.Records()[0];
  EXPECT_EQ(a.id, -1);
  EXPECT_EQ(a.name, u"Иван");
  EXPECT_EQ(a.desc, u"Синяя машина");
  EXPECT_EQ(a.owner, u"Пётр");
  EXPECT_EQ(a.phone, u"+79001234567");
  EXPECT_EQ(a.ipaddr, u"10.0.0.7");
  EXPECT_EQ(peers.Records()[1].owner, u"");
  EXPECT_EQ(peers.Records()[1].ipaddr, u"");
}

TEST(PeersFile, RoundTripAfterAMessageAddedAPeer) {
  TempFolder dir;
  const std::u16string path = dir.device() + u"peers.xml";
  dir.WriteFile("peers.xml", PeersDocument(kTwoPeers));
  PeerMarkerSet markers;
  PeerDirectory out(&markers);
  ASSERT_TRUE(out.Load(path));
  EXPECT_TRUE(out.Save(path));  // nothing changed: nothing written, the file holds them all
  EXPECT_EQ(dir.ReadFile("peers.xml"), PeersDocument(kTwoPeers));
  const GpsFix fix = FixAt(30.3f, 59.9f);
  ASSERT_EQ(out.UpdateFromMessage(u"Ольга <&>", u"Сергей", 0, &fix, 1000), 1);
  EXPECT_TRUE(out.IsModified());
  ASSERT_TRUE(out.Save(path));

  PeerMarkerSet markers2;
  PeerDirectory in(&markers2);
  ASSERT_TRUE(in.Load(path));
  ASSERT_EQ(in.Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const PeerRecord& a = out.Records()[i];
    const PeerRecord& b = in.Records()[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.desc, a.desc);
    EXPECT_EQ(b.owner, a.owner);
    EXPECT_EQ(b.phone, a.phone);
    EXPECT_EQ(b.ipaddr, a.ipaddr);
    EXPECT_EQ(b.id, -1);
  }
  EXPECT_EQ(in.Records()[2].name, u"Ольга <&>");
  EXPECT_EQ(in.Records()[2].desc, u"Ольга <&>");
}

TEST(PeersFile, AFileNotReadWholeIsNotReplacedEvenAfterAMessage) {
  for (const bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "unreadable" : "cut short");
    TempFolder dir;
    const std::string whole = PeersDocument(kTwoPeers);
    const std::string cut = whole.substr(0, whole.find("Anna"));
    if (directory)
      dir.MakeDir("peers.xml");
    else
      dir.WriteFile("peers.xml", cut);
    const std::u16string path = dir.device() + u"peers.xml";
    PeerMarkerSet markers;
    PeerDirectory peers(&markers);
    EXPECT_FALSE(peers.Load(path));
    EXPECT_TRUE(peers.LastRead().Refused());
    const GpsFix fix = FixAt(1, 2);
    EXPECT_EQ(peers.UpdateFromMessage(u"New", u"Owner", 0, &fix, 0), 1);
    EXPECT_FALSE(peers.Save(path));
    if (!directory) {
      EXPECT_EQ(dir.ReadFile("peers.xml"), cut);
    }
  }
}

// A file with nothing in it (0 bytes, or no more than the XML declaration) holds nothing to
// protect: it reads as an empty directory, and the peer a message adds is saved.
TEST(PeersFile, AFileWithNothingInItIsAnEmptyDirectoryThatIsSaved) {
  for (const std::string& nothing : testing_support::EmptyXmlDocuments()) {
    SCOPED_TRACE(testing::PrintToString(nothing));
    TempFolder dir;
    dir.WriteFile("peers.xml", nothing);
    const std::u16string path = dir.device() + u"peers.xml";
    const testing_support::LogCapture log;
    PeerMarkerSet markers;
    PeerDirectory peers(&markers);
    EXPECT_FALSE(peers.Load(path));
    EXPECT_EQ(peers.Count(), 0u);
    EXPECT_FALSE(peers.LastRead().Refused());
    EXPECT_TRUE(log.Contains("peers.xml holds nothing\n")) << log.Text();
    const GpsFix fix = FixAt(1, 2);
    EXPECT_EQ(peers.UpdateFromMessage(u"New", u"Owner", 0, &fix, 0), 1);
    ASSERT_TRUE(peers.Save(path));
    PeerMarkerSet markersAgain;
    PeerDirectory again(&markersAgain);
    ASSERT_TRUE(again.Load(path));
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again.Records()[0].name, u"New");
  }
}

// A well-formed file of another kind (the settings, the favourites, a lone peer) is no peers
// file: none of it is read, the log names it, and a peer that a message adds afterwards does
// not make the directory write over it.
TEST(PeersFile, AFileWithAnotherRootElementIsRefusedSaidAndKeptEvenAfterAMessage) {
  const testing_support::AnotherKind files[] = {
      {"config", "<?xml version=\"1.0\"?>\n<config><vehicle>5</vehicle></config>\n"},
      {"settings", "<settings><peer><name>Inside</name><owner>O</owner></peer></settings>"},
      {"favorites",
       "<favorites><poi lat=\"1\" lon=\"2\"><caption>Дом</caption></poi></favorites>"},
      {"peer", "<peer><name>Alone</name></peer>"},
  };
  for (const auto& file : files) {
    testing_support::ExpectAnotherKindRefusedAndKept(
        "peers.xml", "peers", file, [](const std::u16string& path) {
          PeerMarkerSet markers;
          PeerDirectory peers(&markers);
          EXPECT_FALSE(peers.Load(path));
          EXPECT_EQ(peers.Count(), 0u);
          EXPECT_TRUE(peers.LastRead().Refused());
          const GpsFix fix = FixAt(1, 2);
          EXPECT_EQ(peers.UpdateFromMessage(u"New", u"Owner", 0, &fix, 0), 1);
          EXPECT_FALSE(peers.Save(path));
        });
  }
}

// A peer a message added goes into the file as another program left it meanwhile, once: a
// peer the other program added too (the same name and owner) is not added twice.
TEST(PeersFile, AnAddedPeerIsMergedIntoWhatAnotherProgramWroteMeanwhile) {
  const std::string ivan = "<peer><name>Иван</name><owner>Пётр</owner></peer>\n";
  const std::string olga = "<peer><name>Ольга</name><owner>Сергей</owner></peer>\n";
  const std::string oleg = "<peer><name>Олег</name><owner>Нина</owner></peer>\n";
  const struct {
    const char* what;
    std::string elsewhere;
    std::vector<std::u16string> names;
    const char* said;
  } cases[] = {
      {"another peer added there", PeersDocument(ivan + oleg), {u"Иван", u"Олег", u"Ольга"},
       "1 added merged into it"},
      {"the same peer added there", PeersDocument(ivan + olga + oleg),
       {u"Иван", u"Ольга", u"Олег"}, "nothing merged into it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::u16string path = dir.device() + u"peers.xml";
    dir.WriteFile("peers.xml", PeersDocument(ivan));
    const testing_support::LogCapture log;
    PeerMarkerSet markers;
    PeerDirectory peers(&markers);
    ASSERT_TRUE(peers.Load(path));
    const GpsFix fix = FixAt(30.3f, 59.9f);
    ASSERT_EQ(peers.UpdateFromMessage(u"Ольга", u"Сергей", 0, &fix, 1000), 1);
    dir.WriteFile("peers.xml", c.elsewhere);
    EXPECT_TRUE(peers.Save(path));
    EXPECT_TRUE(log.Contains(c.said)) << log.Text();
    PeerMarkerSet markers2;
    PeerDirectory again(&markers2);
    ASSERT_TRUE(again.Load(path));
    std::vector<std::u16string> names;
    for (const PeerRecord& r : again.Records()) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
  }
}

// After a merge save the directory holds what it wrote: a second save in the same run keeps the
// other program's peers, the peers it had keep their markers and the selection its peer.
TEST(PeersFile, ASecondSaveAfterAMergeKeepsTheOtherProgramsPeers) {
  const std::string ivan = "<peer><name>Иван</name><owner>Пётр</owner></peer>\n";
  const std::string oleg = "<peer><name>Олег</name><owner>Нина</owner></peer>\n";
  TempFolder dir;
  const std::u16string path = dir.device() + u"peers.xml";
  dir.WriteFile("peers.xml", PeersDocument(ivan));
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  ASSERT_TRUE(peers.Load(path));
  const GpsFix fix = FixAt(30.3f, 59.9f);
  ASSERT_EQ(peers.UpdateFromMessage(u"Ольга", u"Сергей", 0, &fix, 1000), 1);
  ASSERT_TRUE(peers.SelectRow(2));
  dir.WriteFile("peers.xml", PeersDocument(ivan + oleg));
  ASSERT_TRUE(peers.Save(path));
  std::vector<std::u16string> held;
  for (const PeerRecord& r : peers.Records()) held.push_back(r.name);
  EXPECT_EQ(held, (std::vector<std::u16string>{u"Иван", u"Олег", u"Ольга"}));
  ASSERT_NE(peers.Selected(), nullptr);
  EXPECT_EQ(peers.Selected()->name, u"Ольга");
  // Ольга's marker is the one her next message moves: no second one is made.
  const size_t markerCount = markers.Count();
  const GpsFix moved = FixAt(30.4f, 59.9f);
  ASSERT_EQ(peers.UpdateFromMessage(u"Ольга", u"Сергей", 0, &moved, 2000), 1);
  EXPECT_EQ(markers.Count(), markerCount);

  ASSERT_EQ(peers.UpdateFromMessage(u"Анна", u"Сергей", 0, &fix, 3000), 1);
  ASSERT_TRUE(peers.Save(path));
  PeerMarkerSet markers2;
  PeerDirectory again(&markers2);
  ASSERT_TRUE(again.Load(path));
  std::vector<std::u16string> names;
  for (const PeerRecord& r : again.Records()) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Иван", u"Олег", u"Ольга", u"Анна"}));
}

TEST(PeerMessages, OneRecordAndMarkerPerPeerAndTheFilesDescriptionAsLabel) {
  TempFolder dir;
  dir.WriteFile("peers.xml", PeersDocument(kTwoPeers));
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  ASSERT_TRUE(peers.Load(dir.device() + u"peers.xml"));

  // A peer of the file: its marker takes the file's description; nothing to save for it.
  GpsFix fix = FixAt(30.0f, 60.0f);
  ASSERT_EQ(peers.UpdateFromMessage(u"Иван", u"Пётр", 0, &fix, 10), 1);
  EXPECT_FALSE(peers.IsModified());
  ASSERT_EQ(markers.Count(), 1u);
  PeerMarker* m = markers.Marker(0);
  EXPECT_EQ(m->id, 1);
  EXPECT_EQ(peers.Records()[0].id, 1);
  EXPECT_EQ(m->name, u"Иван");
  EXPECT_EQ(m->label, u"Синяя машина");
  EXPECT_EQ(m->x, int32_t(30.0f * (1.0f / (360.0f / 67108864.0f))));

  // The second message only moves the marker; a match is exact in case and length.
  fix = FixAt(30.001f, 60.0f);
  ASSERT_EQ(peers.UpdateFromMessage(u"Иван", u"Пётр", 0, &fix, 20), 1);
  EXPECT_EQ(markers.Count(), 1u);
  EXPECT_EQ(peers.Count(), 2u);
  EXPECT_GT(m->moveX, 0);
  EXPECT_EQ(m->fixTick, 20u);
  EXPECT_EQ(peers.UpdateFromMessage(u"иван", u"Пётр", 0, &fix, 30), 1);
  EXPECT_EQ(peers.Count(), 3u);
  EXPECT_EQ(markers.Count(), 2u);
  EXPECT_TRUE(peers.IsModified());
}

TEST(PeerMessages, OutsideInputIsCheckedAndBounded) {
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  const GpsFix fix = FixAt(1, 2);
  EXPECT_EQ(peers.UpdateFromMessage(nullptr, u"o", 0, &fix, 0), 0);
  EXPECT_EQ(peers.UpdateFromMessage(u"n", nullptr, 0, &fix, 0), 0);
  EXPECT_EQ(peers.UpdateFromMessage(u"n", u"o", 0, nullptr, 0), 0);
  EXPECT_EQ(peers.Count(), 0u);

  const std::u16string longName(5000, u'Щ');
  ASSERT_EQ(peers.UpdateFromMessage(longName.c_str(), longName.c_str(), 0, &fix, 0), 1);
  EXPECT_EQ(peers.Records()[0].name.size(), PeerDirectory::kMaxMessageText);
  EXPECT_EQ(peers.Records()[0].owner.size(), PeerDirectory::kMaxMessageText);
  EXPECT_EQ(markers.Marker(0)->label.size(), PeerDirectory::kMaxMessageText);
  // The same long name again finds the record it made.
  ASSERT_EQ(peers.UpdateFromMessage(longName.c_str(), longName.c_str(), 0, &fix, 0), 1);
  EXPECT_EQ(peers.Count(), 1u);

  for (size_t i = 1; i < PeerDirectory::kMaxPeers; ++i) {
    const std::u16string name = u"p" + std::u16string(1, char16_t(0x4E00 + i));
    ASSERT_EQ(peers.UpdateFromMessage(name.c_str(), u"o", 0, &fix, 0), 1);
  }
  EXPECT_EQ(peers.Count(), PeerDirectory::kMaxPeers);
  EXPECT_EQ(peers.UpdateFromMessage(u"one more", u"o", 0, &fix, 0), 0);
  EXPECT_EQ(peers.Count(), PeerDirectory::kMaxPeers);
  EXPECT_EQ(markers.Count(), PeerDirectory::kMaxPeers);
}

TEST(PeerMessages, TheLogGetsThePositionOnceInTheUpdateLine) {
  TempFolder dir;
  const std::u16string log = dir.device() + u"tracer.txt";
  ASSERT_NE(TracerOpen(log.c_str()), nullptr);
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  const GpsFix fix = FixAt(37.123456f, 55.654321f);
  peers.UpdateFromMessage(u"Вера", u"Олег", 0, &fix, 0);
  peers.UpdateFromMessage(u"Вера", u"Олег", 0, &fix, 0);
  TracerClose();
  const std::string text = dir.ReadFile("tracer.txt");
  size_t lines = 0;
  for (size_t at = text.find("55.65"); at != std::string::npos; at = text.find("55.65", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << text;
  EXPECT_NE(text.find("CM Update Peer: Вера(Олег) (55.654320,37.123455)"), std::string::npos)
      << text;
}

TEST(PeerPages, SevenPeersMakeTwoPagesAndTheInformationIsCut) {
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  const GpsFix fix = FixAt(1, 2);
  for (int i = 0; i < 7; ++i) {
    const std::u16string name = u"Участник номер " + std::u16string(1, char16_t(u'1' + i)) +
                                u" с длинным именем и ещё длиннее";
    peers.UpdateFromMessage(name.c_str(), u"o", 0, &fix, 0);
  }
  ListPage page = peers.ShowPage();
  EXPECT_EQ(page.counter, u" 1/ 2");
  EXPECT_EQ(page.rows[6], u"Участник номер ");
  ASSERT_TRUE(peers.SelectRow(2));
  const PeerInfo info = peers.SelectedInfo();
  EXPECT_EQ(info.name, u"Участник номер 2 с длинным имен");
  EXPECT_EQ(info.name.size(), 31u);
  ASSERT_TRUE(peers.NextPage());
  page = peers.ShowPage();
  for (const auto& row : page.rows) EXPECT_EQ(row, u"");
  EXPECT_FALSE(peers.SelectRow(1));  // beyond the list: the selection is cleared
  EXPECT_EQ(peers.Selected(), nullptr);
}

TEST(PeerMarkers, ThePrimeMarkerStandsFirstAndIsCreatedOnce) {
  PeerMarkerSet set;
  EXPECT_EQ(set.GetPrime(), nullptr);
  PeerMarker* other = set.AddMarker(false);
  EXPECT_EQ(other->id, 1);
  EXPECT_EQ(other->flags, PeerMarker::kCourseFromFix | PeerMarker::kLabelChanged);
  ASSERT_TRUE(set.SelectIndex(0));
  PeerMarker* own = set.AddMarker(true);
  EXPECT_EQ(own->id, 0);
  EXPECT_EQ(set.Marker(0), own);
  EXPECT_EQ(set.GetOwnMarker(), own);
  EXPECT_EQ(set.GetPrime(), own);
  EXPECT_EQ(set.CurrentItem(), other);  // the cursor stays on its marker
  EXPECT_EQ(set.GetCurrentIndex(), 1);
  EXPECT_EQ(set.AddMarker(true), own);
  EXPECT_EQ(set.Count(), 2u);
  EXPECT_EQ(set.AddMarker(false)->id, 2);
  EXPECT_EQ(set.FindMarkerById(2), set.Marker(2));
  EXPECT_EQ(set.FindMarkerById(7), nullptr);

  EXPECT_FALSE(set.IsPrimeSelected());
  EXPECT_TRUE(set.SelectPrime());
  EXPECT_TRUE(set.IsPrimeSelected());
  EXPECT_FALSE(set.SelectPrime());  // already the cursor's marker
  EXPECT_TRUE(set.SelectAdjacent(false));  // wraps to the last
  EXPECT_EQ(set.GetCurrentIndex(), 2);
  EXPECT_TRUE(set.SelectAdjacent(true));
  EXPECT_EQ(set.GetCurrentIndex(), 0);

  // Markers enter only through AddMarker.
  set.AddItem(std::make_unique<GeoPoint>());
  EXPECT_EQ(set.Count(), 3u);
}

TEST(PeerMarkers, BoundsLeaveThePrimeOutWhenAsked) {
  PeerMarkerSet set;
  RectI r{};
  EXPECT_FALSE(set.GetBounds(&r, true));
  PeerMarker* own = set.AddMarker(true);
  own->x = 1000;
  own->y = 2000;
  EXPECT_FALSE(set.GetBounds(&r, false));
  ASSERT_TRUE(set.GetBounds(&r, true));
  EXPECT_EQ(r, (RectI{1000, 2000, 1100, 2100}));
  PeerMarker* other = set.AddMarker(false);
  other->x = 5000;
  other->y = -300;
  ASSERT_TRUE(set.GetBounds(&r, false));
  EXPECT_EQ(r, (RectI{5000, -300, 5100, -200}));
  ASSERT_TRUE(set.GetBounds(&r, true));
  EXPECT_EQ(r, (RectI{1000, -300, 5000, 2100}));
}

// Removing the own marker must not leave the set pointing at a deleted marker.
TEST(PeerMarkers, RemovingTheOwnMarkerForgetsIt) {
  PeerMarkerSet set;
  set.AddMarker(false);
  set.AddMarker(true);
  ASSERT_TRUE(set.SelectPrime());
  ASSERT_TRUE(set.RemoveCurrent());
  EXPECT_EQ(set.GetOwnMarker(), nullptr);
  EXPECT_EQ(set.GetPrime(), nullptr);
  PrimeState s;
  EXPECT_FALSE(set.GetPrimeState(&s));
  PeerMarker* again = set.AddMarker(true);  // a new own marker is made, not the deleted one
  EXPECT_EQ(set.GetOwnMarker(), again);
  EXPECT_EQ(set.Marker(0), again);
  EXPECT_EQ(set.Count(), 2u);
}

TEST(PeerHeadings, FirstFixCourseFlagAndSmoothing) {
  PeerMarker m;
  m.heading = 12.0f;
  Peer::ApplyFix(m, FixAt(30.0f, 60.0f).Course(45.0f), 26, 5);
  EXPECT_EQ(m.heading, 12.0f);  // the first fix only places the marker
  EXPECT_TRUE(m.flags & PeerMarker::kNewFix);
  EXPECT_EQ(m.fixTick, 5u);
  EXPECT_EQ(Peer::ApplyFix(m, FixAt(30.001f, 60.0f).Course(0.0f), 26, 6), 90.0f);  // north
  EXPECT_EQ(m.fix.course, 90.0f);
  EXPECT_EQ(Peer::ApplyFix(m, FixAt(30.002f, 60.0f).Course(-1.0f), 26, 7), 91.0f);  // no course

  // Moving from heading 350 along an angle of 10 degrees unwraps to 370.
  EXPECT_NEAR(Peer::HeadingFromMovement(350.0f, {0, 0}, {1000, 176}), 370.0f, 0.05f);
  EXPECT_EQ(Peer::HeadingFromMovement(33.0f, {5, 5}, {5, 5}), 33.0f);

  // Smoothed markers: standing still pushes the current heading again.
  PeerMarker s;
  s.flags = 0;
  s.heading = 40.0f;
  EXPECT_EQ(Peer::SmoothHeading(s, {0, 0}, {0, 0}, 26, 30.0f), 40.0f);
  // 10 km/h, one fix a second: 2.78 m agrees with the speed (averaged over 7), 10 m does not.
  const double unitsPerMetre = 67108864.0 / (2 * 3.141592653589793 * kEarthRadius);
  PeerMarker a;
  a.flags = 0;
  for (int i = 0; i < 4; ++i) a.track.Push(0.0f);
  const int32_t step = int32_t(std::lround(2.78 * unitsPerMetre));
  const float h1 = Peer::SmoothHeading(a, {0, 0}, {0, step}, 26, 10.0f);
  EXPECT_NEAR(h1, 90.0f / 5, 0.01f);
  PeerMarker b;
  b.flags = 0;
  for (int i = 0; i < 4; ++i) b.track.Push(0.0f);
  const int32_t far = int32_t(std::lround(10.0 * unitsPerMetre));
  EXPECT_NEAR(Peer::SmoothHeading(b, {0, 0}, {0, far}, 26, 10.0f), 90.0f, 0.01f);
}

// The route worker reads the prime marker while the main thread applies fixes to it.
TEST(PeerMarkers, ThePrimeStateIsReadWholeWhileFixesArrive) {
  PeerMarkerSet set;
  PeerMarker* own = set.AddMarker(true);
  set.AddMarker(false);
  Peer::ApplyFix(*own, FixAt(10.0f, 10.0f), 26, 0);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) {
      PrimeState s;
      ASSERT_TRUE(set.GetPrimeState(&s));
      // Each fix moves both coordinates by the same number of units.
      EXPECT_EQ(s.position.x - s.position.y, 0);
    }
  });
  for (int i = 1; i < 2000; ++i) {
    Peer::ApplyFix(*own, FixAt(10.0f + i * 0.0001f, 10.0f + i * 0.0001f), 26, uint32_t(i));
    if (i % 100 == 0) set.SelectAdjacent(true);
  }
  stop = true;
  worker.join();
}

}  // namespace
}  // namespace nivalo
