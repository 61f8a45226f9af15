// The panels of the navigation screen, the callouts over the map and the point ring, run by the
// real nivalo through the input script at the sizes where each went wrong: panels that wait for
// the driver, menus that leave the map visible, callouts clear of the panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "navigator/program/journey.h"
#include "navigator/program/user_run.h"
#include "platform/png_file.h"

namespace nivalo {
namespace {

using program_test::Journey;
using program_test::KeepArtefact;
using program_test::Point;
using program_test::RouteNodes;
using program_test::Script;
using program_test::Size;
using program_test::Skin;
using program_test::Slurp;
using program_test::WaypointNames;

constexpr Size kPortrait{480, 640}, kLandscape{800, 480}, kSmall{240, 320};

std::string SizeName(const ::testing::TestParamInfo<Size>& info) { return info.param.Name(); }

// A snapshot, read once.
class Shot {
 public:
  explicit Shot(const std::string& png) : path_(png) {
    EXPECT_TRUE(platform::ReadPngRgb(png, image_)) << png;
  }
  const std::string& path() const { return path_; }
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  const uint8_t* At(int x, int y) const {
    return &image_.rgb[(size_t(y) * size_t(image_.width) + size_t(x)) * 3];
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
  // The point ring's colour (00BAFF).
  bool Ring(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] < 16 && std::abs(p[1] - 186) < 8 && p[2] > 240;
  }
  // The callout's text colour (9B0000 at the callout's opacity).
  bool CalloutText(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] < 80 && p[1] < 80 && p[2] > 150;
  }
  // The first and last rows with callout text; empty without any.
  std::vector<int> CalloutTextRows() const {
    std::vector<int> rows;
    for (int y = 0; y < height(); ++y) {
      int n = 0;
      for (int x = 0; x < width(); ++x) n += CalloutText(x, y);
      if (n >= 3) rows.push_back(y);
    }
    if (rows.size() > 2) rows.erase(rows.begin() + 1, rows.end() - 1);
    return rows;
  }
  size_t RingPixels() const {
    size_t n = 0;
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x) n += Ring(x, y);
    return n;
  }
  // Pixels of `area` (left, top, right, bottom) that differ from `other`'s.
  size_t Differing(const Shot& other, const std::vector<int>& area) const {
    size_t n = 0;
    for (int y = area[1]; y <= area[3] && y < height(); ++y)
      for (int x = area[0]; x <= area[2] && x < width(); ++x)
        n += std::equal(At(x, y), At(x, y) + 3, other.At(x, y)) ? 0 : 1;
    return n;
  }
  // The rows of `area`, from its top down, that are the same as `other`'s.
  int SameRowsFromTop(const Shot& other, const std::vector<int>& area) const {
    int rows = 0;
    for (int y = area[1]; y <= area[3] && y < height(); ++y, ++rows)
      if (Differing(other, {area[0], y, area[2], y}) != 0) break;
    return rows;
  }

 private:
  std::string path_;
  platform::RgbImage image_;
};

Shot LastShot(const Journey& run) {
  const std::vector<std::string> shots = run.Snapshots();
  EXPECT_FALSE(shots.empty());
  return Shot(shots.empty() ? std::string() : shots.back());
}

// ---- the point tools wait for the driver ----

class PointTools : public ::testing::TestWithParam<Size> {};
INSTANTIATE_TEST_SUITE_P(Sizes, PointTools, ::testing::Values(kPortrait, kLandscape), SizeName);

// The frame loop runs at most 30 frames a second: 400 frames are more than 13 s, over twice the
// ring's lifetime (6 s), at any slower pace longer still.
constexpr int kLongAfterTheRing = 400;

