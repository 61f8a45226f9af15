/*
 * Holds the contents of map squares and keeps squares alive between searches. A MapPolyline has
 * points, links that tie nodes to point indices, and values that run parallel to the points but
 * may be fewer; runTable is derived from values and has to be rebuilt when they change. A Square
 * searches its polylines by road or node. SquareCache owns the squares put into it and keeps them
 * in SquareLess order, which its binary searches rely on.
 */
#include "mapdata/map_object.h"
#include "mapdata/map_types.h"
#include "app/geo_format.h"

#include <algorithm>
#include <cmath>

namespace nivalo {

// text must not point into the current name, because the old buffer is freed before the copy. The
// extra element holds the terminating zero.
void MapObject::SetName(const char16_t* text, size_t length) {
  name_.reset(new char16_t[length + 1]);
  std::copy(text, text + length, name_.get());
  name_[length] = 0;
}

// ---- MapPolyline -------------------------------------------------------------------------------

namespace {
int8_t SignOf(int32_t v) { return int8_t((v > 0) - (v < 0)); }
}  // namespace

// Condenses the signs of values into runs, keyed by where each run ends. A nonzero run ends at the
// first point of the next run, a zero run at its own last point. Values {0, 0, 5, 5, 0} give {1:
// 0, 4: 1}.
void MapPolyline::BuildRunTable() {
  runTable.clear();
  size_t n = values.size();
  if (n == 0) return;
  int8_t s = SignOf(values[0]);
  uint32_t last = 0;
  for (uint32_t i = 1; i < n; ++i) {
    int8_t t = SignOf(values[i]);
    if (t == s) continue;
    if (s != 0) {
      runTable[i] = s;
      // A lone zero between two nonzero runs fails this test and gets no entry, because the run
      // before it already ends on that point.
      last = i;
    } else if (i > last + 1) {
      runTable[i - 1] = 0;
      last = i - 1;
    }
    s = t;
  }
  // Closes the final run unless the last entry already reaches the last point; a single value gets
  // key 0.
  if (runTable.empty() || n > size_t(last) + 1) runTable[uint32_t(n - 1)] = s;
}

// Gives squared distances from p to both ends, fit for comparing but not as lengths. For an empty
// line both stay at the maximum.
bool MapPolyline::EndDistances(MapPoint p, uint32_t* d0, uint32_t* d1, int level) const {
  *d0 = *d1 = 0xFFFFFFFFu;
  if (points.count() == 0) return false;
  int64_t full = int64_t(1) << level, half = full >> 1;
  auto dist = [&](MapPoint e) {
    int64_t dx = int64_t(p.x) - e.x, dy = int64_t(p.y) - e.y;
    // x wraps round a circle of 2^level units, so the shorter way is taken. At level 8, p.x 250
    // and e.x 5 differ by 245, which becomes -11.
    if (dx < -half) dx += full; else if (dx >= half) dx -= full;
    float fx = float(dx), fy = float(dy);
    float sq = fx * fx + fy * fy;
    // Capped because converting a float of 2^32 or more to uint32_t is undefined.
    return sq >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(sq);
  };
  *d0 = dist(points[0]);
  *d1 = dist(points[points.count() - 1]);
  return true;
}

void MapPolyline::ToValuePoints(ValuePointArray& out) const {
  out.SetCount(points.count());
  for (uint32_t i = 0; i < points.count(); ++i)
    out[i] = {points[i].x, points[i].y, i < values.size() ? uint32_t(values[i]) : 0u};
}

int32_t MapPolyline::ManhattanLength() const {
  int64_t sum = 0;
  for (uint32_t i = 1; i < points.count(); ++i)
    sum += std::llabs(int64_t(points[i].x) - points[i - 1].x) +
           std::llabs(int64_t(points[i].y) - points[i - 1].y);
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// Returns the first match, so on a closed line the shared node gives index 0. index is left alone
// on failure.
bool MapPolyline::FindLinkIndex(uint32_t nodeId, uint32_t* index) const {
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i].nodeId == nodeId) {
      if (index) *index = uint32_t(i);
      return true;
    }
  return false;
}

