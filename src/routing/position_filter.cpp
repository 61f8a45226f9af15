/*
 * Keeps a short history of positions and moves it on with each fix. Step shifts the last output
 * p0_ into p1_ and p1_ into p2_, stores the fix as m_, and derives a new p0_ from it with the
 * smoothed heading and velocity. StickPosition may then replace that p0_ with a snapped point; it
 * shifts nothing, so it relies on the p1_ and p2_ left by the step before it. StepExact shifts the
 * same history for exact points but bypasses the averages. The reset methods differ in how much of
 * this state they clear and in whether the next step counts as a first fix.
 */
#include "routing/position_filter.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "app/app_types.h"
#include "app/geo_format.h"
#include "app/tracer.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/spherical_geometry.h"

namespace nivalo {

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

// Adds in unsigned arithmetic so that an overflow wraps around; signed overflow would be undefined
// behaviour.
Vector3i Add(const Vector3i& a, const Vector3i& b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)),
          static_cast<int32_t>(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y)),
          static_cast<int32_t>(static_cast<uint32_t>(a.z) + static_cast<uint32_t>(b.z))};
}

Vector3i Sub(const Vector3i& a, const Vector3i& b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x)),
          static_cast<int32_t>(static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y)),
          static_cast<int32_t>(static_cast<uint32_t>(a.z) - static_cast<uint32_t>(b.z))};
}

// Ignores z, so a change of height alone does not count as movement.
bool MovedXY(const Vector3i& a, const Vector3i& b) { return a.x != b.x || a.y != b.y; }

// The angle equal to `target` modulo 360 that lies nearest to `reference`, so that headings stay
// unwrapped and average correctly across north-east.
float UnwrapNear(float reference, float target) {
  // For reference 350 and target 10, r is 350 and d is -340, so the result is 350 - 340 + 360 =
  // 370: a turn of 20 degrees instead of a jump back by 340.
  float r = reference - 360.0f * std::trunc(reference / 360.0f);
  if (r < 0) r += 360.0f;
  const float d = target - r;
  if (std::fabs(d) < 180.0f) return reference + d;
  if (d <= 0) return reference + d + 360.0f;
  return reference - 360.0f + d;
}

// Rounding can push a cosine just past 1 or -1, where acos gives NaN, and a NaN heading would
// spoil the averages. The result covers 0 to 180; callers mirror it when dy is negative.
float AngleOf(float cosine) {
  if (cosine >= 1.0f) return 0.0f;
  if (cosine <= -1.0f) return 180.0f;
  return std::acos(cosine) * kRadToDeg;
}

// Scalar product of the two displacements with x weighted by q = (kx / ky)^2; double so that
// no integer product can overflow.
double WeightedDot(const Vector3i& a, const Vector3i& b, double q) {
  // Both terms are whole numbers, so StickPosition's test for >= 1 means strictly positive.
  // Leaving out the common factor ky^2 does not change the sign.
  return std::trunc(static_cast<double>(a.x) * b.x * q) + static_cast<double>(a.y) * b.y;
}

}  // namespace

// ---- conversions ------------------------------------------------------------------------------

Vector3i DegreesToUnits(float longitude, float latitude, uint8_t zoom) {
  const MapPoint p = DegreesToMapUnits(longitude, latitude, zoom);
  return {p.x, p.y, 0};
}

// Components pass through float, which holds whole numbers exactly up to 2^24, so this suits
// displacements and velocities better than full positions.
Vector3i ScaleVector3(const Vector3i& v, float f) {
  return {TruncToInt(static_cast<float>(v.x) * f), TruncToInt(static_cast<float>(v.y) * f),
          TruncToInt(static_cast<float>(v.z) * f)};
}

// f must not be zero, since the factor is its reciprocal.
Vector3i DivideVector3(const Vector3i& v, float f) { return ScaleVector3(v, 1.0f / f); }

// ---- PositionFilter ---------------------------------------------------------------------------

PositionFilter::PositionFilter() {
  // Step averages over at most 15 headings, which fits in the window of 16.
  headings_.SetWindow(16);
  snappedHeadings_.SetWindow(16);
  speeds_.SetWindow(120);
  Reset();
}