// На карте, then Маршрут сюда long after the ring faded: the route goes to the house.
TEST_P(PointTools, AFoundAddressIsRoutedToLongAfterTheRingFaded) {
  Journey run(GetParam(), Journey::kDemoDrive);
  Script script(5);
  run.FindHouse(script);
  script.Wait(kLongAfterTheRing);
  script.Tap(run.skin().Button("pointtools", "callBackRouteAdd"));
  ASSERT_TRUE(run.Play(script, 60));
  const std::vector<RouteNode> nodes = RouteNodes(run.Path("lastroute.idx"));
  ASSERT_EQ(nodes.size(), 2u) << "from the position to the house\n" << run.Log();
  const MapPoint house = program_test::Town().House(u"Садовая улица", u"5");
  EXPECT_NEAR(nodes.back().position.x, house.x, 3);
  EXPECT_NEAR(nodes.back().position.y, house.y, 3);
}

// A point tapped on the map, then Путевая точка long after the ring faded: the waypoint is put
// there (without a receiver nothing else could give it a place).
TEST_P(PointTools, ATappedPointTakesAWaypointLongAfterTheRingFaded) {
  Journey run(GetParam());
  Script script(15);
  script.Tap(run.Map(0.5, 0.4));
  script.Wait(kLongAfterTheRing);
  script.Tap(run.skin().Button("pointtools", "callBackWayPoint"));
  ASSERT_TRUE(run.Play(script));
  EXPECT_EQ(WaypointNames(Slurp(run.Path("waypoints.wpt"))).size(), 1u) << run.Log();
}

// Dragging the map moves it and selects nothing: no ring at the release point.
TEST_P(PointTools, ADragSelectsNoPoint) {
  const Size size = GetParam();
  Journey run(size);
  const Skin& skin = run.skin();
  Script script(15);
  script.Drag(run.Map(0.3, 0.4), run.Map(0.6, 0.5));
  script.Wait(30);
  ASSERT_TRUE(run.Play(script));
  const std::vector<std::string> shots = run.Snapshots();
  ASSERT_GE(shots.size(), 2u);
  const Shot first(shots.front()), last(shots.back());
  EXPECT_GT(last.Differing(first, skin.MapArea()), 1000u) << "the map moved";
  std::vector<std::string> ringed;
  for (const std::string& png : shots)
    if (Shot(png).RingPixels() > 0) ringed.push_back(png);
  EXPECT_TRUE(ringed.empty()) << ringed.size() << " pictures show the ring, the first " << ringed.front();
  run.KeepLastPicture("panels_drag");
}

// ---- the map's menus ----

class MapMenus : public ::testing::TestWithParam<Size> {};
INSTANTIATE_TEST_SUITE_P(Sizes, MapMenus, ::testing::Values(kPortrait, kLandscape, kSmall),
                         SizeName);

// Ещё is a menu of its own. Open, it leaves the top of the map in view, over the point tools
// too; closed again, or left through Меню and Карта, the map is as it was before.
TEST_P(MapMenus, TheMapIsVisibleWheneverNoMenuIsAskedFor) {
  const Size size = GetParam();
  enum Steps { kNothing, kMore, kMoreAgain, kMoreMenuMap, kPointMore };
  std::vector<Shot> shots;
  std::vector<int> mapArea;
  for (Steps steps : {kNothing, kMore, kMoreAgain, kMoreMenuMap, kPointMore}) {
    Journey run(size);
    const Skin& skin = run.skin();
    mapArea = skin.MapArea();
    Script script(15);
    const Point more = skin.Button("navigation", "callBackAdditional");
    if (steps == kPointMore) script.Tap(run.Map(0.5, 0.7));
    if (steps != kNothing) script.Tap(more);
    if (steps == kMoreAgain) script.Tap(more);
    if (steps == kMoreMenuMap) {
      script.Tap(skin.Button("navigation", "callBackMainMenu"));
      script.Tap(skin.Button("main", "callBackNavigation"));
    }
    script.Wait(10);
    ASSERT_TRUE(run.Play(script));
    shots.push_back(LastShot(run));
    run.KeepLastPicture("panels_menus_" + std::to_string(int(steps)));
  }
  const Shot& plain = shots[kNothing];
  EXPECT_EQ(shots[kMoreAgain].Differing(plain, mapArea), 0u) << shots[kMoreAgain].path();
  EXPECT_EQ(shots[kMoreMenuMap].Differing(plain, mapArea), 0u) << shots[kMoreMenuMap].path();
  const int quarter = (mapArea[3] - mapArea[1]) / 4;
  EXPECT_GE(shots[kMore].SameRowsFromTop(plain, mapArea), quarter) << shots[kMore].path();
  EXPECT_GE(shots[kPointMore].SameRowsFromTop(plain, mapArea), quarter) << shots[kPointMore].path();
}

