// Recorded fix sequences through the map view: along the roads of a fixture map, off the route,
// past speed cameras, and through a tunnel without fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/map_file.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "ndmwrite/ndm_writer.h"
#include "routing/guidance_state.h"
#include "routing/road_geometry.h"
#include "routing/route.h"
#include "routing/speed_camera_set.h"
#include "support/drive_town.h"
#include "support/guide_steps.h"
#include "support/temp_folder.h"
#include "support/view_fixes.h"

namespace nivalo {
namespace {

using namespace testing_support::drivetown;

double MetresBetween(const Vector3i& a, MapPoint b) {
  return std::hypot(double(a.x) - b.x, double(a.y) - b.y) / 1.6767;
}

// The drive town of tests/support/drive_town.h, loaded into a map set of the view.
class TrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ndm::FileSpec f = File();
    std::string error;
    ASSERT_TRUE(ndm::WriteFile(f, dir.Path("town.ndm"), &error)) << error;
    ASSERT_TRUE(ReadMapFile(dir.device() + u"town.ndm", MapLoadOptions{}, contents));
    ASSERT_FALSE(contents.maps.empty());
    map = contents.maps[0].get();
    ASSERT_TRUE(map->ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));
    mapSet.AddMap(std::move(contents.maps[0]));

    view.LendMapSet(&mapSet);
    testing_support::CentreViewAt(view, At(0, 0));
  }

  // Along Arbat to B, south along Lesnaya, on to C.
  void FillRoute(Route& r) {
    r.InitCellIndex({kSquareSize});
    const std::vector<GraphEdge> path = {{1, 0, 0}, {1, 1, 1500}, {2, 2, 400}, {3, 3, 1000}};
    ASSERT_TRUE(RouteFromNodeX(*map, ndm::CellId(kCol, kRow, 3600), path, r.points,
                               r.streetNames, nullptr));
    r.ComputeManoeuvres();
    r.progressMode = 1;
  }
  // The planned route built and followed, as the route work hands it to the view.
  void BuildRoute() {
    FillRoute(route);
    ASSERT_EQ(view.SelectFollowedRoute(RouteSource::kManual), &route);
  }
  // A loaded track route picked with a tap on the map and followed.
  void FollowTrack(Route& track) {
    std::vector<Route*> routes = view.State().trackRoutes;
    routes.push_back(&track);
    view.LendTrackRoutes(std::move(routes));
    view.BuildLayerTable();  // the map set's layers, as opening the maps builds them
    view.Camera().SetScale(0.1f);
    view.UpdateView(1, nullptr);
    POINT tap;
    ASSERT_TRUE(view.Camera().WorldToScreen(At(700, 0), &tap));
    ObjectHitList hits;
    view.FindObjectsAt(tap, 0, &hits, 20);
    ASSERT_EQ(view.SelectFollowedRoute(RouteSource::kTrack), &track);
  }

  testing_support::TempFolder dir;
  MapFileContents contents;
  MapFile* map = nullptr;
  MapSet mapSet;
  MapView view{nullptr, nullptr, "", u""};
  // The last route check.
  GuideStep last;
  // The view's planned route: only it is planned again when the car leaves it.
  Route& route = *view.Planner().GetManualRoute();
};