// A point index out of range falls back to the first point, and an empty line gives (-1, -1).
ValuePoint MapPolyline::LinkPoint(const NodeLink& link) const {
  if (points.count() == 0) return {-1, -1, 0};
  uint32_t i = link.pointIndex < points.count() ? link.pointIndex : 0;
  return {points[i].x, points[i].y, i < values.size() ? uint32_t(values[i]) : 0u};
}

const NodeLink* MapPolyline::NearestLinkedPoint(const GeoReference& g, float* metres) const {
  if (metres) *metres = -1.0f;
  if (points.count() == 0) return nullptr;
  const NodeLink* best = nullptr;
  double bestD = 0;
  for (const NodeLink& l : links) {
    ValuePoint p = LinkPoint(l);
    double lon = p.x * g.radiansPerUnit, lat = p.y * g.radiansPerUnit;
    double dl = lon - g.x * g.radiansPerUnit;
    double c = g.cosLat * std::cos(dl) * std::cos(lat) + g.sinLat * std::sin(lat);
    // Rounding can push c slightly past 1 or -1, where acos would return NaN.
    double d = kEarthRadius * (c > 1 ? 0.0 : (c < -1 ? M_PI : std::acos(c)));
    if (!best || d < bestD) {
      best = &l;
      bestD = d;
    }
  }
  if (best && metres) *metres = float(bestD);
  return best;
}

// Gives the point indices of two nodes. On a closed line the shared node sits at both ends, so the
// end next to the other node is used. With nodes {7, 1, 2, 3, 7}, 7 to 3 uses the last link, 7 to
// 1 the first, and 7 to 2 fails because it touches neither end.
bool MapPolyline::SectionBetweenNodes(uint32_t a, uint32_t b, uint32_t* ia, uint32_t* ib) const {
  uint32_t j, i;
  if (!FindLinkIndex(b, &j) || !FindLinkIndex(a, &i)) return false;
  size_t n = links.size();
  bool ring = n > 3 && links.front().nodeId == links.back().nodeId;
  bool ringA = ring && links.front().nodeId == a;
  bool ringB = ring && links.front().nodeId == b;
  if (!ringA && !ringB) {
    *ia = links[i].pointIndex;
    *ib = links[j].pointIndex;
    return true;
  }
  if (ringA && ringB) return false;
  if (ringA) {
    *ib = links[j].pointIndex;
    if (j == 1) *ia = links[0].pointIndex;
    else if (j + 2 == n) *ia = links.back().pointIndex;
    else return false;
    return true;
  }
  *ia = links[i].pointIndex;
  if (i == 1) *ib = links[0].pointIndex;
  else if (i + 2 == n) *ib = links.back().pointIndex;
  else return false;
  return true;
}

void MapPolyline::Reset() {
  type = -1;
  ClearName();
  points.SetCount(0);
  roadId = 0;
  links.clear();
  values.clear();
  runTable.clear();
  bounds = {};
}

void MapPolyline::Assign(const MapPolyline& o) {
  // SetName frees the old buffer before copying, so self-assignment has to stop here.
  if (this == &o) return;
  level = o.level;
  type = o.type;
  shown = o.shown;
  if (const char16_t* text = o.Name())
    SetName(text, std::char_traits<char16_t>::length(text));
  else
    ClearName();
  points.SetCount(o.points.count());
  for (uint32_t i = 0; i < o.points.count(); ++i) points[i] = o.points[i];
  roadId = o.roadId;
  links = o.links;
  values = o.values;
  runTable = o.runTable;
  bounds = o.bounds;
  classByte = o.classByte;
}

// ---- Square ------------------------------------------------------------------------------------

MapPolyline* Square::FindPolylineByRoadId(uint32_t roadId) const {
  for (MapPolyline* p : polylines)
    if (p && p->roadId == roadId) return p;
  return nullptr;
}

// Hidden polylines drop out of MapFile::FindObjectsAt until shown is set again.
void Square::ClearPolylineFlags() {
  for (MapPolyline* p : polylines)
    if (p) p->shown = 0;
}