void PositionFilter::Reset() {
  p0_ = p1_ = m_ = mPrev_ = v_ = vPrev_ = offset_ = Vector3i{};
  r_ = rPrev_ = Vector3f{};
  degrees_[0] = degrees_[1] = 0.0f;
  measuredDistance_ = 0.0f;
  initialised_ = 0;
  ResetHistory();
}

void PositionFilter::ResetHistory() {
  headings_.Clear();
  snappedHeadings_.Clear();
  speeds_.Clear();
}

// Unlike Reset, this keeps the averages and the last positions; clearing initialised_ makes the
// next step take its first-fix branch.
void PositionFilter::Restart() {
  initialised_ = 0;
  offset_ = v_ = vPrev_ = Vector3i{};
}

// The filter stays initialised and p0_ stays put, but the velocity is dropped, so the next fix
// predicts from a previous velocity of zero.
void PositionFilter::OnNoFix() {
  rPrev_ = r_;
  mPrev_ = p1_;
  offset_ = v_ = vPrev_ = Vector3i{};
}

float PositionFilter::UnitsToDegrees(int32_t v) const {
  // At zoom 26 a full turn is 67108864 units, so 16777216 units give 90 degrees. The same scale
  // serves x and y.
  return static_cast<float>(v) * (360.0f / std::ldexp(1.0f, zoom_));
}

// Metres along the sphere, so the result can be compared with speed times time.
double PositionFilter::Distance(const Vector3i& a, const Vector3i& b) const {
  const double perUnit = 2.0 * std::numbers::pi / std::ldexp(1.0, zoom_);
  return CentralAngle(GeoReference::FromPoint({a.x, a.y}, perUnit), {b.x, b.y}) * kEarthRadius;
}

// The inputs are degrees, yet kx and ky are per map unit; that works because both axes share one
// degree scale and the angle depends on the ratio alone. A move too short to have a direction
// keeps the previous one.
float PositionFilter::HeadingFromMovement(float previous, const Vector3f& a, const Vector3f& b,
                                          float kx, float ky) {
  const float dx = (b.x - a.x) * kx;
  const float dy = (b.y - a.y) * ky;
  const float r = std::sqrt(dx * dx + dy * dy);
  float angle = previous;
  if (r > 1e-6f) {
    angle = AngleOf(dx / r);
    if (dy < 0) angle = 360.0f - angle;
  }
  return UnwrapNear(previous, angle);
}

// Takes dx and dy unweighted, unlike HeadingFromMovement. Squaring in double avoids integer
// overflow.
float PositionFilter::HeadingFromVector(float previous, int32_t dx, int32_t dy) {
  const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  float angle = previous;
  if (r != 0.0) {
    angle = AngleOf(static_cast<float>(dx / r));
    if (dy < 0) angle = 360.0f - angle;
  }
  return UnwrapNear(previous, angle);
}

