// Turns the noisy stream of GPS positions into the position and heading that the map view shows
// and guidance uses: the heading is smoothed over a number of samples that depends on the speed
// and on whether the measured movement agrees with it, the velocity is estimated in map units
// per second, the position is predicted ahead over the time between fixes, predictions that
// would run backwards are refused, and positions snapped to a road have their own turn-back
// rules.
//
// Positions are map units (2^zoom a full turn) as i32 triples (x east, y north, z carried
// along); raw positions are degrees (x longitude, y latitude, z). Headings are degrees
// counter-clockwise from east (a GPS course c is 90 - c) and are kept unwrapped so averages
// across north-east work. kx and ky are metres per map unit along x and y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mapdata/moving_average.h"

namespace nivalo {

struct Vector3i {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  bool operator==(const Vector3i&) const = default;
};

struct Vector3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const Vector3f&) const = default;
};

Vector3i DegreesToUnits(float longitude, float latitude, uint8_t zoom);
Vector3i ScaleVector3(const Vector3i& v, float f);
Vector3i DivideVector3(const Vector3i& v, float f);

class PositionFilter {
 public:
  PositionFilter();

  void Reset();
  void ResetHistory();
  // The next step starts afresh from its fix.
  void Restart();
  // A record without a valid fix arrived.
  void OnNoFix();
  // One step for a fix; `heading` is replaced by the smoothed heading. True when the filtered
  // position moved.
  bool Step(const Vector3f& raw, float speedKmh, float& heading, float kx, float ky,
            uint32_t intervalMs);
  // Applies a position snapped to a road or the route with road direction `direction` (x, y in
  // map units); returns the heading.
  float StickPosition(const Vector3i& snapped, int32_t directionX, int32_t directionY,
                      float speedKmh, float heading, float kx, float ky);
  // Takes an exact position (a simulated point on the route) without smoothing.
  bool StepExact(const Vector3i& units, float speed, float heading, float scale);
  void ResetToUnits(const Vector3i& units);
  void ResetToDegrees(float longitude, float latitude);

  float AverageSpeed() const { return speeds_.Average(); }
  float LastSpeed() const { return speeds_.Last(); }
  float LastHeading() const { return headings_.Last(); }
  float LastSmoothedHeading() const { return snappedHeadings_.Last(); }
  bool HasHistory() const { return speeds_.Count() > 2; }

  bool IsInitialised() const { return initialised_ != 0; }
  uint8_t Zoom() const { return zoom_; }
  const Vector3i& Current() const { return p0_; }   // filtered position
  const Vector3i& Previous() const { return p1_; }  // the one before
  const Vector3i& BeforePrevious() const { return p2_; }
  const Vector3i& Measured() const { return m_; }
  const Vector3i& Offset() const { return offset_; }
  const Vector3i& Velocity() const { return v_; }
  float DegreesX() const { return degrees_[0]; }
  float DegreesY() const { return degrees_[1]; }
  float MeasuredDistance() const { return measuredDistance_; }

  // Heading (unwrapped near `previous`) of the movement from raw point a to b.
  static float HeadingFromMovement(float previous, const Vector3f& a, const Vector3f& b, float kx,
                                   float ky);
  static float HeadingFromVector(float previous, int32_t dx, int32_t dy);

 private:
  float UnitsToDegrees(int32_t v) const;
  double Distance(const Vector3i& a, const Vector3i& b) const;

  uint8_t initialised_ = 0;
  uint8_t zoom_ = 26;
  MovingAverage headings_;
  MovingAverage snappedHeadings_;
  MovingAverage speeds_;
  float slowSpeedLimit_ = 5.0f;
  float predictionFactor_ = 2.0f;
  Vector3i p0_, p1_, p2_;
  Vector3i m_, mPrev_;
  Vector3i offset_;
  Vector3i v_, vPrev_;
  Vector3f r_, rPrev_;
  float degrees_[2] = {};
  float third_ = 0.0f;
  float measuredDistance_ = 0.0f;
  float dt_ = 1.0f;
};

}  // namespace nivalo