TEST_F(TrackingTest, DriveAlongTheRoadsSnapsToThemAndFollowsTheStreet) {
  view.Tracker().SetStickRadius(50);
  // East along Arbat 8 m north of it, then south along Lesnaya 6 m east of it, at 36 km/h.
  std::vector<std::u16string> streets;
  for (int i = 0; i <= 170; ++i) {
    const bool arbat = i * 10 < 1400;
    const GpsFix fix = arbat ? FixAt(i * 10, 8, 36, 90) : FixAt(1506, -(i * 10 - 1400) * 1.0 + 0, 36, 180);
    view.OnGpsFix(fix, 1000);
    if (i < 3) continue;  // the filter settles
    const std::u16string street = view.CurrentStreetName();
    if (streets.empty() || streets.back() != street) streets.push_back(street);
    const Vector3i& p = view.Tracker().FilteredPosition();
    if (arbat && i > 5 && i < 130) {
      EXPECT_LE(std::abs(p.y - At(0, 0).y), 2) << i;  // on the road, not 8 m beside it
      EXPECT_NEAR(view.Tracker().Heading(), 0.0f, 1.0f) << i;
    }
  }
  EXPECT_EQ(streets, (std::vector<std::u16string>{u"Arbat", u"Lesnaya"}));
  EXPECT_LE(std::abs(view.Tracker().FilteredPosition().x - At(1500, 0).x), 2);
  EXPECT_EQ(view.Tracker().FirstFixState(), 1);
  EXPECT_FLOAT_EQ(view.Tracker().MatchRadiusSquared(), 400.0f);  // 1 s at 36 km/h: twice 10 m
}

TEST_F(TrackingTest, WithoutStickingThePositionIsTheFilteredOne) {
  for (int i = 0; i < 20; ++i) view.OnGpsFix(FixAt(i * 10, 8, 36, 90), 1000);
  // Beside the road where the fixes are, not on it (the filter runs a little ahead).
  EXPECT_NEAR((view.Tracker().FilteredPosition().y - At(0, 0).y) / 1.6767, 8.0, 1.0);
  EXPECT_NEAR((view.Tracker().FilteredPosition().x - At(190, 0).x) / 1.6767, 0.0, 25.0);
  EXPECT_EQ(view.CurrentStreetName(), u"Arbat");  // searched within 50 m on demand
  view.OnGpsFix(GpsFix{}, 1000);
  EXPECT_TRUE(view.Tracker().IsBusy());
}

TEST_F(TrackingTest, RouteProgressAndRerouteWhenDrivingOff) {
  BuildRoute();
  view.Tracker().SetStickRadius(50);
  view.Tracker().SetStickToRoute(true);
  int rerouteAt = -1;
  int lastProgress = -1;
  int reroutingPrompts = 0;
  // Along Arbat, then straight on past B instead of turning south.
  for (int i = 0; i <= 200; ++i) {
    view.OnGpsFix(FixAt(i * 10, 3, 36, 90), 1000);
    if (i == 1) {
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));  // guidance starts at the first position
    } else if (i > 1) {
      last = testing_support::CheckRoute(view);
    }
    if (view.Tracker().FilteredPosition().x < At(1400, 0).x && i > 3) {
      EXPECT_LE(std::abs(view.Tracker().FilteredPosition().y - At(0, 0).y), 2) << i;  // on the route
      EXPECT_FALSE(last.rerouteWanted) << i;
    }
    const RouteGuide* guide = view.Tracker().GuideOn(&route);
    if (i < 1) continue;
    ASSERT_NE(guide, nullptr) << i;
    EXPECT_GE(int32_t(guide->CurrentIndex()), lastProgress);
    lastProgress = int32_t(guide->CurrentIndex());
    static const std::vector<std::u16string> none;
    const std::vector<std::u16string>& phrase = last.figures ? last.figures->phrase : none;
    if (last.rerouteWanted && rerouteAt < 0) {
      rerouteAt = i;
      // The rerouting prompt is queued with the first request.
      ASSERT_FALSE(phrase.empty());
      EXPECT_EQ(phrase[0], u"ReRouting.ogg");
    }
    if (i > 1 && !phrase.empty() && phrase[0] == u"ReRouting.ogg") ++reroutingPrompts;
  }
  EXPECT_GE(lastProgress, 1);
  ASSERT_GE(rerouteAt, 0);
  // Past B by more than the route's tolerance (70 m), not before.
  EXPECT_GT(rerouteAt * 10, 1500 + 50);
  EXPECT_LT(rerouteAt * 10, 1500 + 200);
  // Asked for at every check from then on, it is spoken once: the car never came back.
  EXPECT_EQ(reroutingPrompts, 1);
}

