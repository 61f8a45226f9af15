// The heading that the map view shows (pointer, map turned along the way, GetHeading) follows the
// movement of the fixes, also of demo-track fixes that carry no course.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/geo_format.h"
#include "mapview/map_view.h"
#include "support/gps_fix.h"

namespace nivalo {
namespace {

constexpr double kLatitude = 55.75, kLongitude = 37.6;
constexpr double kMetresPerDegree = kEarthRadius * M_PI / 180.0;

// The i-th fix of a drive at 36 km/h (10 m a second) towards (east, north).
GpsFix DriveFix(int i, double east, double north, float course) {
  const double latitude = kLatitude + i * 10.0 * north / kMetresPerDegree;
  const double longitude =
      kLongitude + i * 10.0 * east / (kMetresPerDegree * std::cos(kLatitude * M_PI / 180.0));
  return testing_support::FixAt(longitude, latitude).Speed(36).Course(course);
}

// A view without maps showing the drive's place; the position is not stuck to roads (the
// default setting).
std::unique_ptr<MapView> NewView() {
  auto view = std::make_unique<MapView>(nullptr, nullptr, "", u"");
  view->Camera().SetCentreDegrees(float(kLongitude), float(kLatitude));
  view->Camera().UpdateProjection();
  return view;
}

struct Way {
  const char* name;
  double east, north;
  float heading;  // degrees clockwise from north, as GetHeading answers
};

const Way kWays[] = {
    {"north", 0, 1, 0}, {"east", 1, 0, 90}, {"south", 0, -1, 180}, {"west", -1, 0, 270}};

TEST(ShownHeading, FollowsTheMovementOfFixesWithoutACourse) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    std::unique_ptr<MapView> v = NewView();
    MapView& view = *v;
    for (int i = 0; i < 12; ++i) view.OnGpsFix(DriveFix(i, way.east, way.north, -1.0f), 1000);
    const float shown = view.Camera().GetHeading();
    EXPECT_LT(std::fabs(std::remainder(shown - way.heading, 360.0f)), 5.0f) << shown;
    // The pointer is drawn turned by the shown heading; the animation starts from the last one.
    EXPECT_FLOAT_EQ(view.Camera().State().rotation, view.Tracker().Heading());
  }
}

TEST(ShownHeading, ASimulatedFixTurnsItToItsCourse) {
  std::unique_ptr<MapView> v = NewView();
  MapView& view = *v;
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const GpsFix fix = DriveFix(1, way.east, way.north, way.heading);
    const float before = view.Camera().State().rotation;
    view.ApplySimulatedFix(fix, {int32_t(fix.longitude * kUnitsPerDegree),
                                int32_t(fix.latitude * kUnitsPerDegree), 0});
    EXPECT_LT(std::fabs(std::remainder(view.Camera().GetHeading() - way.heading, 360.0f)), 0.01f);
    EXPECT_FLOAT_EQ(view.Camera().State().rotationFrom, before);
  }
}

}  // namespace
}  // namespace nivalo