bool PositionFilter::Step(const Vector3f& raw, float speedKmh, float& heading, float kx, float ky,
                          uint32_t intervalMs) {
  Vector3i measured = DegreesToUnits(raw.x, raw.y, zoom_);
  // A missing interval counts as one second; dt_ is a divisor in the prediction below, so it must
  // not be zero.
  dt_ = intervalMs != 0 ? static_cast<float>(intervalMs) / 1000.0f : 1.0f;
  bool predict = true;
  speeds_.Push(speedKmh);

  if (!initialised_) {
    r_ = rPrev_ = raw;
    // The conversion sets z to 0, so the z carried so far is put back.
    measured.z = mPrev_.z;
    mPrev_ = p1_ = p2_ = m_ = measured;
    v_ = vPrev_ = Vector3i{};
    measuredDistance_ = 0.0f;
    initialised_ = 1;
  } else {
    vPrev_ = v_;
    float movementHeading = heading;
    measuredDistance_ = 0.0f;
    // r_ still holds the previous raw fix here; it is overwritten further down, after the heading
    // and distance have been taken from it.
    if (raw.x != r_.x || raw.y != r_.y) {
      movementHeading = HeadingFromMovement(heading, r_, raw, kx, ky);
      measuredDistance_ = GreatCircleDistance(FloatPoint{r_.x, r_.y}, FloatPoint{raw.x, raw.y});
    }

    // Truncation makes 5.9 km/h count as 5, which is still slow.
    const int64_t s = std::llabs(int64_t{TruncToInt(speedKmh)});
    const float v = speedKmh * 0.2777778f;  // m/s
    const float expected = dt_ * v;         // the distance the speed predicts
    const auto slowLimit = static_cast<int64_t>(slowSpeedLimit_);
    float sample = heading;
    int32_t n = 1;
    if (s > slowLimit) {
      const float tolerance = dt_ * 0.8333334f;
      // The measured movement is trusted for the heading when its length fits the speed within 3
      // km/h. At 36 km/h over one second that is 9.17 to 10.83 m; otherwise the reported heading
      // is used. Slower travel averages more samples because short moves give a rougher direction.
      if (expected - tolerance < measuredDistance_ && measuredDistance_ < expected + tolerance) {
        sample = movementHeading;
        n = s < 7 ? 15 : s < 15 ? 7 : s < 20 ? 3 : 1;
      }
    } else if (measuredDistance_ > expected * 1.3f + 1.0f) {
      sample = movementHeading;
      n = s < 7 ? 15 : s < 15 ? 7 : 5;
    } else {
      // Slow, with no more movement than the speed explains: the fix is taken as it is, without
      // predicting ahead.
      predict = false;
    }
    heading = headings_.PushAndAverageLast(sample, n);

    const float h = heading * kDegToRad;
    // Metres per second divided by metres per unit: 10 m/s due north with ky 0.5 gives 20 units
    // per second in y.
    v_ = Vector3i{TruncToInt(v * std::cos(h) / kx), TruncToInt(v * std::sin(h) / ky), v_.z};
    rPrev_ = r_;
    r_ = raw;
    mPrev_ = m_;
    // p2_ must take p1_ before p1_ takes p0_, or one position of the history would be lost.
    p2_ = p1_;
    p1_ = p0_;
    m_ = Vector3i{measured.x, measured.y, m_.z};
  }

  const float t = dt_ * predictionFactor_;
  if (predict) {
    // This is a * t^2 / 2 with a = (v_ - vPrev_) / dt_. For dt_ 1 and factor 2, t is 2; velocities
    // of 10 then 14 give 20 ahead plus 8, or 28 units. On a first fix both terms are zero and p0_
    // equals the fix.
    const Vector3i accel = ScaleVector3(Sub(v_, vPrev_), t * t / (dt_ * 2.0f));
    const Vector3i ahead = ScaleVector3(vPrev_, t);
    p0_ = Add(Add(m_, ahead), accel);
    const double q = static_cast<double>(kx / ky) * static_cast<double>(kx / ky);
    const Vector3i lastMove = Sub(p1_, p2_);
    const bool forward = WeightedDot(lastMove, Add(ahead, accel), q) >= 0;
    const bool back = WeightedDot(Sub(p0_, p1_), lastMove, q) < 0;
    if (forward && back) {
      TracerPrintf(1, "turn back position\n");
      const float v = speedKmh * 0.2777778f;
      // The prediction points forward but still lands behind p1_. Above 36 km/h a small step back
      // is held at p1_; at 20 m/s and t = 2 that means less than 20 m. A larger one is accepted as
      // a real change of position.
      if (v > 10.0f && Distance(p1_, p0_) < t * v * 0.5f) p0_ = p1_;
    }
  } else {
    p0_ = m_;
  }

  offset_ = Sub(p0_, m_);
  degrees_[0] = UnitsToDegrees(p0_.x);
  degrees_[1] = UnitsToDegrees(p0_.y);
  return MovedXY(p0_, p1_);
}

