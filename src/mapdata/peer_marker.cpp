/*
 * Turns position fixes into marker positions and headings, and keeps the markers in an ordered set
 * with the prime one in front. A fix passes through ApplyFix, which converts it to map units,
 * records the movement and takes the heading from the fix or from SmoothHeading. PeerPositionLock
 * guards these writes, marker creation and the cursor moves here, so that GetPrimeState can copy a
 * consistent state on another thread.
 */
#include "mapdata/peer_marker.h"

#include <cmath>

#include "app/geo_format.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"

namespace nivalo {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Great-circle distance in metres between two points in map units at `zoom`.
float Distance(MapPoint a, MapPoint b, uint8_t zoom) {
  // Radians per map unit, a full turn being 2^zoom units: at zoom 10, 256 units of 1024 along the
  // equator are a quarter turn.
  const double s = 2.0 * 3.141592653589793 / std::ldexp(1.0, zoom);
  const double c = std::cos(a.y * s) * std::cos(b.y * s) * std::cos((double(b.x) - a.x) * s) +
                   std::sin(a.y * s) * std::sin(b.y * s);
  // Rounding can push the cosine slightly beyond 1 for points close together, where acos would
  // return NaN.
  const double angle = c > 1.0 ? 0.0 : c < -1.0 ? 3.141592653589793 : std::acos(c);
  return float(angle * kEarthRadius);
}

}  // namespace

// The mutex is not recursive: do not call ApplyFix, AddMarker, SelectPrime, SelectAdjacent or
// GetPrimeState while holding it.
std::mutex& PeerPositionLock() {
  static std::mutex lock;
  return lock;
}

PeerMarker::PeerMarker() { track.SetWindow(16); }

namespace Peer {

float HeadingFromMovement(float h, MapPoint old, MapPoint now) {
  const double dx = double(now.x) - old.x, dy = double(now.y) - old.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  float a = h;
  if (len > 1e-6) {
    const double c = dx / len;
    a = c > 1.0 ? 0.0f : c < -1.0 ? 180.0f : float(std::acos(c) / kDegreesToRadians);
    if (dy < 0) a = 360.0f - a;
  }
  // The new angle is compared with h reduced to 0..360, and the difference is applied to h itself,
  // so that averages do not jump at north or east crossings. From h = 350 to a movement at 10
  // degrees, d is -340 and the result 370; from 10 to 350, d is 340 and the result -10.
  float n = h - 360.0f * std::trunc(h * 0.0027777778f);
  if (n < 0) n += 360.0f;
  const float d = a - n;
  if (std::fabs(d) < 180.0f) return h + d;
  if (d <= -180.0f) return h + d + 360.0f;
  return h - 360.0f + d;
}

float SmoothHeading(PeerMarker& m, MapPoint old, MapPoint now, uint8_t zoom, float speedKmh) {
  float candidate = m.heading;
  float distance = 0.0f;
  if (old.x != now.x || old.y != now.y) {
    candidate = HeadingFromMovement(m.heading, old, now);
    distance = Distance(old, now, zoom);
  }
  const float v = std::fabs(std::trunc(speedKmh));
  const float expected = speedKmh * 0.2777778f * m.timeFactor;
  // The allowance equals 3 km/h over the time between fixes. At 18 km/h and timeFactor 1, 5 m are
  // expected, and a movement of about 4.2 to 5.8 m is averaged over 3 headings. Outside that range
  // the window is 1.
  const float tolerance = m.timeFactor * 0.8333334f;
  if (v > 3) {
    int32_t window = 1;
    if (expected - tolerance < distance && distance < expected + tolerance)
      window = v < 7 ? 15 : v < 15 ? 7 : v < 20 ? 3 : 1;
    m.heading = m.track.PushAndAverageLast(candidate, window);
  } else if (5.0f > expected * 1.3f + 1.0f) {
    // For speeds below 4 km/h: a short expected distance gets the longest averaging. With a larger
    // timeFactor the test can fail, as at 3.9 km/h and 3 s (3.25 m, giving 5.2), and the current
    // heading is held.
    m.heading = m.track.PushAndAverageLast(candidate, 15);
  } else {
    m.heading = m.track.PushAndAverageLast(m.heading, 1);
  }
  return m.heading;
}

float ApplyFix(PeerMarker& m, const GpsFix& fix, uint8_t zoom, uint32_t tick) {
  std::lock_guard<std::mutex> hold(PeerPositionLock());
  m.fix = fix;
  m.fixTick = tick;
  m.longitude = fix.longitude;
  m.latitude = fix.latitude;
  const MapPoint p = DegreesToMapUnits(fix.longitude, fix.latitude, zoom);
  // The first fix has no earlier position to measure from, so movement and heading stay as they
  // are.
  if (!m.HasPosition()) {
    m.x = p.x;
    m.y = p.y;
    m.flags |= PeerMarker::kNewFix;
    return m.heading;
  }
  const MapPoint old{m.x, m.y};
  // Unsigned subtraction wraps where a signed one could overflow.
  m.moveX = int32_t(uint32_t(p.x) - uint32_t(old.x));
  m.moveY = int32_t(uint32_t(p.y) - uint32_t(old.y));
  // Compass course runs clockwise from north, heading counter-clockwise from east: course 90 gives
  // 0, course 0 gives 90.
  if (m.flags & PeerMarker::kCourseFromFix)
    m.heading = 90.0f - fix.course;
  else
    SmoothHeading(m, old, p, zoom, fix.speed);
  m.fix.course = m.heading;
  m.x = p.x;
  m.y = p.y;
  m.flags |= PeerMarker::kNewFix;
  return m.heading;
}

}  // namespace Peer