// Links with a point index out of range are skipped, so LinkPoint's fallback to the first point
// cannot be returned here.
bool Square::FindNodePoint(uint32_t nodeId, ValuePoint* out) const {
  for (MapPolyline* p : polylines) {
    if (!p) continue;
    for (const NodeLink& l : p->links)
      if (l.nodeId == nodeId && l.pointIndex < p->points.count()) {
        if (out) *out = p->LinkPoint(l);
        return true;
      }
  }
  return false;
}

// Can be resumed: passing searchCursor back as startIndex finds the next polyline of the road with
// that node. After a miss the cursor stands at the end.
bool Square::FindNodeLink(uint32_t roadId, uint32_t nodeId, int32_t startIndex, NodeLinkRecord* out) {
  for (int32_t i = startIndex < 0 ? 0 : startIndex; i < polylines.count(); ++i) {
    MapPolyline* p = polylines[i];
    if (!p || p->roadId != roadId) continue;
    uint32_t k;
    if (!p->FindLinkIndex(nodeId, &k)) continue;
    if (out) *out = {p->links[k], p, p->LinkPoint(p->links[k])};
    searchCursor = i + 1;
    return true;
  }
  searchCursor = polylines.count();
  if (out) *out = {NodeLink{}, nullptr, {-1, -1, 0}};
  return false;
}

void Square::Clear() {
  pois.Clear();
  polylines.Clear();
  polygons.Clear();
  polygonsExtra.Clear();
  polylinesWithValues.clear();
  polylinesWithValues.shrink_to_fit();
}

// Sets just the two fields SquareLess reads, which makes an empty Square usable as a search key.
void Square::InitKey(MapFile* o, uint32_t id) {
  owner = o;
  squareId = id;
}

bool SquareLess(const Square* a, const Square* b) {
  // std::less gives a total order even for pointers to unrelated objects, which plain < does not
  // promise.
  if (a->owner != b->owner) return std::less<const MapFile*>()(a->owner, b->owner);
  return int32_t(a->squareId) < int32_t(b->squareId);
}

// ---- SquareCache -------------------------------------------------------------------------------

Square* SquareCache::Find(uint32_t squareId, MapFile* owner) const {
  Square key;
  key.InitKey(owner, squareId);
  auto it = std::lower_bound(squares_.begin(), squares_.end(), &key, SquareLess);
  if (it != squares_.end() && !SquareLess(&key, *it)) return *it;
  return nullptr;
}

// On true the cache owns sq and will delete it; on false ownership does not change.
bool SquareCache::Insert(Square* sq) {
  if (!sq) return false;
  auto it = std::lower_bound(squares_.begin(), squares_.end(), sq, SquareLess);
  if (it != squares_.end() && *it == sq) return false;
  squares_.insert(it, sq);
  return true;
}

// Empties the cache except for keep, which stays cached. If keep is not in the cache, all squares
// go and keep itself is not touched.
bool SquareCache::Erase(Square* keep) {
  bool found = std::find(squares_.begin(), squares_.end(), keep) != squares_.end();
  for (Square* s : squares_)
    if (s != keep || !found) delete s;
  squares_.clear();
  if (found) squares_.push_back(keep);
  return found;
}

// Marks fresh as just used and ages the other squares of the same map; squares of other maps keep
// their age. With ageLimit_ 3, a square at age 0 is deleted on the fourth call. A null fresh ages
// nothing.
void SquareCache::Age(Square* fresh) {
  if (fresh) fresh->age = 0;
  std::vector<Square*> kept;
  kept.reserve(squares_.size());
  for (Square* s : squares_) {
    if (s != fresh && fresh && s->owner == fresh->owner && ++s->age > ageLimit_) {
      delete s;
      continue;
    }
    kept.push_back(s);
  }
  squares_.swap(kept);
}

void SquareCache::Clear() {
  for (Square* s : squares_) delete s;
  squares_.clear();
}

}  // namespace nivalo