// Guidance begins with the car 60 m along the route's first street (its start reached, as with
// "Маршрут отсюда"): a car driving with the route is guided to the turn ahead; one driving
// against it is not told of a turn behind it but is off the route, to be rerouted.
TEST_F(TrackingTest, GuidanceBegunAtTheStartFitsTheWayTheCarDrives) {
  struct Case {
    const char* name;
    double from;   // metres along Arbat where the car comes from
    float course;  // degrees
    bool off;
  };
  for (const Case c : {Case{"with the route", 0, 90, false}, Case{"against it", 120, 270, true}}) {
    SCOPED_TRACE(c.name);
    MapView v{nullptr, nullptr, "", u""};
    v.LendMapSet(&mapSet);
    testing_support::CentreViewAt(v, At(0, 0));
    ManualRoute& planned = *v.Planner().GetManualRoute();
    FillRoute(planned);
    ASSERT_EQ(v.SelectFollowedRoute(RouteSource::kManual), &planned);
    // 10 m a second, as the fixes say.
    for (int i = 0; i <= 6; ++i)
      v.OnGpsFix(FixAt(c.from + (60 - c.from) * i / 6, 0, 36, c.course), 1000);
    ASSERT_TRUE(v.FollowReadyRoute(RouteSource::kKeep));
    const GuideStep step = testing_support::CheckRoute(v);
    const std::optional<GuidanceState> g = step.figures;
    ASSERT_TRUE(g);
    EXPECT_EQ(step.rerouteWanted, c.off);
    ASSERT_FALSE(g->phrase.empty());
    if (c.off) {
      EXPECT_EQ(g->type, kManoeuvreOffRoute);
      EXPECT_EQ(g->phrase[0], u"ReRouting.ogg");
    } else {
      EXPECT_EQ(g->type, kManoeuvreTurnRight);  // into Lesnaya, 1440 m ahead
      EXPECT_EQ(g->phrase[0], u"Follow.ogg");
    }
  }
}

// A followed track is not planned again: off it, no reroute is asked for.
TEST_F(TrackingTest, LeavingAFollowedTrackAsksForNoReroute) {
  Route track;
  FillRoute(track);
  FollowTrack(track);
  view.Tracker().SetStickRadius(50);
  bool offRoute = false;
  for (int i = 0; i <= 200; ++i) {
    view.OnGpsFix(FixAt(i * 10, 3, 36, 90), 1000);
    if (i == 1) {
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
    } else if (i > 1) {
      last = testing_support::CheckRoute(view);
      const std::optional<GuidanceState> g = last.figures;
      if (g && g->rerouteRequested) offRoute = true;
      EXPECT_FALSE(last.rerouteWanted) << i;
    }
  }
  EXPECT_TRUE(offRoute) << "the drive never left the track";
}

// The followed track picked on the map (a tap on it): the figures of its last check are
// forgotten, and nothing hands them out (the finish without the time to it) until the next
// check publishes the figures of the car's position.
TEST_F(TrackingTest, PickingTheFollowedTrackHandsOutNoForgottenFigures) {
  Route track;
  FillRoute(track);
  FollowTrack(track);
  for (int i = 0; i <= 10; ++i) {
    view.OnGpsFix(FixAt(i * 10, 3, 36, 90), 1000);
    if (i == 1) {
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
    } else if (i > 1) {
      last = testing_support::CheckRoute(view);
    }
  }
  ASSERT_TRUE(last.figures);
  ASSERT_TRUE(view.RouteFigures());
  POINT tap;
  ASSERT_TRUE(view.Camera().WorldToScreen(At(700, 0), &tap));
  ObjectHitList hits;
  view.FindObjectsAt(tap, 0, &hits, 20);
  ASSERT_EQ(hits.trackRoute.object, &track);
  EXPECT_FALSE(view.RouteFigures());
  last = testing_support::CheckRoute(view);
  ASSERT_TRUE(last.figures);
  const std::optional<GuidanceState> again = view.RouteFigures();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->distanceToDestination, last.figures->distanceToDestination);
  EXPECT_GT(again->timeToDestination, 0u);
}

