// Positions handed to a map view the way the program hands them: a receiver's fixes through
// the fix handler, the route demonstration's exact positions through the simulated-fix step,
// and the animation started and ticked as the frame tick does.
#pragma once
#include <cstdint>

#include "mapview/map_view.h"

namespace nivalo::testing_support {

inline GpsFix ReceiverFix(MapPoint at, float speedKmh, float course, uint8_t zoom = 26) {
  const double degreesPerUnit = 360.0 / double(int64_t(1) << zoom);
  GpsFix f{};
  f.longitude = float(at.x * degreesPerUnit);
  f.latitude = float(at.y * degreesPerUnit);
  f.speed = speedKmh;
  f.course = course;
  f.fix = 3;
  f.year = 2026;
  f.month = 6;
  f.day = 21;
  f.hour = 12;
  return f;
}

// A receiver's fix at a map point, `intervalMs` after the last one, with the view animation
// started over the interval as the frame tick starts it.
inline void ReceiveFix(MapView& view, MapPoint at, float speedKmh, float course,
                       uint32_t intervalMs = 1000) {
  view.StopAnimation();
  view.OnGpsFix(ReceiverFix(at, speedKmh, course, view.State().zoomExponent), intervalMs);
  view.StartViewAnimation(intervalMs, 1);
}

// A record without a fix (a receiver that lost the sky).
inline void LoseFix(MapView& view) {
  view.StopAnimation();
  view.OnGpsFix(GpsFix{}, 1000);
}

// The route demonstration's position: exactly at the map point, moving along `course`, with
// the animation started over `intervalMs`.
inline void SimulateFix(MapView& view, MapPoint at, float speedKmh, float course,
                        uint32_t intervalMs = 1000) {
  view.StopAnimation();
  GpsFix f{};
  f.fix = 1;
  f.speed = speedKmh;
  f.course = course;
  view.ApplySimulatedFix(f, Vector3i{at.x, at.y, 0});
  view.StartViewAnimation(intervalMs, 0);
}

// A receiver's valid fix at a place in degrees at a UT date and time, standing still.
inline GpsFix FixAtTime(float longitude, float latitude, int32_t year, uint8_t month, uint8_t day,
                        uint8_t hour, uint8_t minute = 0) {
  // Altitude, speed, course and the dilutions 0; second and fraction 0.
  return GpsFix{longitude, latitude, 0, 0, 0, 0, 0, 0, year, 1, day, month, hour, minute, 0, 0};
}

// The view centred on a map point with the projection updated as the frame updates it, so the
// length of a map unit in metres holds at that latitude (the fix handler measures with it).
inline void CentreViewAt(MapView& view, MapPoint at) {
  const double degreesPerUnit = 360.0 / double(int64_t(1) << view.State().zoomExponent);
  view.SetCentreDegrees(float(at.x * degreesPerUnit), float(at.y * degreesPerUnit));
  view.UpdateProjection();
}

}  // namespace nivalo::testing_support