PeerMarkerSet& PeerMarkerSet::Instance() {
  static PeerMarkerSet set;
  return set;
}

void PeerMarkerSet::AddItem(std::unique_ptr<GeoPoint>) {}

void PeerMarkerSet::OnRemoving(GeoPoint* item) {
  // Keeps GetOwnMarker from returning a pointer to a removed marker.
  if (item == own_) own_ = nullptr;
}

PeerMarker* PeerMarkerSet::AddMarker(bool own) {
  auto marker = std::make_unique<PeerMarker>();
  marker->flags |= PeerMarker::kLabelChanged;
  std::lock_guard<std::mutex> hold(PeerPositionLock());
  PeerMarker* raw = marker.get();
  if (own) {
    marker->id = 0;
    if (!items_.empty() && Marker(0)->id == 0) {
      raw = Marker(0);
    } else {
      items_.insert(items_.begin(), std::move(marker));
      // The cursor's index follows its item, which moved one place on.
      if (GeoPoint* current = CurrentItem()) {
        ClearCurrent();
        SelectItem(current);
      }
    }
    own_ = raw;
    return raw;
  }
  // The prime marker's id 0 fits the same rule: alone in the set, it is followed by id 1.
  marker->id = items_.empty() ? 1 : Marker(items_.size() - 1)->id + 1;
  items_.push_back(std::move(marker));
  return raw;
}

PeerMarker* PeerMarkerSet::FindMarkerById(int32_t id) const {
  for (size_t i = 0; i < Count(); ++i)
    if (Marker(i)->id == id) return Marker(i);
  return nullptr;
}

// Takes no lock itself, so that methods already holding it can call this.
PeerMarker* PeerMarkerSet::GetPrime() const {
  PeerMarker* first = Marker(0);
  return first && first->id == 0 ? first : nullptr;
}

bool PeerMarkerSet::IsPrimeSelected() const {
  const PeerMarker* prime = GetPrime();
  return prime && CurrentItem() == prime;
}

bool PeerMarkerSet::SelectPrime() {
  std::lock_guard<std::mutex> hold(PeerPositionLock());
  PeerMarker* prime = GetPrime();
  if (!prime || CurrentItem() == prime) return false;
  return SelectIndex(0);
}

bool PeerMarkerSet::SelectAdjacent(bool next) {
  std::lock_guard<std::mutex> hold(PeerPositionLock());
  if (next) return SelectNext();
  // Without a current marker the previous one is the last.
  if (!HasCurrent() && Count() >= 2) return SelectIndex(int32_t(Count()) - 1);
  return SelectPrev();
}

bool PeerMarkerSet::GetBounds(RectI* out, bool includePrime) const {
  if (!out) return false;
  size_t first = 0;
  if (!includePrime && GetPrime()) first = 1;
  if (first >= Count()) return false;
  const PeerMarker* m = Marker(first);
  // Starting with 100 units a side gives a single marker a box with an area.
  RectI r{m->x, m->y, int32_t(uint32_t(m->x) + 100u), int32_t(uint32_t(m->y) + 100u)};
  for (size_t i = first + 1; i < Count(); ++i) RectExtend(r, MapPoint{Marker(i)->x, Marker(i)->y});
  *out = r;
  return true;
}

bool PeerMarkerSet::GetPrimeState(PrimeState* out) const {
  std::lock_guard<std::mutex> hold(PeerPositionLock());
  const PeerMarker* prime = GetPrime();
  if (!prime || !out) return false;
  out->position = {prime->x, prime->y};
  out->movement = {prime->moveX, prime->moveY};
  out->selected = CurrentItem() == prime;
  return true;
}

}  // namespace nivalo
