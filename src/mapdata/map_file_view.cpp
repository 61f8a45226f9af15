// The view cache of a map and the searches that run on one map.
#include <algorithm>
#include <cmath>

#include "app/quad_clip.h"
#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_types.h"
#include "mapdata/growable_array.h"
#include "mapdata/map_units.h"
#include "mapdata/square_raster.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/spherical_geometry.h"

namespace nivalo {

namespace {

// Ids compare as signed numbers, the order SquareLess also uses within one map, so a list built
// from the sorted loadedSquares is ready for the binary search in DiffSquareLists. An id of
// 0x80000000 or above sorts before 0.
bool IdLess(const SquareIndexEntry& a, const SquareIndexEntry& b) {
  return int32_t(a.squareId) < int32_t(b.squareId);
}

// Mark that DiffSquareLists writes over the blockOffset of a previous entry that is wanted again.
// In that list blockOffset holds a position in loadedSquares, which does not get this high.
constexpr uint32_t kStillNeeded = 0xFFFFFFFFu;

}  // namespace

// Drops the whole view state. loadedSquares owns the squares while newSquares holds further
// pointers to some of them, so both are emptied together; otherwise newSquares would point at
// deleted squares. With currentList empty too, the next update loads its whole view afresh.
void MapFile::UnloadSquares() {
  currentList.clear();
  previousList.clear();
  toLoadList.clear();
  newSquares.clear();
  for (Square* s : loadedSquares) delete s;
  loadedSquares.clear();
  inViewCount = 0;
}

// Returns null for a square that is not in memory, without reading the file. The binary search
// needs loadedSquares in SquareLess order, so it must not run between LoadSquareInView appending
// squares and UpdateSquaresForView sorting them.
Square* MapFile::FindLoadedSquare(uint32_t squareId) const {
  Square key;
  key.InitKey(const_cast<MapFile*>(this), squareId);
  auto it = std::lower_bound(loadedSquares.begin(), loadedSquares.end(), &key, SquareLess);
  if (it != loadedSquares.end() && !SquareLess(&key, *it)) return *it;
  return nullptr;
}

// Splits two id lists, both ascending by IdLess, into what has to be read and what is no longer
// wanted. previous is changed in place and keeps just the entries missing from wanted. With
// previous {3, 5, 8} and wanted {5, 8, 9}, toLoad becomes {9} and previous becomes {3}.
void MapFile::DiffSquareLists(std::vector<SquareIndexEntry>& wanted,
                              std::vector<SquareIndexEntry>& previous,
                              std::vector<SquareIndexEntry>& toLoad) {
  toLoad.clear();
  // With nothing in common, the whole of wanted must be loaded, and previous stays as it is
  // because its entries have all dropped out.
  if (previous.empty() || wanted.empty() || IdLess(wanted.back(), previous.front()) ||
      IdLess(previous.back(), wanted.front())) {
    toLoad = wanted;
    return;
  }
  for (const SquareIndexEntry& w : wanted) {
    if (IdLess(w, previous.front()) || IdLess(previous.back(), w)) {
      toLoad.push_back(w);
      continue;
    }
    // Overwriting blockOffset leaves the order intact, since IdLess reads just squareId, so later
    // searches in the same list still work.
    auto it = std::lower_bound(previous.begin(), previous.end(), w, IdLess);
    if (it == previous.end() || it->squareId != w.squareId) toLoad.push_back(w);
    else it->blockOffset = kStillNeeded;
  }
  previous.erase(std::remove_if(previous.begin(), previous.end(),
                                [](const SquareIndexEntry& e) { return e.blockOffset == kStillNeeded; }),
                 previous.end());
}

// Brings loadedSquares in line with a new view outline: collect the wanted squares, compare them
// with those in memory, age or delete the ones out of view, read the missing ones, then sort.
// Between calls currentList mirrors loadedSquares, with blockOffset holding a square's position
// there rather than a file offset. Code that adds, removes or reorders loaded squares has to
// rebuild that list.
void MapFile::UpdateSquaresForView(const PointF outline[4]) {
  bool ok = grid.SetFromPolygon(outline) && grid.ClipToBounds(squareBounds);
  grid.PolygonsToUnits(unitLevel);
  bool touches = false;
  for (int32_t i = 0; ok && i < grid.rectCount && !touches; ++i)
    touches = PolygonMeetsRect(grid.unitPolys[i].data(), grid.unitPolys[i].count(),
                               SquareRectToUnits(grid.rects[i]));
  // A view that misses the map frees its squares at once, whatever their age.
  if (!touches) {
    UnloadSquares();
    return;
  }
  previousList.swap(currentList);
  currentList.clear();
  currentList.reserve(size_t(std::min<int64_t>(grid.CountSquares(), recordCount)));
  grid.RewindSquares();
  uint32_t id;
  float d = degreesPerSquare;
  while (grid.NextSquareId(&id)) {
    SquareIndexEntry e;
    if (!FindSquare(id, &e)) continue;
    // The rectangle around a slanted outline also takes in squares the outline misses, so each
    // square is tested against the outline part it came from. lastCol, lastRow and lastRect belong
    // to the id NextSquareId has just returned.
    float cx = float(grid.lastCol) * d, cy = float(grid.lastRow) * d;
    RectF cell{cx, cy, cx + d, cy + d};
    const PointArrayF& part = grid.floatPolys[grid.lastRect];
    if (!PolygonMeetsRectF(part.data(), part.count(), cell)) continue;
    currentList.push_back(e);
  }
  if (currentList.empty()) {
    UnloadSquares();
    return;
  }
  // DiffSquareLists needs ascending ids, and walking two rectangles one after the other need not
  // give them.
  if (grid.rectCount == 2) std::sort(currentList.begin(), currentList.end(), IdLess);
  DiffSquareLists(currentList, previousList, toLoadList);

  // Squares are first taken to be in view, then the flag is cleared for what DiffSquareLists left
  // in previousList. The positions there hold only while loadedSquares is unchanged, so deletion
  // waits for the next loop.
  for (Square* s : loadedSquares) s->inView = 1;
  for (const SquareIndexEntry& e : previousList) {
    if (e.blockOffset >= loadedSquares.size()) continue;
    Square* s = loadedSquares[e.blockOffset];
    // Squares out of view grow older only when the new view needs something read. A view that
    // merely shrinks, or moves over squares already in memory, does not age them.
    if (!toLoadList.empty()) ++s->age;
    s->inView = 0;
  }
  std::vector<Square*> kept;
  kept.reserve(loadedSquares.size() + toLoadList.size());
  for (Square* s : loadedSquares) {
    // With squareAge 2, a square at age 0 survives two ageing updates out of view and is deleted
    // on the third, when its age reaches 3. Coming back into view earlier starts it again from 0.
    if (s->inView) s->age = 0;
    else if (s->age > squareAge) {
      delete s;
      continue;
    }
    kept.push_back(s);
  }
  loadedSquares.swap(kept);
  LoadSquares(toLoadList);

  // Rebuilt from what is really in memory, including squares out of view but not yet too old,
  // which can then return without a read. A square whose read failed is missing here, so the next
  // update that wants it tries again. The sort comes before the loop because the loop stores
  // positions.
  currentList.clear();
  std::sort(loadedSquares.begin(), loadedSquares.end(), SquareLess);
  inViewCount = 0;
  for (size_t i = 0; i < loadedSquares.size(); ++i) {
    currentList.push_back({loadedSquares[i]->squareId, uint32_t(i)});
    if (loadedSquares[i]->inView) ++inViewCount;
  }
}

// newSquares ends up with the latest batch alone, as pointers borrowed from loadedSquares. Entries
// that cannot be read are passed over.
void MapFile::LoadSquares(const std::vector<SquareIndexEntry>& list) {
  newSquares.clear();
  newSquares.reserve(list.size());
  for (const SquareIndexEntry& e : list) LoadSquareInView(e);
}

// Hands the new square to loadedSquares, at the end and out of order, so the caller has to sort
// afterwards.
Square* MapFile::LoadSquareInView(const SquareIndexEntry& entry) {
  Square* s = ReadBlock(&entry, kMaskAll);
  if (!s) return nullptr;
  s->inView = 1;
  RectI b = SquareBounds(s->squareId);
  // Summed in 64 bits because two large coordinates could overflow an int32 before the halving.
  s->centre = {int32_t((int64_t(b.x0) + b.x1) / 2), int32_t((int64_t(b.y0) + b.y1) / 2)};
  loadedSquares.push_back(s);
  newSquares.push_back(s);
  return s;
}

namespace {

// A view outline's first four points clipped to a degree rectangle (app/quad_clip.h); true when
// a polygon of at least three points remains. out holds up to 8 points.
bool ClipOutlineToRect(const PointArrayF& outline, const RectF& r, PointF* out, int* count) {
  // Clipping a convex quad against one edge adds at most one corner, so four edges give at most 4
  // + 4 = 8 points.
  FloatPoint quad[4], clipped[8];
  for (int k = 0; k < 4; ++k) quad[k] = {outline[k].x, outline[k].y};
  const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
  int n = 0;
  const bool kept = ClipQuadToRect(quad, rect, clipped, &n) == 2;
  for (int k = 0; k < n; ++k) out[k] = {clipped[k].x, clipped[k].y};
  *count = n;
  return kept;
}

}  // namespace

// Measures how much of the view lies over this map, as a share of viewArea, and returns whether
// that reaches threshold. viewArea must be in the unit PolygonAreaF gives for points in degrees.
// The member grid is set anew here, so whatever UpdateSquaresForView left in it is lost.
bool MapFile::ViewCoverage(const PointF outline[4], float viewArea, float threshold, float* share,
                           bool* flag) {
  if (flag) *flag = true;
  if (share) *share = 0;
  // With the index in memory its own size counts, which is below recordCount if reading the
  // records stopped early.
  uint32_t records = indexMode == 0 ? uint32_t(index.size()) : recordCount;
  if (records == 0 || !grid.SetFromPolygon(outline) || !grid.ClipToBounds(squareBounds))
    return false;
  // When the view spans at least as many squares as the map has records, the share is taken as 1
  // without any geometry. For a map of 12 records, a view over 12 squares or more ends here.
  if (uint32_t(grid.CountSquares()) >= records) {
    if (share) *share = 1.0f;
    return true;
  }
  PointF clipped[2][8];
  int counts[2] = {0, 0};
  bool any = false;
  for (int32_t i = 0; i < grid.rectCount; ++i)
    if (ClipOutlineToRect(grid.floatPolys[i], SquareRectToDegrees(grid.rects[i]), clipped[i], &counts[i]))
      any = true;
  if (!any) return false;
  float area = 0;
  // Small views are summed square by square. From 100 squares on, the polygons already clipped to
  // whole rectangles are measured instead, so the work no longer grows with the view.
  if (grid.CountSquares() < 100) {
    float d = degreesPerSquare;
    for (int32_t i = 0; i < grid.rectCount; ++i) {
      for (int32_t row = grid.rects[i].y0; row <= grid.rects[i].y1; ++row)
        for (int32_t col = grid.rects[i].x0; col <= grid.rects[i].x1; ++col) {
          RectF cell{float(col) * d, float(row) * d, float(col) * d + d, float(row) * d + d};
          PointF out[8];
          int n = 0;
          if (ClipOutlineToRect(grid.floatPolys[i], cell, out, &n)) area += PolygonAreaF(out, size_t(n));
        }
    }
  } else {
    for (int i = 0; i < grid.rectCount; ++i)
      if (counts[i] > 2) area += PolygonAreaF(clipped[i], size_t(counts[i]));
  }
  // A viewArea of zero gives a share of 0 instead of a division by zero.
  float s = viewArea != 0 ? area / viewArea : 0.0f;
  if (share) *share = s;
  return s >= threshold;
}

// ---- searches ------------------------------------------------------------------------------------

namespace {

// Both limits are inclusive.
bool InRange(const MapObjectInfo& slot, int32_t type) {
  return type >= int32_t(slot.typeLow) && type <= int32_t(slot.typeHigh);
}

// A distance below -0.1 marks a slot without a hit. The comparison is strict, so of two equally
// near candidates the first one found stays.
bool Better(const MapObjectInfo& slot, float d) { return slot.distance < -0.1f || d < slot.distance; }

}  // namespace

// Finds the nearest object of each requested kind among the squares in memory; nothing is read
// from the file. The slots are not reset, so passing one result to several maps keeps the nearest
// hit across them. The object pointers lead into loaded squares, which the next
// UpdateSquaresForView may delete.
void MapFile::FindObjectsAt(MapPoint p, ObjectHitList* result, uint32_t kinds) {
  if (!result) return;
  // A local grid leaves the map's view grid undisturbed.
  SquareGrid g;
  if (!g.SetSquareSize(squareSize) || !g.SetAroundPoint(p, unitLevel) || !g.ClipToBounds(squareBounds))
    return;
  GeoReference geo = GeoReference::FromPoint(p);
  // A slot filled from a polyline's nearest linked point.
  auto takeLink = [&](MapObjectInfo& slot, MapPolyline* line, const NodeLink& link, float distance) {
    slot.object = line;
    slot.id = link.nodeId;
    slot.type = link.extra;
    slot.map = this;
    slot.point = line->LinkPoint(link);
    slot.roadId = line->roadId;
    slot.distance = distance;
  };
  uint32_t id;
  while (g.NextSquareId(&id)) {
    Square* sq = FindLoadedSquare(id);
    if (!sq) continue;
    for (MapPolyline* line : sq->polylines) {
      if (!line || !line->shown || !InRange(result->polyline, line->type)) continue;
      if (kinds & kHitPolylines) {
        ValuePoint nearest;
        float d = PointToPolylineDistance(geo, line->points.count(), line->points.data(),
                                          line->values.empty() ? nullptr : line->values.data(),
                                          nullptr, &nearest, nullptr);
        if (!Better(result->polyline, d)) continue;
        MapObjectInfo& s = result->polyline;
        s.object = line;
        s.type = line->type;
        s.distance = d;
        s.point = nearest;
        // Nodes compete by the distance d of their line, not by their own, so a node on a nearer
        // line wins even where another line has a closer node.
        if ((kinds & kHitNodes) && !line->links.empty() && Better(result->node, d)) {
          float metres;
          if (const NodeLink* link = line->NearestLinkedPoint(geo, &metres)) takeLink(result->node, line, *link, d);
        }
      } else if (kinds & kHitNodes) {
        // Without kHitPolylines the linked point itself is the hit. It goes into the polyline slot
        // with its own distance, and result->node stays untouched.
        float metres;
        const NodeLink* link = line->NearestLinkedPoint(geo, &metres);
        if (link && Better(result->polyline, metres)) takeLink(result->polyline, line, *link, metres);
      }
    }
    if (kinds & kHitPois) {
      for (MapPoi* poi : sq->pois) {
        if (!poi || !poi->shown || !InRange(result->poi, poi->type)) continue;
        float d = float(CentralAngle(geo, poi->points[0]));
        if (!Better(result->poi, d)) continue;
        result->poi.object = poi;
        result->poi.type = poi->type;
        result->poi.distance = d;
        result->poi.point = {poi->points[0].x, poi->points[0].y, 0};
      }
    }
    CapQuery q = CapQuery::FromPoint(p);
    // Polygons rank by the angle returned for their bounding cap, not by distance to their edge.
    // With needInside, p must also lie in the cap; without it, a polygon beside p can win.
    auto polygons = [&](PtrArray<MapPolygon>& list, MapObjectInfo& slot, bool needInside) {
      for (MapPolygon* poly : list) {
        if (!poly || !poly->shown || !InRange(slot, poly->type)) continue;
        MapPoint centre;
        double angle;
        bool inside = BoundingCapContains(poly->points.data(), poly->points.count(), q, &centre, &angle);
        if (needInside && !inside) continue;
        float d = float(angle);
        if (!Better(slot, d)) continue;
        slot.object = poly;
        slot.type = poly->type;
        slot.distance = d;
        slot.point = {centre.x, centre.y, 0};
      }
    };
    if (kinds & kHitPolygonsExtra) polygons(sq->polygonsExtra, result->polygonExtra, true);
    if (kinds & kHitPolygons) polygons(sq->polygons, result->polygon, false);
  }
  // Names are filled in last, once for each winning slot rather than for each candidate that was
  // beaten later.
  for (MapObjectInfo* slot : {&result->polyline, &result->poi, &result->polygonExtra,
                              &result->polygon, &result->node}) {
    if (!slot->object) continue;
    slot->Set(static_cast<const MapObject*>(slot->object)->Name(), nullptr, nullptr);
  }
}

// Gathers road segments near p into list and returns whether any polyline contributed. Unlike
// FindObjectsAt, it also reads squares that are not in memory, and it ignores the shown flag.
bool MapFile::FindNearestRoad(MapPoint p, MapPoint radius, DistanceScale scale, int32_t limit,
                              NearestRoadQuery& query, RoadCandidateList& list) {
  SquareGrid g;
  if (!g.SetSquareSize(squareSize) || !g.SetAroundPointRadius(p, unitLevel, radius.x, radius.y) ||
      !g.ClipToBounds(squareBounds))
    return false;
  bool found = false;
  uint32_t records = indexMode == 0 ? uint32_t(index.size()) : recordCount;
  uint32_t id;
  while (g.NextSquareId(&id)) {
    Square* sq = FindLoadedSquare(id);
    // Owns a square read just for this search and deletes it at the end of the loop pass. A square
    // found in memory stays with the map, so sq itself is never deleted.
    std::unique_ptr<Square> temporary;
    if (!sq && records > 0) {
      SquareIndexEntry e;
      if (FindSquare(id, &e)) temporary.reset(ReadBlock(&e, kMaskPolylines));
      if (temporary) temporary->temporary = 1;
      sq = temporary.get();
    }
    if (!sq) continue;
    for (MapPolyline* line : sq->polylines) {
      if (!line || line->roadId == 0 || line->type < int32_t(query.typeLow) ||
          line->type > int32_t(query.typeHigh))
        continue;
      const RoadParam* rp = graph.RoadParamAt(line->roadId);
      PolylineRecord rec{line->Name(), line->roadId, line->type, this, 0,
                         uint8_t(rp ? (rp->flags & 1) : 0)};
      if (MapQuery::NearestSegment(line->points.data(), line->points.count(),
                                   line->values.empty() ? nullptr : line->values.data(), p, scale,
                                   limit, rec, list))
        found = true;
    }
  }
  return found;
}

// Reads the square anew, with its polylines alone, and frees it on return. The point is copied to
// out, so it outlives the square.
bool MapFile::FindNodePoint(uint32_t squareId, uint32_t nodeId, ValuePoint* out) {
  std::unique_ptr<Square> sq(LoadSquareById(squareId, kMaskPolylines));
  if (!sq) return false;
  return sq->FindNodePoint(nodeId, out);
}

// ---- neighbouring squares along a road -----------------------------------------------------------

namespace {

// Whether an end of the polyline lies within Manhattan distance 1 of P; gives its index.
bool EndNear(const MapPolyline& line, MapPoint p, const MapPoint* ignore, int32_t* index) {
  uint32_t n = line.points.count();
  if (n == 0) return false;
  // Differences are taken in 64 bits, as two int32 coordinates can lie further apart than an int32
  // holds.
  auto dist = [&](MapPoint e) { return std::llabs(int64_t(e.x) - p.x) + std::llabs(int64_t(e.y) - p.y); };
  MapPoint first = line.points[0], last = line.points[n - 1];
  bool firstOk = dist(first) <= 1 && !(ignore && first == *ignore);
  bool lastOk = dist(last) <= 1 && !(ignore && last == *ignore);
  // With both ends in reach, as on a closed line, the nearer one is chosen and a tie goes to the
  // last point.
  if (firstOk && lastOk) {
    *index = dist(first) < dist(last) ? 0 : int32_t(n - 1);
    return true;
  }
  if (firstOk) *index = 0;
  else if (lastOk) *index = int32_t(n - 1);
  return firstOk || lastOk;
}

}  // namespace

// Finds the neighbouring square in which a road goes on from point p at the border of square.
// Candidate sides are tried from the nearest, and the neighbour with the longest matching polyline
// wins. With a cache, the returned square belongs to the cache; without one, the caller must
// delete it. Null means p is not near a border or no neighbour has the road there.
Square* MapFile::AdjacentSquareSearch(Square* square, MapPoint p, uint32_t roadId, SquareCache* cache,
                                      const MapPoint* ignore, bool continuation, AdjacentLink* link) {
  if (!square || squaresPerRow == 0) return nullptr;
  RectI b = SquareBounds(square->squareId);
  // Keys are the distances to west, east, south and north, and the values index kDx and kDy.
  // Capping at INT32_MAX - 1 keeps real sides below the two end markers of value 8.
  KeyValuePair sides[6] = {
      {int32_t(std::min<int64_t>(std::llabs(int64_t(p.x) - b.x0), INT32_MAX - 1)), 0},
      {int32_t(std::min<int64_t>(std::llabs(int64_t(b.x1) - p.x), INT32_MAX - 1)), 1},
      {int32_t(std::min<int64_t>(std::llabs(int64_t(p.y) - b.y0), INT32_MAX - 1)), 2},
      {int32_t(std::min<int64_t>(std::llabs(int64_t(b.y1) - p.y), INT32_MAX - 1)), 3},
      {0x7FFFFFFF, 8},
      {0x7FFFFFFF, 8}};
  SortPairsByKey(sides, 0, 3);
  if (sides[0].key > borderTolerance) return nullptr;
  // Two sides in reach mean a corner, so the diagonal neighbour is tried third, after both sides.
  // West (0) with north (3) gives 7, a step of -1 column and +1 row. It takes the smallest key so
  // that it passes the tolerance check.
  if (sides[1].key <= borderTolerance) {
    uint32_t a = sides[0].value, c = sides[1].value;
    bool west = a == 0 || c == 0, north = a == 3 || c == 3;
    uint32_t diag = west ? (north ? 7 : 4) : (north ? 6 : 5);
    sides[5] = sides[4];
    sides[4] = sides[3];
    sides[3] = sides[2];
    sides[2] = {sides[0].key, diag};
  }
  MapPoint cell = SquareIdToCell(square->squareId, squaresPerRow);
  static const int kDx[8] = {-1, 1, 0, 0, -1, 1, 1, -1};
  static const int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
  // Starts below zero so that a polyline of length 0 can still be taken. The value carries over
  // between neighbours, so a later one wins only with a strictly longer line.
  int32_t kept = -1;
  Square* result = nullptr;
  bool resultTemporary = false;
  int32_t pointIndex = -1;
  MapPolyline* taken = nullptr;
  MapPolyline* current = link ? link->polyline : nullptr;
  auto dispose = [&](Square* s) {
    TracerPrintf(0, "GetAdjSquare unload sq - %d\n", int(s->squareId));
    delete s;
  };
  // Takes the longest polyline of the road in `sq` with an end at P that beats the kept length.
  auto takeLongest = [&](Square* sq, const MapPolyline* exclude) {
    bool took = false;
    for (MapPolyline* line : sq->polylines) {
      if (!line || line->roadId != roadId || line == exclude || line->points.count() == 0) continue;
      int32_t idx;
      if (!EndNear(*line, p, ignore, &idx)) continue;
      int32_t len = line->ManhattanLength();
      if (len <= kept) continue;
      kept = len;
      pointIndex = idx;
      taken = line;
      took = true;
    }
    return took;
  };
  for (const KeyValuePair& side : sides) {
    if (side.value == 8 || side.key > borderTolerance) break;
    int64_t col = int64_t(cell.x) + kDx[side.value], row = int64_t(cell.y) + kDy[side.value];
    // Columns wrap round the globe: left of column 0 comes the last column, and right of the last
    // comes column 0.
    if (col < 0) col = squaresPerRow - 1;
    else if (col >= squaresPerRow) col = 0;
    uint32_t id = uint32_t(col) + uint32_t(row) * squaresPerRow;
    SquareIndexEntry e;
    if (!FindSquare(id, &e)) continue;
    Square* neighbour = cache ? cache->Find(id, this) : nullptr;
    bool temporary = false;
    if (neighbour) {
      neighbour->age = 0;
    } else {
      neighbour = continuation ? LoadSquareById(id, kMaskPolylines) : ReadBlock(&e, kMaskPolylines);
      if (!neighbour) continue;
      neighbour->temporary = 1;
      temporary = true;
      if (cache) cache->Insert(neighbour);
    }
    if (takeLongest(neighbour, nullptr)) {
      // Without a cache nobody else holds the beaten square, so it is freed here; with one, it
      // stays cached.
      if (result && result != neighbour && resultTemporary && !cache) dispose(result);
      result = neighbour;
      resultTemporary = temporary;
    } else if (temporary && !cache) {
      dispose(neighbour);
    }
  }
  if (!result) return nullptr;
  if (kept < 2 && (link || continuation)) takeLongest(result, current);
  // The polyline pointer lives inside the returned square and is valid only as long as that
  // square.
  if (link) *link = {pointIndex, taken, result->squareId, roadId};
  result->age = 0;
  return result;
}

Square* GetAdjSquare(MapFile* map, Square* square, MapPoint p, uint32_t roadId, SquareCache* cache,
                     const MapPoint* ignore, AdjacentLink* link) {
  if (!map) return nullptr;
  return map->AdjacentSquareSearch(square, p, roadId, cache, ignore, false, link);
}

// Follows a road into the next square. On entry *polyline is the line being followed; on return it
// is the next line, or null if there is none. The cache owns the square and that line, so both
// last until the cache drops the square.
Square* MapFile::FindContinuation(Square* square, MapPoint p, uint32_t roadId, SquareCache& cache,
                                  MapPolyline** polyline, MapPoint* border, int32_t* direction) {
  AdjacentLink link;
  link.polyline = polyline ? *polyline : nullptr;
  if (polyline) *polyline = nullptr;
  if (border) *border = {};
  if (direction) *direction = 0;
  Square* result = AdjacentSquareSearch(square, p, roadId, &cache, nullptr, true, &link);
  // result is tested first because a failed search leaves the incoming line in link.
  if (!result || !link.polyline) return result;
  if (polyline) *polyline = link.polyline;
  if (border) *border = link.polyline->points[uint32_t(link.pointIndex)];
  // -1 means the road meets the border at the line's first point, 1 at its last.
  if (direction) *direction = link.pointIndex == 0 ? -1 : 1;
  return result;
}

}  // namespace nivalo