// ---- callouts ----

// A tap at `place`, Путевая точка, and a press held on the new waypoint: its callout and panel.
void AddWaypointAndHoldIt(Script& script, const Skin& skin, Point place) {
  script.Tap(place);
  script.Tap(skin.Button("pointtools", "callBackWayPoint"));
  script.Hold(place);
}

// The callout is seen whole between the rows `top` and `bottom`: its text starts and ends clear of
// them (a panel drawn over the callout cuts its text off right at the panel's edge).
void ExpectWholeCalloutWithin(const Shot& shot, int top, int bottom) {
  const std::vector<int> text = shot.CalloutTextRows();
  ASSERT_EQ(text.size(), 2u) << "no callout in " << shot.path();
  EXPECT_GT(text.front(), top + 2) << "the callout is cut at its top: " << shot.path();
  EXPECT_LT(text.back(), bottom - 2) << "the callout is cut at its bottom: " << shot.path();
  EXPECT_GT(text.back() - text.front(), 20) << "less than two lines: " << shot.path();
}

// A waypoint held shows its callout ("Путевая точка", name, coordinates) where the waypoint
// panel leaves the map free, whole.
class WaypointCallout : public ::testing::TestWithParam<Size> {};
INSTANTIATE_TEST_SUITE_P(Sizes, WaypointCallout, ::testing::Values(kSmall, kLandscape), SizeName);

TEST_P(WaypointCallout, LiesWholeAboveTheWaypointPanel) {
  Journey run(GetParam());
  const Skin& skin = run.skin();
  // Half-way down the map: below it the callout would reach into the panel.
  const Point place = run.Map(0.5, 0.5);
  Script script(15);
  AddWaypointAndHoldIt(script, skin, place);
  script.Wait(10);
  ASSERT_TRUE(run.Play(script));
  ExpectWholeCalloutWithin(LastShot(run), skin.MapArea()[1], skin.Box("waypointpanel")[1] - 1);
  run.KeepLastPicture("panels_waypoint_callout");
}

// Удалить takes the waypoint's callout with the waypoint.
TEST(WaypointCallout, GoesWithTheDeletedWaypoint) {
  Journey run(kPortrait);
  const Skin& skin = run.skin();
  const Point place = run.Map(0.5, 0.45);
  Script script(15);
  AddWaypointAndHoldIt(script, skin, place);
  script.Tap(skin.Button("waypointpanel", "callBackWptDelete"));
  script.Wait(10);
  ASSERT_TRUE(run.Play(script));
  EXPECT_TRUE(LastShot(run).CalloutTextRows().empty()) << run.Snapshots().back();
}

// During guidance a street held low on the map shows its callout below the guidance plate.
// (The found house is shown in the middle of the map, where it stays: the street held is the
// one running down the map left of it, where the callout has no room below.)
TEST(StreetCallout, LiesWholeBelowTheGuidancePlate) {
  Journey run(kLandscape, Journey::kDemoDrive);
  const Skin& skin = run.skin();
  Script script = run.RouteToHouse();
  script.Wait(40);
  script.Hold(Point{355, 292});
  script.Wait(10);
  ASSERT_TRUE(run.Play(script));
  const std::vector<int> map = skin.MapArea();
  ExpectWholeCalloutWithin(LastShot(run), skin.Box("guidepanel")[3] + 1, map[3]);
  run.KeepLastPicture("panels_street_callout");
}