float PositionFilter::StickPosition(const Vector3i& snapped, int32_t directionX, int32_t directionY,
                                    float speedKmh, float heading, float kx, float ky) {
  p0_ = snapped;
  const double q = static_cast<double>(kx / ky) * static_cast<double>(kx / ky);
  double d01 = Distance(p1_, p0_);
  const double d12 = Distance(p2_, p1_);
  const int64_t s = std::llabs(int64_t{TruncToInt(speedKmh)});

  // A last move of 5 m or less gives no dependable direction, so the turn-back rules are skipped.
  if (d12 > 5.0) {
    const Vector3i lastMove = Sub(p1_, p2_);
    const double dot = WeightedDot(lastMove, Sub(p0_, p1_), q);
    if (dot >= 1) {
      // moving on along the last movement
    } else if (s > 30) {
      TracerPrintf(1, "turn back stick position\n");
      // Above 30 km/h a backward snap is replaced by a third of the last move: after 30 units, p0_
      // goes 10 units past p1_.
      p0_ = Add(p1_, DivideVector3(lastMove, 3.0f));
      d01 = Distance(p1_, p0_);
    } else if (d01 < speedKmh * 0.1388889f) {
      p0_ = p1_;
      d01 = 0.0;
      TracerPrintf(1, "turn back stick position - stay\n");
    }
  }

  // Without a road direction the heading is returned unchanged and not recorded, and the creep
  // check below is skipped.
  if (directionX == 0 && directionY == 0) return heading;
  const float h = HeadingFromVector(heading, directionX, directionY);
  snappedHeadings_.PushAndAverageLast(h, 1);
  // A slow vehicle does not creep along the road.
  if (s <= static_cast<int64_t>(slowSpeedLimit_) && d01 < 3.0) {
    p0_.x = p1_.x;
    p0_.y = p1_.y;
  }
  return h;
}

bool PositionFilter::StepExact(const Vector3i& units, float speed, float heading, float scale) {
  const float lon = UnitsToDegrees(units.x);
  const float lat = UnitsToDegrees(units.y);
  dt_ = 1.0f;
  if (initialised_) {
    vPrev_ = v_;
    measuredDistance_ = GreatCircleDistance(FloatPoint{r_.x, r_.y}, FloatPoint{lon, lat});
    const float a = heading * kDegToRad;
    v_ = Vector3i{TruncToInt(speed * std::cos(a)), TruncToInt(speed * scale * std::sin(a)), v_.z};
    rPrev_ = r_;
    // degrees_ still describes the previous point here, so it must be read before the new one is
    // stored below.
    r_ = Vector3f{degrees_[0], degrees_[1], third_};
    mPrev_ = m_;
    p2_ = p1_;
    p1_ = p0_;
    // m_ takes the previous position, so offset_ becomes the movement of this step, not a
    // prediction lead as in Step.
    m_ = p0_;
  } else {
    r_ = rPrev_ = Vector3f{lon, lat, static_cast<float>(units.z)};
    mPrev_ = p1_ = p2_ = m_ = units;
    v_ = vPrev_ = Vector3i{};
    measuredDistance_ = 0.0f;
    initialised_ = 1;
  }
  p0_ = units;
  third_ = static_cast<float>(units.z);
  degrees_[0] = lon;
  degrees_[1] = lat;
  offset_ = Sub(p0_, m_);
  return MovedXY(p0_, p1_);
}

// Leaves the filter initialised, so the next step measures its movement from this point instead of
// starting afresh.
void PositionFilter::ResetToUnits(const Vector3i& units) {
  p0_ = p1_ = m_ = mPrev_ = units;
  const float lon = UnitsToDegrees(units.x);
  const float lat = UnitsToDegrees(units.y);
  r_.x = rPrev_.x = degrees_[0] = lon;
  r_.y = rPrev_.y = degrees_[1] = lat;
  offset_ = v_ = vPrev_ = Vector3i{};
  initialised_ = 1;
}

void PositionFilter::ResetToDegrees(float longitude, float latitude) {
  r_.x = rPrev_.x = degrees_[0] = longitude;
  r_.y = rPrev_.y = degrees_[1] = latitude;
  const Vector3i units = DegreesToUnits(longitude, latitude, zoom_);
  // Copies x and y one by one so that each position keeps its z.
  for (Vector3i* p : {&p0_, &p1_, &m_, &mPrev_}) {
    p->x = units.x;
    p->y = units.y;
  }
  offset_ = v_ = vPrev_ = Vector3i{};
  initialised_ = 1;
}

}  // namespace nivalo