struct ArbatFix {
  double east, north, course;
};

// Fixes 10 m apart: east along Arbat 250 m past B, where the route turns south, back west to B,
// and `south` metres south along Lesnaya with the route.
std::vector<ArbatFix> PastBAndBackSouth(int south) {
  std::vector<ArbatFix> drive;
  for (int i = 0; i <= 175; ++i) drive.push_back({i * 10.0, 3, 90});
  for (int i = 1; i <= 25; ++i) drive.push_back({1750 - i * 10.0, 3, 270});
  for (int i = 1; i <= south / 10; ++i) drive.push_back({1503, -i * 10.0, 180});
  return drive;
}

// The request lasts while the position is off the route: back on it, no reroute is asked for.
// Driving back along the route's street against the route is not being on it.
TEST_F(TrackingTest, BackOnTheRouteTheRerouteRequestEnds) {
  BuildRoute();
  view.Tracker().SetStickRadius(50);
  view.Tracker().SetStickToRoute(true);
  // Along Arbat 250 m past B, where the route turns south, back west along Arbat to B and south
  // into Lesnaya with the route.
  const std::vector<ArbatFix> drive = PastBAndBackSouth(300);
  bool requested = false, againstTheRoute = false;
  for (size_t i = 0; i < drive.size(); ++i) {
    view.OnGpsFix(FixAt(drive[i].east, drive[i].north, 36, float(drive[i].course)), 1000);
    if (i == 1) {
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
    } else if (i > 1) {
      last = testing_support::CheckRoute(view);
    }
    if (i == 175) requested = last.rerouteWanted;
    if (i == 175 + 25) againstTheRoute = last.rerouteWanted;
  }
  EXPECT_TRUE(requested);
  EXPECT_TRUE(againstTheRoute);
  ASSERT_NE(view.Tracker().GuideOn(&route), nullptr);
  EXPECT_EQ(view.Tracker().GuideOn(&route)->IsOffRoute(), false);
  EXPECT_FALSE(last.rerouteWanted);
}

// Each time off the route has its two prompts once: straight on past B (off the route, the
// rerouting prompt; a new route planned, its prompt; one more planned, silent), back to B and
// south along Lesnaya with the route, then straight on south past C: a second time off the
// same route, with its rerouting prompt and the new route's prompt again.
TEST_F(TrackingTest, ALaterTimeOffTheRouteHasItsOwnPrompts) {
  BuildRoute();
  view.Tracker().SetStickRadius(50);
  view.Tracker().SetStickToRoute(true);
  const std::vector<ArbatFix> drive = PastBAndBackSouth(600);
  int rerouting = 0;
  std::vector<bool> announced;  // a new route planned at the first request of each time off
  bool requested = false;
  for (size_t i = 0; i < drive.size(); ++i) {
    view.OnGpsFix(FixAt(drive[i].east, drive[i].north, 36, float(drive[i].course)), 1000);
    if (i == 1) {
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
      continue;
    }
    if (i < 1) continue;
    last = testing_support::CheckRoute(view);
      const std::optional<GuidanceState> g = last.figures;
    ASSERT_TRUE(g) << i;
    if (!g->phrase.empty() && g->phrase[0] == u"ReRouting.ogg") ++rerouting;
    const bool now = last.rerouteWanted;
    if (now && !requested) {
      // The route worker planned the route again (the same road: the car turns back to it)
      // and handed it over; then once more.
      announced.push_back(view.AnnounceNewRoute());
      route.ComputeManoeuvres();
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kManual));
      EXPECT_FALSE(view.AnnounceNewRoute()) << i;
      EXPECT_TRUE(view.Tracker().GuideOn(&route)->IsOffRoute()) << i;
    }
    requested = now;
  }
  EXPECT_EQ(announced, (std::vector<bool>{true, true}));
  EXPECT_EQ(rerouting, 2);
}

