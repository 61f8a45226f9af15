/*
 * Walks a node path step by step and turns it into route points, carrying the current square and
 * node link from one step to the next. RouteFromNodeX tries the links of the first node in turn as
 * a start, and FindRoadSection looks for the stretch to the next node in four ways, in a fixed
 * order. When a road leaves the square, FollowFrom repeats FindSectionInSquare, entering each
 * neighbour where the last line ended. The search cursor lives in the square itself, so a nested
 * search in the same square disturbs an outer one unless the cursor is saved.
 */
#include "routing/road_geometry.h"

#include <cmath>

#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_types.h"

namespace nivalo {

namespace {

struct Touch {
  uint32_t limit = 0;
  bool operator()(uint32_t squaredDistance) const { return squaredDistance <= limit; }
};

// At level 26 RoadTolerance gives 2, so the limit is 4; where the tolerance rounds to 0, only ends
// at distance 0 touch.
Touch TouchOf(const MapFile& map) { return {uint32_t(2 * RoadTolerance(map.fileLevel))}; }

void AppendArray(ValuePointArray& out, const ValuePointArray& more) {
  for (const ValuePoint& p : more) out.Append(p);
}

// The points of `line` from node a's point towards node b's (a excluded).
void AppendBetween(ValuePointArray& out, const MapPolyline& line, uint32_t a, uint32_t b) {
  // The point of a is already in the route from the step before. With a = 5 and b = 2 the points
  // 4, 3, 2 follow; with a = 2 and b = 5 they are 3, 4, 5. The signed 64-bit index lets a = 0 give
  // -1 instead of wrapping round.
  if (b <= a) AppendDown(out, line, int64_t(a) - 1, b);
  else AppendUp(out, line, int64_t(a) + 1, b);
}

// Square id 0 stands for no square, and the road id keeps its last value when the record has no
// polyline.
void TakeLink(NodeLinkState& current, const NodeLinkRecord& rec, const Square* square) {
  current.SetLink(rec.link);
  current.polyline = rec.polyline;
  current.point = rec.point;
  current.squareId = square ? square->squareId : 0;
  if (rec.polyline) current.roadId = rec.polyline->roadId;
}

// The link of node n on road r in the square, into the current record.
bool LinkOfNode(Square* square, RoadNode step, NodeLinkState& current) {
  NodeLinkRecord rec;
  // Searching starts at cursor 0, whatever the square's own cursor holds; when nothing is found
  // the current record stays as it was.
  if (!square || !square->FindNodeLink(step.road, step.node, 0, &rec)) return false;
  TakeLink(current, rec, square);
  return true;
}

Square* Adjacent(MapFile& map, Square* square, MapPoint p, uint32_t road, SquareCache& cache,
                 AdjacentLink* link) {
  AdjacentLink scratch;
  return GetAdjSquare(&map, square, p, road, &cache, nullptr, link ? link : &scratch);
}

// Repeats FindSectionInSquare while it moves on; an entry point met twice is a ring.
int FollowFrom(MapFile& map, Square*& square, MapPoint entry, RoadNode step, ValuePointArray& out,
               SquareCache& cache) {
  std::set<std::pair<int32_t, int32_t>> entries;
  for (;;) {
    // FindSectionInSquare rewrites entry on each move, so without this test a closed road that
    // lacks the node would be followed forever.
    if (!entries.insert({entry.x, entry.y}).second) return -1;
    int r = FindSectionInSquare(map, square, entry, step, out, cache);
    if (r != 0) return r;
  }
}

uint8_t OutEdges(const RoutingGraph& g, uint32_t node) {
  // Three bits, so the count can be ORed into a point's flags without reaching the grade stored
  // from bit 4 up.
  return uint8_t(g.AdjacencyAt(node).size() & 7);
}

}  // namespace

int32_t RoadTolerance(int level) {
  float unitsPerDegree = std::ldexp(1.0f, level) / 360.0f;
  // Adding 0.5 before the cast rounds: level 26 has about 186414 units to a degree, which gives
  // 1.86 and so 2, while level 24 gives 0.47 and so 0.
  return int32_t(1e-5f * unitsPerDegree + 0.5f);
}

int FindSectionInSquare(MapFile& map, Square*& square, MapPoint& entry, RoadNode step,
                        ValuePointArray& out, SquareCache& cache) {
  if (!square) return -1;
  const Touch touches = TouchOf(map);
  // Lines that hold the wanted node come first. If lines that merely pass through were tried
  // before them, the walk could leave the square past its goal.
  for (MapPolyline* line : square->polylines) {
    if (!line || line->roadId != step.road || line->points.count() == 0) continue;
    uint32_t k;
    if (!line->FindLinkIndex(step.node, &k)) continue;
    uint32_t d0, d1;
    line->EndDistances(entry, &d0, &d1, kUnitLevel);
    if (!touches(d0) && !touches(d1)) continue;
    const uint32_t n = line->points.count(), at = line->links[k].pointIndex;
    // The nearer end is the one entered by, and its own point is left out because the line before
    // already supplied it. With 6 points, the node at point 2 and entry at the last end, points 4,
    // 3 and 2 are added.
    if (d1 <= d0) AppendDown(out, *line, int64_t(n) - 2, at);
    else AppendUp(out, *line, 1, at);
    return 1;
  }
  // No line here reaches the node, so the first one that touches the entry is crossed from end to
  // end. Its far end becomes the new entry, and the square moves on to the neighbour there.
  for (MapPolyline* line : square->polylines) {
    if (!line || line->roadId != step.road || line->points.count() < 2) continue;
    uint32_t d0, d1;
    line->EndDistances(entry, &d0, &d1, kUnitLevel);
    if (!touches(d0) && !touches(d1)) continue;
    const uint32_t n = line->points.count();
    if (d0 > d1) {
      AppendDown(out, *line, int64_t(n) - 2, 0);
      entry = line->points[0];
    } else {
      AppendUp(out, *line, 1, int64_t(n) - 1);
      entry = line->points[n - 1];
    }
    square = Adjacent(map, square, entry, step.road, cache, nullptr);
    return square ? 0 : -1;
  }
  // A dead end also clears the caller's square, so a caller that may need the old square must pass
  // a copy of the pointer.
  square = nullptr;
  return -1;
}

namespace {

Square* FindSection(MapFile& map, Square* square, const MapPolyline& source, RoadNode step,
                    int64_t start, bool forward, ValuePointArray& out, SquareCache& cache) {
  const uint32_t n = source.points.count();
  if (n == 0 || !square) return nullptr;
  // The road ahead is followed before anything is written, so a failed search leaves out untouched
  // and the caller can try another direction. The rest of the source line then goes in ahead of
  // the section, in walking order.
  ValuePointArray section;
  MapPoint entry = source.points[forward ? n - 1 : 0];
  if (FollowFrom(map, square, entry, step, section, cache) != 1) return nullptr;
  if (forward) AppendUp(out, source, start, int64_t(n) - 1);
  else AppendDown(out, source, start, 0);
  AppendArray(out, section);
  return square;
}

}  // namespace

// The square passed in is the neighbour at the source line's last point, not the square that holds
// the line; start is the first source point to add.
Square* FindSectionForward(MapFile& map, Square* square, const MapPolyline& source, RoadNode step,
                           int64_t start, ValuePointArray& out, SquareCache& cache) {
  return FindSection(map, square, source, step, start, true, out, cache);
}

Square* FindSectionBackward(MapFile& map, Square* square, const MapPolyline& source, RoadNode step,
                            int64_t start, ValuePointArray& out, SquareCache& cache) {
  return FindSection(map, square, source, step, start, false, out, cache);
}

bool FindRoadSection(MapFile& map, Square*& square, NodeLinkState& current, RoadNode step,
                     ValuePointArray& out, SquareCache& cache) {
  if (!square) return false;
  // Copied now because the steps below overwrite the current record, while the searches still need
  // the node the walk came from.
  const uint32_t currentNode = current.nodeId;
  // 1. The road goes on in the neighbouring square at the current node.
  AdjacentLink adj;
  adj.polyline = current.polyline;
  if (Square* q = Adjacent(map, square, {current.point.x, current.point.y}, step.road, cache, &adj)) {
    current.linkWord = uint32_t(adj.pointIndex < 0 ? 0 : adj.pointIndex);
    current.polyline = adj.polyline;
    current.squareId = adj.squareId;
    current.roadId = adj.roadId;
    if (adj.polyline && adj.polyline->points.count() > 0) {
      const MapPolyline& line = *adj.polyline;
      MapPoint entry = line.points[adj.pointIndex == 0 ? 0 : line.points.count() - 1];
      // Kept apart from out, as q is from square, so that a failed follow leaves no points behind
      // when the next ways are tried.
      ValuePointArray section;
      if (FollowFrom(map, q, entry, step, section, cache) == 1) {
        AppendArray(out, section);
        square = q;
        LinkOfNode(square, step, current);
        return true;
      }
    }
  }
  // 2. Along the current polyline.
  uint32_t a, b;
  if (current.polyline && current.polyline->roadId == step.road &&
      current.polyline->SectionBetweenNodes(currentNode, step.node, &a, &b)) {
    AppendBetween(out, *current.polyline, a, b);
    return LinkOfNode(square, step, current);
  }
  // 3. Along another polyline of the square that holds both nodes.
  square->searchCursor = 0;
  NodeLinkRecord rec;
  // Looks up the target node's lines and checks each for the current node; passing the square's
  // cursor back in makes each call go on after the last hit.
  while (square->FindNodeLink(step.road, step.node, square->searchCursor, &rec)) {
    if (rec.polyline->SectionBetweenNodes(currentNode, step.node, &a, &b)) {
      AppendBetween(out, *rec.polyline, a, b);
      TakeLink(current, rec, square);
      return true;
    }
  }
  // 4. Out through an end of a polyline at the current node, on into the next squares.
  square->searchCursor = 0;
  while (square->FindNodeLink(step.road, currentNode, square->searchCursor, &rec)) {
    // Following the road can move the cursor of this same square, so it is put back before the
    // next line is tried.
    const int32_t cursor = square->searchCursor;
    TakeLink(current, rec, square);
    const MapPolyline& p = *rec.polyline;
    const uint32_t n = p.points.count(), k = rec.link.pointIndex;
    Square* ended = nullptr;
    auto forward = [&](int64_t from) {
      Square* q = Adjacent(map, square, p.points[n - 1], step.road, cache, nullptr);
      return q ? FindSectionForward(map, q, p, step, from, out, cache) : nullptr;
    };
    auto backward = [&](int64_t from) {
      Square* q = Adjacent(map, square, p.points[0], step.road, cache, nullptr);
      return q ? FindSectionBackward(map, q, p, step, from, out, cache) : nullptr;
    };
    if (k == 0) {
      ended = forward(1);
    } else if (k + 1 == n) {
      ended = backward(int64_t(n) - 2);
    } else {
      // From inside a line, the walk leaves by an end only if the current node is the first or
      // last link on that side. With links at points 3 and 7 of 10, the node at 3 goes back from
      // point 2 and the node at 7 goes on from point 8. A single link allows both, backward first.
      const bool first = p.links.empty() || p.links.front().nodeId == currentNode;
      const bool last = p.links.empty() || p.links.back().nodeId == currentNode;
      if (first) ended = backward(int64_t(k) - 1);
      if (!ended && last) ended = forward(int64_t(k) + 1);
    }
    if (ended) {
      square = ended;
      LinkOfNode(square, step, current);
      return true;
    }
    square->searchCursor = cursor;
  }
  return false;
}

bool RouteFromNodeX(MapFile& map, uint32_t squareId, const std::vector<GraphEdge>& path,
                    RoutePointArray& points, StreetNameSet& names, SquareCache* cacheIn) {
  if (path.empty()) return false;
  map.ReadRoutingInfo(RO_ROADPARAM, false);
  const RoutingGraph& g = map.graph;
  SquareCache local(4);
  SquareCache& cache = cacheIn ? *cacheIn : local;
  // Points share one stored string per name. A missing or nameless line gets the empty string, so
  // the pointer is not null.
  auto nameOf = [&](const MapPolyline* line) {
    const char16_t* text = line ? line->Name() : nullptr;
    return &*names.insert(text ? std::u16string(text) : std::u16string()).first;
  };

  const GraphEdge& head = path.front();
  RoutePoint first;
  if (const RoadParam* rp = g.RoadParamAt(head.road)) {
    first.speed = rp->speed;
    first.flags = uint8_t((rp->grade & 7) << 4);
  }
  Square* start = cache.Find(squareId, &map);
  if (!start) {
    start = map.LoadSquareById(squareId, kMaskPolylines);
    if (!start) return false;
    cache.Insert(start);
  }
  const MapPolyline* firstLine = start->FindPolylineByRoadId(head.road);
  first.name = nameOf(firstLine);
  if (firstLine) {
    first.roadId = int32_t(firstLine->roadId);
    if (firstLine->type == kRoundaboutType) first.flags |= kRoutePointRoundabout;
  }
  first.flags |= OutEdges(g, head.node);

  if (path.size() == 1) {
    ValuePoint p;
    if (!map.FindNodePoint(squareId, head.node, &p)) return false;
    first.x = p.x;
    first.y = p.y;
    first.value = p.value;
    first.nodeId = int32_t(head.node);
    points.Append(first);
    return true;
  }

  bool ok = false;
  NodeLinkRecord rec;
  int32_t cursor = 0;
  while (!ok && start->FindNodeLink(head.road, head.node, cursor, &rec)) {
    cursor = start->searchCursor;  // road following moves the cursor
    TracerPrintf(0, "start RouteFromNodeX: %u", head.node);
    // Marks where this attempt starts, so that a failure cuts off only its own points and leaves
    // what the caller already had.
    const uint32_t before = points.count();
    RoutePoint p0 = first;
    p0.x = rec.point.x;
    p0.y = rec.point.y;
    p0.value = 0;
    p0.nodeId = int32_t(head.node);
    points.Append(p0);
    NodeLinkState current;
    TakeLink(current, rec, start);
    Square* square = start;
    ok = true;
    for (size_t i = 1; i < path.size(); ++i) {
      const RoadNode step{path[i].road, path[i].node};
      ValuePointArray section;
      if (!FindRoadSection(map, square, current, step, section, cache)) {
        TracerWrite(0, " Restore failed");
        ok = false;
        break;
      }
      start->age = 0;
      cache.Age(square);
      const RoadParam* rp = g.RoadParamAt(step.road);
      // The square has moved by now, so the name comes from the road's line in the square where
      // the step ended.
      const std::u16string* name = nameOf(square->FindPolylineByRoadId(step.road));
      // The line on which the step ended decides the flag for all points of the section.
      const uint8_t roundabout =
          current.polyline && current.polyline->type == kRoundaboutType ? kRoutePointRoundabout : 0;
      for (const ValuePoint& v : section) {
        RoutePoint rp2;
        rp2.x = v.x;
        rp2.y = v.y;
        rp2.value = v.value;
        rp2.roadId = int32_t(step.road);
        rp2.name = name;
        rp2.speed = rp ? rp->speed : 0;
        rp2.flags = roundabout;
        points.Append(rp2);
      }
      // Only the section's last point stands for the node. An empty section adds no point, and
      // without this test the previous node's point would be relabelled.
      if (!section.empty()) {
        points.back().nodeId = int32_t(step.node);
        points.back().flags = uint8_t(OutEdges(g, step.node) | roundabout);
      }
    }
    if (!ok) {
      points.SetCount(before);
      cache.Erase(start);
    }
  }
  TracerPrintf(0, "finish RouteFromNodeX: %d", ok ? 1 : 0);
  return ok;
}

}  // namespace nivalo
