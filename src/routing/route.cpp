/*
 * Builds and measures a route held as an array of points with one record per point for the segment
 * that ends there. Points come from road pieces joined at either end or from a recorded track
 * given to SetGeometry; ComputeManoeuvres then works out lengths, times and totals, marks
 * roundabout exits and rebuilds the cell index. The piece functions edit only the array they are
 * given and the shared street names, so the figures have to be computed after them. Turns are not
 * stored: the two searches derive them from the points when asked.
 */
#include "routing/route.h"
#include "mapdata/spherical_geometry.h"

#include <algorithm>
#include <cmath>

#include "mapdata/nearest_road.h"
#include "routing/route_geometry.h"

namespace nivalo {

namespace {

// Clears bits 0-2 so the result can be ORed with a record's kept low bits: 3 exits give 24. The
// field holds at most 31.
uint8_t ExitBits(uint32_t exits) { return uint8_t((exits & 0x1F) << 3); }

}  // namespace

float TurnAngle(MapPoint before, MapPoint at, MapPoint after, int level) {
  const Vec3 A = UnitVectorAtLevel(before, level), P = UnitVectorAtLevel(at, level),
             B = UnitVectorAtLevel(after, level);
  // F and G are the normals of the great circles through the two segments, so the angle between
  // them is the change of direction: 0 straight on, 180 straight back.
  Vec3 F = Vec3Cross(A, P), G = Vec3Cross(P, B);
  // A repeated point has no direction: it is no turn.
  if (!Vec3Normalize(F) || !Vec3Normalize(G)) return 0;
  const float d = float(Vec3Dot(F, G));
  // Rounding can push the dot product just past 1 or -1, where acos would give NaN.
  float angle = d >= 1 ? 0.0f : (d <= -1 ? 180.0f : float(std::acos(d) / 0.017453292));
  // The dot product alone cannot tell left from right. The side on which G x F lies does: a right
  // angle to the right stays 90, one to the left becomes 270.
  if (Vec3Dot(Vec3Cross(G, F), P) < 0) angle = 360.0f - angle;
  return angle;
}

uint32_t ClassifyTurn(float angle) {
  // The fraction is cut off, so 29.9 still counts as straight. The left limits mirror the right
  // ones about 180: 95 is a right turn, and 265, the same bend to the other side, a left turn.
  const int32_t a = int32_t(angle);
  if (a < 30) return kManoeuvreStraight;
  if (a < 60) return kManoeuvreKeepRight;
  if (a < 110) return kManoeuvreTurnRight;
  if (a < 160) return kManoeuvreSharpRight;
  if (a < 180) return kManoeuvreUTurnRight;
  if (a < 200) return kManoeuvreUTurnLeft;
  if (a < 250) return kManoeuvreSharpLeft;
  if (a < 300) return kManoeuvreTurnLeft;
  if (a < 330) return kManoeuvreKeepLeft;
  return kManoeuvreStraight;
}

Route::Route() = default;

Route::~Route() = default;

// Points hold pointers into streetNames, so names and points have to go together; no point's name
// may be read once the names are cleared.
void Route::Destroy() {
  name.reset();
  thinnedGeometry.reset();
  sourceGeometry.reset();
  cellIndex.clear();
  longSegments.clear();
  streetNames.clear();
  nodeLinks.clear();
  ++revision;
  points.Free();
  manoeuvres.Free();
}

void Route::Clear() {
  bounds = {};
  manoeuvres.SetCount(0);
  points.SetCount(0);
  straightStartEnd = 0;
  ++revision;
  streetNames.clear();
  nodeLinks.clear();
  if (thinnedGeometry) thinnedGeometry->Reset();
  if (sourceGeometry) sourceGeometry->Reset();
}

void Route::ComputeManoeuvres() {
  RoutePointBounds(&bounds, points.data(), points.count());
  totalTime = 0;
  totalLength = 0;
  ++revision;
  const uint32_t n = points.count();
  // With fewer than two points there is no segment: the totals stay at 0, and neither the records
  // nor the cell index are rebuilt.
  if (n < 2) return;
  manoeuvres.SetCount(n);
  manoeuvres[0].length = 0;
  manoeuvres[0].time = 0;
  manoeuvres[0].flags &= 7;
  for (uint32_t i = 1; i < n; ++i) {
    // Cut to whole metres, so a segment shorter than a metre counts as 0 in the totals. The speed
    // used is that of the point where the segment ends: 1000 m at speed 60 gives 78 s.
    const auto length = int32_t(CentralAngleAt(points[i - 1].Xy(), points[i].Xy(), level) * kEarthRadius);
    const uint8_t speed = points[i].speed;
    // Single precision like the rest of these sums.
    const int32_t time = speed ? int32_t(float(length) * 4.68f / float(speed)) : 0;
    manoeuvres[i].length = uint32_t(length);
    manoeuvres[i].time = uint32_t(time);
    totalLength += uint32_t(length);
    totalTime += uint32_t(time);
  }
  MarkRoundaboutExits();
  BuildCellIndex();
}

// Hops from one manoeuvre to the next until the finish, using the index that FindNextManoeuvre
// returns as the next start.
void Route::MarkRoundaboutExits() {
  const uint32_t n = points.count();
  for (uint32_t i = 0; i + 1 < n;) {
    uint32_t j = i;
    const ManoeuvreInfo m = FindNextManoeuvre(i, &j);
    if (m.type == kManoeuvreRoundaboutEnter && j < manoeuvres.count())
      manoeuvres[j].flags = uint8_t((manoeuvres[j].flags & 7) | m.exits);
    // Ends the walk if the search did not advance, which would otherwise repeat forever.
    if (j <= i) break;
    i = j;
  }
}

// Null removes the name, while an empty string is kept as an empty name. The text must not point
// into the current name, which is freed first.
void Route::SetName(const char16_t* text) {
  name.reset();
  if (text) name = std::make_unique<std::u16string>(text);
}

const std::u16string* Route::InternStreetName(std::u16string_view text) {
  if (text.empty()) return nullptr;
  return &*streetNames.emplace(text).first;
}

void Route::WritePiecePoints(const ValuePointArray& piece, uint32_t at,
                             const std::u16string* street, int32_t roadId, uint8_t roundabout,
                             uint8_t speed, uint8_t roadClass, RoutePointArray& target) {
  // Road class 5 on a roundabout gives 80 + 8 = 88. The low bits stay 0 and the node id is -1, as
  // piece points carry no node data.
  const uint8_t flags = uint8_t(((roadClass & 7) << 4) | ((roundabout & 1) << 3));
  for (uint32_t i = 0; i < piece.count(); ++i) {
    RoutePoint& p = target[at + i];
    p.x = piece[i].x;
    p.y = piece[i].y;
    p.value = piece[i].value;
    p.speed = speed;
    p.flags = flags;
    p.name = street;
    p.roadId = roadId;
    p.nodeId = -1;
  }
}

void Route::PrependRoadPiece(const ValuePointArray& piece, std::u16string_view street,
                             int32_t roadId, uint8_t roundabout, uint8_t speed,
                             uint8_t roadClass, RoutePointArray& target) {
  const uint32_t n = piece.count();
  // The shared joint is kept once, as the piece's point: it now ends the piece's last segment,
  // whereas the target's old first point ended none.
  if (n > 0 && !target.empty() && piece[n - 1].x == target[0].x && piece[n - 1].y == target[0].y) {
    target.Erase(0, 1);
    if (!target.empty()) target[0].speed = speed;
  }
  const std::u16string* interned = InternStreetName(street);
  if (target.empty()) {
    if (!target.Reset(n)) return;
  } else {
    const uint32_t old = target.count();
    if (!target.SetCount(old + n)) return;
    // The ranges overlap, so the points are moved from the back: with 3 old points and 2 new, 2
    // goes to 4, 1 to 3 and 0 to 2.
    std::move_backward(target.begin(), target.begin() + old, target.begin() + old + n);
  }
  WritePiecePoints(piece, 0, interned, roadId, roundabout, speed, roadClass, target);
  target.RemoveDuplicates();
}

void Route::AppendRoadPiece(const ValuePointArray& piece, std::u16string_view street,
                            int32_t roadId, uint8_t roundabout, uint8_t speed, uint8_t roadClass,
                            RoutePointArray& target) {
  const uint32_t n = piece.count();
  // A point names the street of the segment that ends there: the joint with the piece ends
  // the route's last segment, so it keeps that segment's street, not the piece's (a leg that
  // came down one street to an end point on the crossing one would otherwise name the
  // crossing street a whole segment early).
  const std::u16string* jointStreet = nullptr;
  if (n > 0 && !target.empty() && target.back().x == piece[0].x && target.back().y == piece[0].y) {
    jointStreet = target.back().name;
    target.Erase(target.count() - 1, 1);
  }
  const uint32_t at = target.count();
  if (!target.SetCount(at + n)) return;
  const std::u16string* interned = InternStreetName(street);
  WritePiecePoints(piece, at, interned, roadId, roundabout, speed, roadClass, target);
  // Only the street is carried over; speed, flags and road id of the joint are the piece's. If the
  // old last point had no street, the piece's name stays.
  if (jointStreet) target[at].name = jointStreet;
  target.RemoveDuplicates();
}

ManoeuvreInfo Route::FindNextManoeuvre(uint32_t i, uint32_t* index) const {
  ManoeuvreInfo info;
  const uint32_t n = points.count();
  if (n == 0) return info;
  // An index out of range falls back to point 0, which also covers i - 1 wrapping round when i is
  // 0.
  auto pt = [&](uint32_t k) { return k < n ? points[k].Xy() : points[0].Xy(); };
  auto lengthOf = [&](uint32_t k) { return k < manoeuvres.count() ? manoeuvres[k].length : 0u; };
  // Widened to 64 bits so that the largest index cannot wrap to 0. On this path index is not
  // written.
  if (uint64_t(i) + 1 >= n) {
    info.type = kManoeuvreFinish;
    info.bearing = float(SphericalBearing(pt(i - 1), pt(i), level));
    return info;
  }
  uint32_t j = i + 1;
  for (;; ++j) {
    // Adds the segment that ends at j: from point 2 to a turn at point 5, those are records 3, 4
    // and 5.
    info.distance += lengthOf(j);
    if (j == n - 1) {
      info.type = kManoeuvreFinish;
      info.bearing = float(SphericalBearing(pt(j - 1), pt(j), level));
      if (index) *index = j;
      return info;
    }
    // A segment under a metre long (the piece from a point to the road it lies on, a repeated
    // point) has no direction: the turn is measured from the points around it, and a route
    // that starts (or ends) at the turn has none there.
    auto metres = [&](uint32_t a, uint32_t b) {
      return CentralAngleAt(pt(a), pt(b), level) * kEarthRadius;
    };
    uint32_t before = j - 1, after = j + 1;
    while (before > 0 && metres(before, j) < 1.0) --before;
    while (after + 1 < n && metres(j, after) < 1.0) ++after;
    if (metres(before, j) < 1.0 || metres(j, after) < 1.0) continue;
    info.turnAngle = TurnAngle(pt(before), pt(j), pt(after), level);
    // A point's flag describes the segment that ends there, so a is the segment coming in and b
    // the one going out. Bends between two roundabout segments are not announced.
    const bool a = points[j].flags & kRoutePointRoundabout;
    const bool b = points[j + 1].flags & kRoutePointRoundabout;
    if (a && b) continue;
    if (a) {
      info.type = kManoeuvreRoundaboutLeave;
      break;
    }
    if (b) {
      info.type = kManoeuvreRoundaboutEnter;
      uint32_t exits = 0;
      // Counting starts at the second point on the ring and takes in the point where the route
      // leaves. Branch counts of 2, 1, 2, 2 along the ring give 2 exits, as the first is not
      // looked at.
      for (uint32_t k = j + 2; k < n && (points[k].flags & kRoutePointRoundabout); ++k)
        if ((points[k].flags & kRoutePointBranchMask) > 1) ++exits;
      info.exits = ExitBits(exits);
      break;
    }
    const uint32_t type = ClassifyTurn(info.turnAngle);
    if (type != kManoeuvreStraight) {
      info.type = type;
      break;
    }
  }
  info.bearing = float(SphericalBearing(pt(j), pt(j + 1), level));
  if (index) *index = j;
  return info;
}

ManoeuvreInfo Route::FindPreviousManoeuvre(uint32_t i, uint32_t* index) const {
  ManoeuvreInfo info;
  const uint32_t n = points.count();
  if (i == 0 || n == 0) {
    info.type = kManoeuvreStart;
    return info;
  }
  i = std::min(i, n - 1);
  auto lengthOf = [&](uint32_t k) { return k < manoeuvres.count() ? manoeuvres[k].length : 0u; };
  // The first point tested is i - 1, so a manoeuvre at i itself is not reported. Testing before
  // the decrement lets the unsigned counter reach 0 and stop.
  for (uint32_t k = i; k-- > 0;) {
    info.distance += lengthOf(k + 1);
    if (k == 0) {
      info.type = kManoeuvreStart;
      if (index) *index = 0;
      return info;
    }
    // The points are given in backward order, so a right turn of the route reads as a left turn
    // here. Unlike the forward search, this one measures from the direct neighbours, however near
    // they are.
    const float angle = TurnAngle(points[k + 1].Xy(), points[k].Xy(), points[k - 1].Xy(), level);
    const bool a = points[k].flags & kRoutePointRoundabout;
    const bool b = points[k - 1].flags & kRoutePointRoundabout;
    uint32_t type = kManoeuvreStraight;
    if (a && b) continue;
    if (a)
      type = kManoeuvreRoundaboutEnter;
    else if (b)
      type = kManoeuvreRoundaboutLeave;
    else
      type = ClassifyTurn(angle);
    if (type != kManoeuvreStraight) {
      info.type = type;
      if (index) *index = k;
      return info;
    }
  }
  return info;
}

void Route::Reverse() {
  reversed ^= 1;
  ReversePoints();
}

void Route::ReversePoints() {
  const uint32_t n = manoeuvres.count();
  if (n >= 2) {
    // A record belongs to its segment's end point, and reversing swaps the ends. Shifting by one
    // first puts that right: lengths 0, 10, 20, 30 become 10, 20, 30, 0 and then, reversed, 0, 30,
    // 20, 10. The exits are counted again because the roundabouts are now entered from the other
    // side.
    for (uint32_t k = 0; k + 1 < n; ++k) {
      manoeuvres[k].length = manoeuvres[k + 1].length;
      manoeuvres[k].time = manoeuvres[k + 1].time;
    }
    manoeuvres[n - 1].length = 0;
    manoeuvres[n - 1].time = 0;
    std::reverse(manoeuvres.begin(), manoeuvres.end());
    points.Reverse();
    MarkRoundaboutExits();
  }
  ++revision;
}

// Compares the route's points only, not places between them, so on a long segment the answer can
// be far from the tap.
bool Route::FindNearestPoint(MapPoint tap, uint32_t* index, MapPoint* position) const {
  if (points.empty()) return false;
  const GeoReference g = GeoReference::FromPoint(tap);
  uint32_t best = 0;
  double bestAngle = CentralAngle(g, points[0].Xy());
  for (uint32_t i = 1; i < points.count(); ++i) {
    const double a = CentralAngle(g, points[i].Xy());
    if (a < bestAngle) {
      bestAngle = a;
      best = i;
    }
  }
  if (index) *index = best;
  if (position) *position = points[best].Xy();
  return true;
}

void Route::ThinGeometryToPoints(const PointArray& source) {
  // Turns the tolerance from metres into map units of the route's level: at level 26, 12 m are
  // about 20 units.
  const double unitsPerMetre = std::ldexp(1.0, level) / kEarthCircumference;
  ThinPolylineToRoutePoints(source, points, double(thinningTolerance) * unitsPerMetre);
}

void Route::SetGeometry(std::unique_ptr<MapPolyline> source, float tolerance) {
  if (!source) return;
  // Set first, since the simplifying, the thinning and the lengths below all depend on the level.
  level = source->level;
  while (SimplifyPolylineSpherical(&source->points, level, 7.0)) {
  }
  sourceGeometry = std::move(source);
  MapPolyline& s = *sourceGeometry;
  if (!thinnedGeometry) thinnedGeometry = std::make_unique<MapPolyline>();
  MapPolyline& thin = *thinnedGeometry;
  // Two points or fewer leave nothing to thin, so the line is copied as it is.
  if (s.points.count() >= 3) {
    ThinPolyline(s.points, thin.points, 7.0);
    while (SimplifyPolylineSpherical(&thin.points, level, 30.0)) {
    }
    thin.bounds = s.bounds;
    thin.level = s.level;
    if (const char16_t* text = s.Name())
      thin.SetName(text, std::char_traits<char16_t>::length(text));
    else
      thin.ClearName();
    bounds = s.bounds;
  } else {
    thin.Assign(s);
  }
  // Stored before the next call, which reads it from the member.
  thinningTolerance = tolerance;
  ThinGeometryToPoints(thin.points);
  ComputeManoeuvres();
}

// The base class answers false for any pair; the method is virtual so that a derived route can
// decide otherwise.
bool Route::SkipsViaPoint(uint32_t, uint32_t) const { return false; }

}  // namespace nivalo