// Off the route past B, a reroute that changes nothing hands the same route over again: the car's
// progress on it goes on as it was, not placed anew at the route's start. A route that changed
// is followed with a fresh progress.
TEST_F(TrackingTest, ARouteHandedOverUnchangedKeepsTheCarsProgress) {
  BuildRoute();
  for (int i = 0; i <= 170; ++i) {
    view.OnGpsFix(FixAt(i * 10, 3, 36, 90), 1000);
    if (i == 1) {
      ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
    } else if (i > 1) {
      last = testing_support::CheckRoute(view);
    }
  }
  ASSERT_TRUE(last.rerouteWanted);
  const RouteGuide* before = view.Tracker().GuideOn(&route);
  ASSERT_NE(before, nullptr);
  const uint32_t index = before->CurrentIndex();
  const std::optional<GuidanceState> figures = view.RouteFigures();
  ASSERT_TRUE(figures);
  ASSERT_GT(index, 1u);
  ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kManual));
  EXPECT_EQ(view.Tracker().GuideOn(&route), before);
  EXPECT_EQ(before->CurrentIndex(), index);
  EXPECT_TRUE(before->IsOffRoute());
  EXPECT_EQ(view.RouteFigures()->distanceToDestination, figures->distanceToDestination);

  route.ComputeManoeuvres();  // planned again
  EXPECT_EQ(view.Tracker().GuideOn(&route), nullptr);
  ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kManual));
  ASSERT_NE(view.Tracker().GuideOn(&route), nullptr);
}

// Guidance begins with the car 150 m north of Tverskaya near its end, driving east along it:
// the car is not on the route, and a match along its way would count the route from near
// its end. The figures count from where the car will join it, its start.
TEST_F(TrackingTest, GuidanceBegunOffTheRouteCountsFromWhereTheCarJoinsIt) {
  BuildRoute();
  for (int i = 0; i <= 6; ++i) view.OnGpsFix(FixAt(2200 + i * 10.0, -250, 36, 90), 1000);
  ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
  const std::optional<GuidanceState> g = view.RouteFigures();
  ASSERT_TRUE(g);
  EXPECT_EQ(view.Tracker().GuideOn(&route)->IsOffRoute(), true);
  EXPECT_NEAR(g->distanceToDestination, int32_t(route.totalLength), 20);
  EXPECT_NEAR(g->distanceToManoeuvre, 1500, 20);  // from A to the turn into Lesnaya
}

// A route made ready while the car drives at 36 km/h, on the route or not yet on it: the first
// figures it shows are at the car's speed (on the route, those the first check finds), never
// those of the demo's 300 km/h.
TEST_F(TrackingTest, AReadyRoutesFirstFiguresAreAtTheCarsSpeed) {
  BuildRoute();
  for (const double north : {0.0, -250.0}) {
    SCOPED_TRACE(north);
    view.Tracker().ResetFilter();
    view.Tracker().DropGuide();
    for (int i = 0; i <= 6; ++i) view.OnGpsFix(FixAt(200 + i * 10.0, north, 36, 90), 1000);
    ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
    const std::optional<GuidanceState> placed = view.RouteFigures();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->speed, 36);
    if (north != 0) continue;  // the check counts from the fix, off the route
    const GuideStep first = testing_support::CheckRoute(view);
    ASSERT_TRUE(first.figures);
    EXPECT_EQ(placed->timeToDestination, first.figures->timeToDestination);
    EXPECT_EQ(placed->distanceToDestination, first.figures->distanceToDestination);
  }
}

