// Guidance on a route of maps opened by the map view finds a position anywhere along the route,
// as after a route restored at start-up while the car is already under way.
#include <gtest/gtest.h>

#include "mapset/core/map_set_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "routing/manual_route.h"
#include "support/gps_fix.h"
#include "support/guide_steps.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

TEST(RouteOfOpenedMaps, GuidanceFindsAPositionFarAlongIt) {
  testing_support::TempFolder dir;
  setfix::WriteMap(dir, "a.ndm", setfix::MapA());
  setfix::WriteMap(dir, "b.ndm", setfix::MapB());
  setfix::WriteMap(dir, "c.ndm", setfix::MapC());
  MapView view{nullptr, nullptr, "", u""};
  MapLoadProgress quiet;
  quiet.percent = [](uint32_t) {};
  ASSERT_TRUE(view.OpenMaps(dir.device(), 6, nullptr, &quiet));
  const MapPoint from = setfix::NodePoint(0, 1), to = setfix::NodePoint(8, 1);
  view.Planner().ManualRoute_New(view.RouteInputs(), {from.x + 40, from.y + 6}, u"test");
  view.Planner().ManualRoute_AddNode(view.RouteInputs(), {to.x - 40, to.y + 6});
  ManualRoute& route = *view.Planner().GetManualRoute();
  ASSERT_GE(route.points.count(), 6u);

  // Between two route points well past the start.
  const uint32_t k = route.points.count() / 2;
  const RoutePoint& a = route.points[k - 1];
  const RoutePoint& b = route.points[k];
  view.ResetPosition(testing_support::FixAt::Point(MapPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}));
  ASSERT_EQ(view.SelectFollowedRoute(RouteSource::kManual), &route);
  ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kKeep));
  const RouteGuide* guide = view.Tracker().GuideOn(&route);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->CurrentIndex(), k);
  const GuideStep step = testing_support::CheckRoute(view);
  EXPECT_FALSE(guide->IsOffRoute());
  EXPECT_FALSE(step.rerouteWanted);
}

}  // namespace
}  // namespace nivalo
