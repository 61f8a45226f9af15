/*
 * Builds the arrow as one closed polygon in arrow units, with the exit direction along +y.
 * BuildManoeuvreArrow first derives the axis scales and the rotation for the exit bearing, then
 * sends each corner through ArrowPointToUnits and adds the manoeuvre point. Points are emitted in
 * outline order: shaft and head, then bend and stem back to the first corner.
 */
#include "mapview/manoeuvre_arrow.h"

#include <cmath>

#include "app/geo_format.h"

namespace nivalo {

namespace {

constexpr float kDegToRadArrow = 0.017453292f;

int32_t RoundAway(float v) { return static_cast<int32_t>(v > 0 ? v + 0.5f : v - 0.5f); }

}  // namespace

void RotationMatrix3(float m[3][3], float a, float b) {
  const float ca = std::cos(a * kDegToRadArrow), sa = std::sin(a * kDegToRadArrow);
  const float cb = std::cos(b * kDegToRadArrow), sb = std::sin(b * kDegToRadArrow);
  m[0][0] = ca, m[0][1] = sa, m[0][2] = 0;
  m[1][0] = -cb * sa, m[1][1] = cb * ca, m[1][2] = sb;
  m[2][0] = sb * sa, m[2][1] = -sb * ca, m[2][2] = cb;
}

MapPoint ArrowPointToUnits(float x, float y, const float m[3][3], float sx, float sy) {
  return MapPoint{RoundAway((m[0][0] * x + m[0][1] * y) * sx),
                  RoundAway((m[1][0] * x + m[1][1] * y) * sy)};
}

int BuildManoeuvreArrow(const ArrowParams& p, MapPoint at, MapPoint* out, float a, float t) {
  const float k = std::ldexp(1.0f, p.zoomExponent) / (2.0f * 3.14159265f * float(kEarthRadius));
  float sx = k, sy = k;
  if (p.flag) {
    // This makes sx * |scaleX| equal to sy * |scaleY|; the other branch divides each axis by its
    // own scale, so the pixel size ignores the view scale.
    sy = p.scaleY != 0 ? k * (std::fabs(p.scaleX) / std::fabs(p.scaleY)) : k;
  } else {
    sx = p.scaleX != 0 ? k / std::fabs(p.scaleX) : k;
    sy = p.scaleY != 0 ? k / std::fabs(p.scaleY) : k;
  }
  float r[3][3], r2[3][3];
  RotationMatrix3(r, a, 0);
  const float w = p.width;
  const int32_t wi = static_cast<int32_t>(w);
  const float l = static_cast<float>((3 * wi) / 2);
  int count = 0;
  auto put = [&](float x, float y) {
    if (count >= kMaxArrowPoints) return;
    const MapPoint d = ArrowPointToUnits(x, y, r, sx, sy);
    out[count++] = MapPoint{at.x + d.x, at.y + d.y};
  };
  put(-w / 2, w / 2);
  put(-w / 2, w / 2 + l);
  put(-3 * w / 2, w / 2 + l);
  put(0, 3 * l);
  put(3 * w / 2, w / 2 + l);
  put(w / 2, w / 2 + l);
  put(w / 2, w / 2);

  // The second fmod lifts negative turns into range, so -90 becomes 270, and 360 becomes 0.
  t = std::fmod(std::fmod(t, 360.0f) + 360.0f, 360.0f);
  RotationMatrix3(r2, 180.0f - t, 0);
  const float stem = static_cast<float>((9 * wi) / 3);
  const float tp = t <= 180.0f ? t : 360.0f - t;
  // One step per 11.25 degrees, plus one: 90 gives 8, then 9 steps of 10 degrees. Smaller turns
  // keep n at 0 and get no bend points.
  int n = static_cast<int>(tp * 0.08888889f);
  float step = 0;
  if (n > 0) {
    ++n;
    step = tp * kDegToRadArrow / static_cast<float>(n);
  }
  // The bend is an arc of radius w around the shaft corner on the inner side of the turn. Here
  // that corner is the outline's first point, so the arc precedes the stem; in the other branch
  // the stem comes first and the arc runs backwards.
  if (t > 180.0f) {
    const float h = -w / 2;
    for (int i = 1; i <= n - 2; ++i)
      put(std::cos(float(i) * step) * w + h, w / 2 - std::sin(float(i) * step) * w);
    put(h - w * r2[0][0], w / 2 - w * r2[1][0]);
    put(h - w * r2[0][0] + stem * r2[0][1], w / 2 - w * r2[1][0] + stem * r2[1][1]);
    put(h + stem * r2[0][1], w / 2 + stem * r2[1][1]);
  } else {
    const float h = w / 2;
    put(h + stem * r2[0][1], w / 2 + stem * r2[1][1]);
    put(h + w * r2[0][0] + stem * r2[0][1], w / 2 + w * r2[1][0] + stem * r2[1][1]);
    put(h + w * r2[0][0], w / 2 + w * r2[1][0]);
    for (int i = n - 1; i >= 1; --i)
      put(h - std::cos(float(i) * step) * w, w / 2 - std::sin(float(i) * step) * w);
  }
  return count;
}

}  // namespace nivalo