TEST_F(TrackingTest, TunnelWithoutFixKeepsThePositionAndResumes) {
  view.Tracker().SetStickRadius(50);
  for (int i = 0; i < 30; ++i) view.OnGpsFix(FixAt(i * 10, 4, 36, 90), 1000);
  const Vector3i before = view.Tracker().FilteredPosition();
  const std::u16string street = view.CurrentStreetName();
  GpsFix none{};
  for (int i = 0; i < 10; ++i) {
    view.OnGpsFix(none, 1000);
    EXPECT_TRUE(view.Tracker().IsBusy());
    EXPECT_FALSE(view.Tracker().MayAnimate());
    EXPECT_EQ(view.Tracker().FilteredPosition().x, before.x);
  }
  EXPECT_EQ(street, u"Arbat");
  for (int i = 40; i < 60; ++i) view.OnGpsFix(FixAt(i * 10, 4, 36, 90), 1000);
  EXPECT_FALSE(view.Tracker().IsBusy());
  EXPECT_NEAR(MetresBetween(view.Tracker().FilteredPosition(), At(590, 0)), 0, 25);
  EXPECT_LE(std::abs(view.Tracker().FilteredPosition().y - At(0, 0).y), 2);
  EXPECT_EQ(view.CurrentStreetName(), u"Arbat");
}

// The map orientation the user picks decides the bearing at the top of the screen while the
// view follows: north, the way driven, or the way of the followed route. A car cutting across
// Arbat to the north-east: its course is 45 degrees, the route's way there is east.
TEST_F(TrackingTest, EachMapOrientationTurnsTheMapItsOwnWay) {
  struct Case {
    const char* name;
    OrientationMode orientation;
    float top;  // the bearing at the top of the screen
  } cases[] = {{"north up", OrientationMode::kNorthUp, 0},
                 {"course up", OrientationMode::kMovement, 45},
                 {"route up", OrientationMode::kRoute, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapView v{nullptr, nullptr, "", u""};
    v.LendMapSet(&mapSet);
    testing_support::CentreViewAt(v, At(0, 0));
    FillRoute(*v.Planner().GetManualRoute());
    ASSERT_NE(v.SelectFollowedRoute(RouteSource::kManual), nullptr);
    v.Camera().SetOrientationMode(c.orientation);
    v.Camera().SetFollowMode(FollowMode::kFollow);
    for (int i = 0; i < 6; ++i) {
      v.OnGpsFix(FixAt(300 + i * 7.071, i * 7.071, 36, 45), 1000);
      if (i == 1) {
        ASSERT_TRUE(v.FollowReadyRoute(RouteSource::kKeep));
      }
    }
    v.Camera().UpdateProjection();
    EXPECT_NEAR(std::remainder(v.Camera().RotationAngle() - c.top, 360.0f), 0.0f, 2.0f);
    // Panned up, the view moves towards the bearing at the top of the screen.
    v.Camera().SaveViewState();
    v.Camera().SetFollowMode(FollowMode::kBrowse);
    v.Camera().CentreOnPosition();
    const Vector3i before = v.Camera().Centre();
    ASSERT_TRUE(v.Camera().PanByScreenOffset(0, -40));
    const double moved = std::atan2(double(v.Camera().Centre().x - before.x),
                                    double(v.Camera().Centre().y - before.y));
    EXPECT_NEAR(std::remainder(moved * 180 / M_PI - c.top, 360.0), 0.0, 2.0);
  }
}

// Cameras on Arbat: ahead at 1000 m watching eastbound traffic, and at 1300 m, one sense,
// watching westbound traffic only.
class CameraTest : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    view.LendSpeedCameras(&cameras);
    cameras.SetSoundFolder(u"\\p\\sound\\Warn\\");
    cameras.SetPromptOutput({[this](const std::u16string& f) { files.push_back(f); }, [] {}});
  }
  void Add(double east, int32_t type, uint16_t limit, uint8_t dirType, int16_t direction) {
    auto c = std::make_unique<SpeedCamera>();
    // Beside the road: a position that falls on the camera itself takes it whatever its way.
    const MapPoint p = At(east, -3);
    c->x = p.x;
    c->y = p.y;
    c->kind = type;
    c->speedLimit = limit;
    c->speedText = limit ? u"60" : u"";
    c->directionType = dirType;
    c->symbol = direction;
    cameras.AddItem(std::move(c));
  }
  // Drives from `from` to `to` metres east along Arbat, checking cameras every fix.
  void Drive(int from, int to) {
    const int step = from < to ? 10 : -10;
    for (int e = from; e != to; e += step) {
      view.OnGpsFix(FixAt(e, 0, 36, step > 0 ? 90 : 270), 1000);
      MapObjectInfo ahead;
      if (view.CheckSpeedCameras(&ahead)) distances.push_back(ahead.distance);
    }
  }
  SpeedCameraSet cameras;
  std::vector<std::u16string> files;
  std::vector<float> distances;
};