// ---- the rename form ----

// The first tap on Переименовать after holding a waypoint shows the rename form: the picture is
// the one a later tap on the form's free space leaves.
TEST(RenameForm, OpensAtTheFirstTap) {
  std::vector<Shot> shots;
  for (bool tapAgain : {false, true}) {
    Journey run(kPortrait);
    const Skin& skin = run.skin();
    // Low on the map: the waypoint's callout opens above it.
    const Point place = run.Map(0.5, 0.6);
    Script script(15);
    AddWaypointAndHoldIt(script, skin, place);
    script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
    if (tapAgain) script.Tap(run.Map(0.5, 0.81));  // between the keys and the form's buttons
    script.Wait(10);
    ASSERT_TRUE(run.Play(script));
    shots.push_back(LastShot(run));
    run.KeepLastPicture(tapAgain ? "panels_rename_second_tap" : "panels_rename_first_tap");
  }
  EXPECT_EQ(shots[0].Differing(shots[1], {0, 0, kPortrait.w - 1, kPortrait.h - 1}), 0u)
      << "the first tap's picture is not the rename form";
}

// ---- the waypoint's mark ----

// A waypoint is marked with the first icon of the skin's waypoint strip (blue), not the whole
// strip (a blue and an orange pin side by side). The map's own icons near the place (orange
// ones among them) are counted on the same view without the waypoint.
TEST(WaypointMark, IsOnePin) {
  struct Colours {
    int blue = 0, orange = 0;
  };
  std::vector<Colours> counts;
  for (bool addWaypoint : {false, true}) {
    Journey run(kPortrait);
    const Point place = run.Map(0.5, 0.6);
    Script script(15);
    if (addWaypoint) {
      script.Tap(place);
      script.Tap(run.skin().Button("pointtools", "callBackWayPoint"));
    }
    script.Wait(10);
    ASSERT_TRUE(run.Play(script));
    const Shot shot = LastShot(run);
    auto near = [](const uint8_t* p, int r, int g, int b) {
      return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
    };
    Colours c;
    for (int y = place.y - 12; y <= place.y + 12; ++y)
      for (int x = place.x - 24; x <= place.x + 24; ++x) {
        if (!shot.Inside(x, y)) continue;
        c.blue += near(shot.At(x, y), 40, 110, 210);
        c.orange += near(shot.At(x, y), 240, 160, 40);
      }
    counts.push_back(c);
    if (addWaypoint) run.KeepLastPicture("panels_waypoint_mark");
  }
  EXPECT_GT(counts[1].blue - counts[0].blue, 10);
  EXPECT_EQ(counts[1].orange, counts[0].orange);
}

// ---- the rename form's keypad ----

// "*" takes the last letter back, and the same key pressed next starts a new letter: Д (3),
// а (2), "*", а (2) gives "Да", not the erased letter's next one.
TEST(RenameKeypad, AnErasedLetterIsNotSteppedByTheNextPress) {
  Journey run(kPortrait);
  const Skin& skin = run.skin();
  const Point place = run.Map(0.5, 0.45);
  Script script(15);
  AddWaypointAndHoldIt(script, skin, place);
  script.Tap(skin.Button("waypointpanel", "callBackShowForm(wpt_rename)"));
  for (const char* key : {"3", "2", "Star", "2"})
    script.Tap(skin.Button("wpt_rename", std::string("callBackPhoneKey_") + key));
  script.Tap(skin.Button("wpt_rename", "callBackWptRename"));
  ASSERT_TRUE(run.Play(script));
  EXPECT_EQ(WaypointNames(Slurp(run.Path("waypoints.wpt"))), std::vector<std::string>{"Да"})
      << run.Log();
}

}  // namespace
}  // namespace nivalo
