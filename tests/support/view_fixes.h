// Positions handed to a map view the way the program hands them: a receiver's fixes through
// the fix handler, the route demonstration's exact positions through the simulated-fix step,
// and the animation started and ticked as the frame tick does.
#pragma once
#include <cstdint>

#include "mapview/map_view.h"
#include "support/gps_fix.h"

namespace nivalo::testing_support {

// A receiver's fix at a map point, `intervalMs` after the last one, with the view animation
// started over the interval as the frame tick starts it.
inline void ReceiveFix(MapView& view, MapPoint at, float speedKmh, float course,
                       uint32_t intervalMs = 1000) {
  view.Camera().StopAnimation();
  const GpsFix fix =
      FixAt::Point(at, view.Camera().ZoomExponent()).Speed(speedKmh).Course(course).FixType(3).At(2026, 6, 21, 12);
  view.OnGpsFix(fix, intervalMs);
  view.Camera().StartViewAnimation(intervalMs, 1);
}

// A record without a fix (a receiver that lost the sky).
inline void LoseFix(MapView& view) {
  view.Camera().StopAnimation();
  view.OnGpsFix(GpsFix{}, 1000);
}

// The route demonstration's position: exactly at the map point, moving along `course`, with
// the animation started over `intervalMs`.
inline void SimulateFix(MapView& view, MapPoint at, float speedKmh, float course,
                        uint32_t intervalMs = 1000) {
  view.Camera().StopAnimation();
  // The demonstration hands the exact map point beside the record: the record's place is unused.
  view.ApplySimulatedFix(FixAt(0, 0).Speed(speedKmh).Course(course), Vector3i{at.x, at.y, 0});
  view.Camera().StartViewAnimation(intervalMs, 0);
}

// The view centred on a map point with the projection updated as the frame updates it, so the
// length of a map unit in metres holds at that latitude (the fix handler measures with it).
inline void CentreViewAt(MapView& view, MapPoint at) {
  const double degreesPerUnit = 360.0 / double(int64_t(1) << view.Camera().ZoomExponent());
  view.Camera().SetCentreDegrees(float(at.x * degreesPerUnit), float(at.y * degreesPerUnit));
  view.Camera().UpdateProjection();
}

}  // namespace nivalo::testing_support