TEST_F(CameraTest, AnnouncedOnceWhileAheadInItsDirection) {
  Add(1000, 1, 60, 2, 90);   // watches the axis east-west, either sense
  Add(1300, 3, 0, 1, 270);   // one sense, its axis west: eastbound drivers come towards it
  Drive(0, 1450);
  // The first camera is found 600 m before it, once; the red-light camera too.
  ASSERT_FALSE(distances.empty());
  EXPECT_LE(distances.front(), 601.0f);
  EXPECT_GE(distances.front(), 560.0f);
  const std::vector<std::u16string> want = {
      u"\\p\\sound\\Warn\\camera.ogg", u"\\p\\sound\\Warn\\limit.ogg",
      u"\\p\\sound\\Warn\\60kmph.ogg", u"\\p\\sound\\Warn\\red_semaphore.ogg"};
  EXPECT_EQ(files, want);
}

TEST_F(CameraTest, AgainstItsDirectionOrBehindIsNotAnnounced) {
  Add(500, 1, 60, 1, 90);  // one sense, its axis east: eastbound drivers go its way
  Drive(0, 700);
  EXPECT_TRUE(files.empty());
  Drive(1400, 0);  // westbound: towards it
  EXPECT_EQ(files.size(), 3u);
  files.clear();
  // A camera for any direction is announced before it and never once passed.
  Add(1200, 5, 0, 0, 0);
  Drive(0, 1150);
  EXPECT_EQ(files, std::vector<std::u16string>{u"\\p\\sound\\Warn\\ambush.ogg"});
  files.clear();
  Drive(1250, 1400);
  EXPECT_TRUE(files.empty());
}

TEST_F(CameraTest, FarPositionsNeverOverflowTheKeepTest) {
  Add(1000, 1, 60, 0, 90);
  Drive(300, 500);
  ASSERT_EQ(files.size(), 3u);
  // Slow, and then a fix half the world away: the kept camera must be dropped, not kept by a
  // square that wrapped around 32 bits.
  MapObjectInfo ahead;
  GpsFix slow = FixAt(500, 0, 5, 90);
  for (int i = 0; i < 3; ++i) view.OnGpsFix(slow, 1000);
  EXPECT_TRUE(view.FindCameraAhead(view.Tracker().Filter().Current(), {1, 0}, 5.0f, 600.0f, &ahead));
  // 65536 units (in the y unit) east of the camera: the squared distance is 2^32, 0 in 32 bits.
  const MapPoint camera = At(1000, -3);
  const Vector3i far{camera.x + int32_t(std::ceil(65536 / view.Camera().State().cosLatitude)),
                     camera.y, 0};
  ASSERT_EQ(int64_t((double(far.x) - camera.x) * view.Camera().State().cosLatitude), 65536);
  EXPECT_FALSE(view.FindCameraAhead(far, {1, 0}, 5.0f, 600.0f, &ahead));
  EXPECT_EQ(ahead.distance, -1.0f);
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// The route demo is a source of fixes like the receiver: it gives its fix and moves nothing; the
// view takes it through the entry the receiver's take, and the guide on the route takes it from
// there. A fix that went round that entry would leave the shown position or the guide behind.
TEST_F(TrackingTest, TheRouteDemosFixesEnterWhereTheReceiversDo) {
  BuildRoute();
  RouteGuidance& guidance = view.Guidance();
  ASSERT_EQ(guidance.StartRouteDemo(0), RouteGuidance::Turn::kGuided);
  const Vector3i before = view.Tracker().FilteredPosition();
  PositionFix fix;
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(guidance.NextRouteDemoFix(fix), 2);
    ASSERT_TRUE(fix.exact);
    if (i == 0) {
      // Given, not taken: the position is where it was until the view takes the fix.
      EXPECT_EQ(view.Tracker().FilteredPosition().x, before.x);
      EXPECT_EQ(view.Tracker().FilteredPosition().y, before.y);
    }
    view.TakeFix(fix);
    EXPECT_EQ(view.Tracker().FilteredPosition().x, fix.at.x) << i;
    EXPECT_EQ(view.Tracker().FilteredPosition().y, fix.at.y) << i;
    EXPECT_EQ(view.CurrentStreetName(), fix.street) << i;
  }
  // The guide took the fixes: the figures count down from the route's start along Arbat.
  GuideFrame frame;
  frame.check = true;
  const GuideStep step = view.Guide(frame, nullptr);
  ASSERT_TRUE(step.figures);
  EXPECT_LT(step.figures->distanceToDestination, route.totalLength - 300);
  EXPECT_FALSE(step.rerouteWanted);
}

TEST_F(TrackingTest, RouteDemoDrivesTheRouteStreetByStreet) {
  EXPECT_EQ(view.SelectFollowedRoute(RouteSource::kKeep), nullptr);
  RouteGuidance& guidance = view.Guidance();
  // Nothing followed and nothing planned yet.
  EXPECT_EQ(guidance.StartRouteDemo(0), RouteGuidance::Turn::kNotGuided);
  BuildRoute();
  EXPECT_EQ(guidance.StartRouteDemo(7), RouteGuidance::Turn::kNotGuided);  // no such placement
  ASSERT_EQ(guidance.StartRouteDemo(0), RouteGuidance::Turn::kGuided);
  EXPECT_LE(MetresBetween(view.Tracker().FilteredPosition(), At(0, 0)), 1.0);
  std::vector<std::u16string> streets;
  PositionFix fix;
  int steps = 0, r = 0;
  for (; steps < 5000 && (r = guidance.NextRouteDemoFix(fix)) == 2; ++steps) {
    view.TakeFix(fix);
    EXPECT_TRUE(view.Tracker().MayAnimate());
    const std::u16string street = view.CurrentStreetName();
    if (!street.empty() && (streets.empty() || streets.back() != street)) streets.push_back(street);
    // Every step lies on the route: on Arbat's line, Lesnaya's or Tverskaya's.
    const Vector3i& p = view.Tracker().FilteredPosition();
    const bool onRoute = std::abs(p.y - At(0, 0).y) <= 2 || std::abs(p.x - At(1500, 0).x) <= 2 ||
                         std::abs(p.y - At(0, -400).y) <= 2;
    EXPECT_TRUE(onRoute) << steps;
  }
  EXPECT_EQ(r, 1);
  EXPECT_LT(steps, 5000);
  EXPECT_EQ(streets, (std::vector<std::u16string>{u"Arbat", u"Lesnaya", u"Tverskaya"}));
  EXPECT_LE(MetresBetween(view.Tracker().FilteredPosition(), At(2500, -400)), 2.0);
}

}  // namespace
}  // namespace nivalo
