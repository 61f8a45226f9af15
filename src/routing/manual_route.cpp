/*
 * Builds and edits a route by keeping a list of nodes and one shared point list in step. Start
 * lays down the first node, and appending, prepending, removing and rerouting then splice points
 * in or out, correct the point indexes of the nodes behind the splice and finish by recomputing
 * the manoeuvres. A leg's state, roads and point count sit on the node it leaves, while its length
 * sits on the node it reaches, so most edits touch two neighbouring nodes. The remaining methods
 * read that state to find the leg a car is on, the node nearest a tap, or whether a road node is
 * already used.
 */
#include "routing/manual_route.h"

#include <algorithm>

#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

namespace {

float StraightLength(const ValuePoint& a, const ValuePoint& b) {
  return float(CentralAngleAt({a.x, a.y}, {b.x, b.y}) * kEarthRadius);
}

float PathLength(const RoutePointArray& path) {
  float metres = 0;
  RoutePolylineLength(path, &metres);
  return metres;
}

}  // namespace

ManualRoute::ManualRoute() {
  startEndpoint.role = 0;
  endEndpoint.role = 1;
}

// Leaves startEndpoint and endEndpoint as they are; Start relies on this, because it reads
// startEndpoint after clearing.
void ManualRoute::Clear() {
  Route::Clear();
  nodes.clear();
  selectedNode = -1;
}

RoutePoint ManualRoute::PointAt(const ValuePoint& position) const {
  RoutePoint p;
  p.x = position.x;
  p.y = position.y;
  return p;
}

// The sum is made in 64 bits and held at zero, so a negative shift cannot wrap: index 3 shifted by
// -5 becomes 0.
void ManualRoute::ShiftPointIndexes(size_t firstNode, int64_t shift) {
  for (size_t i = firstNode; i < nodes.size(); ++i)
    nodes[i].pointIndex = uint32_t(std::max<int64_t>(0, int64_t(nodes[i].pointIndex) + shift));
}

void ManualRoute::Start(const char16_t* routeName) {
  Clear();
  thinningTolerance = 12.0f;
  reversed = 0;
  level = kUnitLevel;
  progressMode = 1;
  totalTime = totalLength = 0;
  onRouteTolerance = 70.0f;
  SetName(routeName);

  RouteNode first;
  first.map = startEndpoint.map;
  first.position = startEndpoint.point;
  const ValuePoint& p = startEndpoint.projected;
  // The casts keep the bit pattern of a negative coordinate, so converting back to a signed value
  // restores it.
  first.endpointWords[0] = uint32_t(p.x);
  first.endpointWords[1] = uint32_t(p.y);
  first.endpointWords[2] = p.value;
  first.endpointWords[3] = startEndpoint.onVertex;
  // With candidate roads no point is stored yet: the first road path brings its own first point,
  // and one added here would stand in front of it. Until then the route has a node but an empty
  // point list.
  if (startEndpoint.HasCandidates()) {
    first.legState = 1;
    first.attached = 1;
  } else {
    points.Append(PointAt(first.position));
  }
  bounds = {first.position.x, first.position.y, first.position.x, first.position.y};
  nodes.push_back(std::move(first));
}

// On entry q.legState describes the leg that arrives at q. The method moves that fact, and the
// roads, to the previous node p, which owns the leg.
void ManualRoute::AppendNode(RouteNode q, const RoutePointArray& path) {
  if (nodes.empty()) {
    q.pointIndex = 0;
    q.legCount = 0;
    q.length = 0;
    if (q.legState != 1) points.Append(PointAt(q.position));
    nodes.push_back(std::move(q));
    ComputeManoeuvres();
    return;
  }
  RouteNode& p = nodes.back();
  if (q.legState == 1) {
    // If p was itself reached by road, the points already end where the new path begins. With 10
    // points, p at index 9 and a path of 5, four points are added, and q lands at 13, which is 9 +
    // 5 - 1.
    if (p.attached) {
      // Counting q, there are nodes.size() + 1 nodes.
      if (nodes.size() + 1 > 2 && nodes[nodes.size() - 2].legState != 0) {
        p.legCount = path.count();
        // The path's first point is the last route point already.
        if (path.count() > 1) points.AppendRange(path, 1, path.count() - 1);
      } else {
        // After a straight leg the last point is p's own position, not the start of the path, so
        // the whole path is added and p moves to the path's first point. A first node keeps index
        // 0, as its point list is still empty.
        if (nodes.size() + 1 != 2) p.pointIndex = points.count();
        p.legCount = path.count();
        points.AppendAll(path);
      }
      p.legState = 1;
      p.legRoads = q.legRoads;
      q.length = PathLength(path);
    } else {
      // Without candidate roads at p no road path can leave it, so the leg is drawn straight even
      // though q asked for roads.
      p.legCount = 2;
      p.legState = 0;
      p.legRoads = std::move(q.legRoads);
      q.legRoads.clear();
      points.Append(PointAt(q.position));
      q.length = StraightLength(p.position, q.position);
    }
    q.legState = 1;
  } else {
    // Road points may end away from p's own position, so a straight leg needs that position as an
    // extra point. With p at index 9 of 10 points, p moves to 10 and q becomes 11.
    if (p.attached) {
      points.Append(PointAt(p.position));
      p.pointIndex = points.count() - 1;
    }
    p.legCount = 2;
    p.legState = 0;
    points.Append(PointAt(q.position));
    q.length = StraightLength(p.position, q.position);
  }
  // In each branch q's point is the last one added, so its index is taken after all the appends.
  q.pointIndex = points.empty() ? 0 : points.count() - 1;
  q.legCount = 0;
  nodes.push_back(std::move(q));
  ComputeManoeuvres();
}

// Nothing arrives at the new first node, so its length is zero and the new leg's length goes to
// the old first node, m. That pointer must be used before the insertion, which can move the
// vector's elements.
void ManualRoute::PrependNode(const RouteNode& n, const RoutePointArray& path) {
  RouteNode copy = n;
  copy.length = 0;
  RouteNode* m = nodes.empty() ? nullptr : &nodes.front();
  int64_t shift = 0;
  if (n.legState != 1) {
    copy.pointIndex = 0;
    copy.legCount = 2;
    if (m) m->length = StraightLength(n.position, m->position);
    points.InsertAt(PointAt(n.position), 0);
    shift = 1;
  } else if (!path.empty()) {
    copy.pointIndex = 0;
    copy.legCount = path.count();
    if (m) m->length = PathLength(path);
    // The path ends at the old first point, so that point is removed before the path goes in. A
    // path of 5 therefore moves the later indexes by 4.
    points.Erase(0, 1);
    if (points.empty())
      points.AppendAll(path);
    else
      points.InsertArray(path, 0);
    shift = int64_t(path.count()) - 1;
  }
  ShiftPointIndexes(0, shift);
  nodes.insert(nodes.begin(), std::move(copy));
  ComputeManoeuvres();
}

// Drops everything before the node the car is heading for, then prepends the new position. With
// nodes at 0, 4 and 9 and currentIndex 6, the leg is 1, points 0 to 8 go, and the last node moves
// to index 0 before the new leg is put in front. Nothing changes when the car is past the last
// leg.
void ManualRoute::ReplacePassedLegs(uint32_t currentIndex, const RouteNode& node,
                                    const RoutePointArray& path) {
  uint32_t i = 0;
  if (!CurrentLegIndex(currentIndex, &i)) return;
  selectedNode = -1;
  const uint32_t f = std::min(nodes[i + 1].pointIndex, points.count());
  // The indexes are shifted while the vector still has its old numbering; after the erase below, i
  // + 1 would name another node.
  ShiftPointIndexes(i + 1, -int64_t(f));
  if (f > 0) points.Erase(0, f);
  nodes.erase(nodes.begin(), nodes.begin() + i + 1);
  nodes.front().length = 0;
  PrependNode(node, path);
}

void ManualRoute::RemoveNode() {
  if (nodes.empty()) return;
  // Compared before the pop, while size() - 1 still names the node being removed.
  if (selectedNode == int32_t(nodes.size()) - 1) selectedNode = -1;
  nodes.pop_back();
  if (nodes.empty()) {
    points.SetCount(0);
  } else {
    RouteNode& k = nodes.back();
    k.legRoads.clear();
    bool withOwn = false;
    // Undoes what AppendNode did for the removed leg. A straight leg from an attached node had
    // added the node's own position, and a road leg from a first node or after a straight leg had
    // added its whole path, so k's point goes too. Otherwise that point also ends the leg before
    // and stays.
    if (k.legState == 0 && k.attached) {
      withOwn = true;
      k.legState = 1;
    } else if (k.legState == 1 && (nodes.size() == 1 || nodes[nodes.size() - 2].legState == 0)) {
      withOwn = true;
    }
    const uint32_t keep = withOwn ? k.pointIndex : k.pointIndex + 1;
    if (keep < points.count()) points.SetCount(keep);
    k.legCount = 0;
    k.pointIndex = points.empty() ? 0 : points.count() - 1;
  }
  ComputeManoeuvres();
}

// Node 1 becomes the start: the points in front of it go, its index falls to zero, and its length
// is cleared because no leg arrives there any more.
void ManualRoute::RemoveFirstNode() {
  if (nodes.empty()) return;
  if (nodes.size() >= 2) {
    const uint32_t f = std::min(nodes[1].pointIndex, points.count());
    ShiftPointIndexes(1, -int64_t(f));
    if (f > 0) points.Erase(0, f);
  }
  nodes.erase(nodes.begin());
  if (!nodes.empty()) nodes.front().length = 0;
  ComputeManoeuvres();
  selectedNode = -1;
}

// Joins the two neighbours of the selected node by the given path, or by a straight line when the
// path is empty. An end node has one neighbour at most, so those cases go to the plain removals.
// In between, the inclusive range a..b marks the old points to replace.
void ManualRoute::DeleteSelectedNode(const std::vector<LegRoads>& roads,
                                     const RoutePointArray& path) {
  if (selectedNode < 0 || nodes.empty()) return;
  const auto sel = size_t(selectedNode);
  if (sel >= nodes.size() - 1) {
    RemoveNode();
    selectedNode = -1;
    return;
  }
  if (sel == 0) {
    RemoveFirstNode();
    return;
  }
  RouteNode& p = nodes[sel - 1];
  RouteNode& q = nodes[sel + 1];
  p.legRoads = roads;
  int64_t a;
  // p's point is replaced if it belongs to the leaving leg alone: the own position added for a
  // straight leg, or the first point of the route's first path. If it also ends the leg before,
  // the range starts one later.
  if (p.attached && p.legState == 0)
    a = p.pointIndex;
  else if (p.attached)
    a = sel - 1 == 0 ? p.pointIndex : int64_t(p.pointIndex) + 1;
  else
    a = int64_t(p.pointIndex) + 1;
  const bool qLast = sel + 1 == nodes.size() - 1;
  // q's point is normally kept because the next leg starts there; an attached last node has no
  // next leg, so its point goes with the old path.
  int64_t b = q.attached && qLast ? int64_t(q.pointIndex) : int64_t(q.pointIndex) - 1;
  const auto count = int64_t(points.count());
  auto removeRange = [&](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, count - 1);
    if (from <= to) points.Erase(uint32_t(from), uint32_t(to - from + 1));
  };
  auto insertAt = [&](int64_t at, const RoutePointArray& what) {
    if (at >= int64_t(points.count()))
      points.AppendAll(what);
    else
      points.InsertArray(what, uint32_t(std::max<int64_t>(at, 0)));
  };
  int64_t shift;
  if (!path.empty()) {
    const RoutePoint &first = path[0], &last = path.back();
    // Where a kept neighbour equals an end of the new path, the range grows to take it in, so the
    // join does not hold the same point twice.
    if (a > 0 && a - 1 < count && points[uint32_t(a - 1)].x == first.x &&
        points[uint32_t(a - 1)].y == first.y)
      --a;
    if (b + 1 >= 0 && b + 1 < count && points[uint32_t(b + 1)].x == last.x &&
        points[uint32_t(b + 1)].y == last.y)
      ++b;
    removeRange(a, b);
    insertAt(a, path);
    p.pointIndex = uint32_t(a);
    p.legCount = path.count();
    p.legState = 1;
    q.length = PathLength(path);
    // Shift is points added minus points removed: a = 4 and b = 9 remove 6, a path of 5 adds 5, so
    // a following node at 9 moves to 8.
    shift = int64_t(path.count()) - (b - a + 1);
  } else {
    removeRange(a, b);
    q.length = StraightLength(p.position, q.position);
    // A road leg need not hold p's own position, so it is inserted as the start of the new
    // straight leg.
    if (p.legState == 1) {
      RoutePointArray one;
      one.Append(PointAt(p.position));
      insertAt(a, one);
      p.pointIndex = uint32_t(a);
      p.legCount = 2;
      p.legState = 0;
      shift = 1 - (b - a + 1);
    } else {
      shift = -(b - a + 1);
    }
  }
  // Uses the old numbering, so it must run before the selected node is erased.
  ShiftPointIndexes(sel + 1, shift);
  nodes.erase(nodes.begin() + int64_t(sel));
  ComputeManoeuvres();
  selectedNode = -1;
}

void ManualRoute::SelectNode(uint32_t index) {
  if (index < nodes.size()) selectedNode = int32_t(index);
}

// Legs are tested in order, so an upper bound is enough. With legs 0..4 and 4..9, index 4 gives
// the first leg, since its segment ends at the shared node. False for fewer than two nodes or an
// index past the last leg.
bool ManualRoute::CurrentLegIndex(uint32_t currentIndex, uint32_t* index) const {
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    if (uint64_t(currentIndex) < uint64_t(nodes[i].pointIndex) + nodes[i].legCount) {
      if (index) *index = uint32_t(i);
      return true;
    }
  }
  return false;
}

// The first and last nodes are not via points and are left out. A via at 4 is skipped by a move
// from 3 to 9; one at 9 is not, as it is still ahead.
bool ManualRoute::SkipsViaPoint(uint32_t from, uint32_t to) const {
  // A car on the segment ending at `to` has passed every point before `to`.
  for (size_t i = 1; i + 1 < nodes.size(); ++i)
    if (nodes[i].pointIndex >= from && nodes[i].pointIndex < to) return true;
  return false;
}

// Records the point at which an opening straight leg ends, or 0 if there is none. It depends on
// nodes[1], so edits must call this after nodes and indexes are final.
void ManualRoute::ComputeManoeuvres() {
  straightStartEnd = nodes.size() >= 2 && nodes.front().legState == 0 ? nodes[1].pointIndex : 0;
  Route::ComputeManoeuvres();
}

// Past the last leg the final node is the target. Either output pointer may be null.
bool ManualRoute::NextNodePosition(uint32_t currentIndex, int32_t* x, int32_t* y) const {
  if (nodes.empty()) return false;
  uint32_t i = 0;
  const RouteNode& n = CurrentLegIndex(currentIndex, &i) ? nodes[i + 1] : nodes.back();
  if (x) *x = n.position.x;
  if (y) *y = n.position.y;
  return true;
}

bool ManualRoute::LegsContainPoint(RoadNode pair, const MapFile* map) const {
  // Node numbers restart in every map: a pair means nothing without its map.
  if (startEndpoint.map == map && startEndpoint.MatchesNode(pair)) return true;
  for (const RouteNode& n : nodes)
    for (const LegRoads& roads : n.legRoads)
      if (roads.map == map)
        for (const RoadNode& rn : roads.pairs)
          if (rn.road == pair.road && rn.node == pair.node) return true;
  return false;
}

bool ManualRoute::TouchesEndpoint(const RouteEndpoint& endpoint) const {
  for (const EndpointLeg& leg : endpoint.legs) {
    // A leg without a node is looked up as the pair {0, 0}.
    const RoadNode pair = leg.HasNode() ? RoadNode{leg.Road(), leg.Node()} : RoadNode{0, 0};
    if (LegsContainPoint(pair, endpoint.map)) return true;
  }
  return false;
}

bool ManualRoute::EndpointsInSameBlock() const {
  // The null test keeps two endpoints without a map from counting as being in the same one.
  return startEndpoint.map && startEndpoint.map == endEndpoint.map;
}

bool ManualRoute::EndpointsAttached() const {
  return startEndpoint.HasCandidates() && endEndpoint.HasCandidates();
}

void ManualRoute::NodePositions(ValuePointArray& out) const {
  out.SetCount(uint32_t(nodes.size()));
  for (size_t i = 0; i < nodes.size(); ++i) out[uint32_t(i)] = nodes[i].position;
}

void ManualRoute::NodePositionsToVector(std::vector<ValuePoint>& out) const {
  out.clear();
  for (const RouteNode& n : nodes) out.push_back(n.position);
}

bool ManualRoute::FindNearestNode(MapPoint tap, uint32_t* index, ValuePoint* position) const {
  if (nodes.empty()) return false;
  const GeoReference g = GeoReference::FromPoint(tap);
  size_t best = 0;
  double bestAngle = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const double a = CentralAngle(g, {nodes[i].position.x, nodes[i].position.y});
    // The first node seeds the minimum, and the strict comparison keeps the earlier node on a tie.
    // Angles rank the same way as distances, so no radius is needed.
    if (i == 0 || a < bestAngle) {
      bestAngle = a;
      best = i;
    }
  }
  if (index) *index = uint32_t(best);
  if (position) *position = nodes[best].position;
  return true;
}

// A null endpoint means the route's own start. The front candidate leg supplies the piece, and
// without candidates the target is left unchanged.
void ManualRoute::AddStartPiece(RoutePointArray& target, const RouteEndpoint* endpoint) {
  const RouteEndpoint& e = endpoint ? *endpoint : startEndpoint;
  if (!e.HasCandidates()) return;
  const EndpointLeg& leg = e.legs.front();
  PrependRoadPiece(leg.points, e.name, int32_t(leg.roadId), e.roundabout, e.road.speed,
                   e.road.grade, target);
}

void ManualRoute::AddEndPiece(RoutePointArray& target, const RouteEndpoint* endpoint) {
  const RouteEndpoint& e = endpoint ? *endpoint : endEndpoint;
  if (!e.HasCandidates()) return;
  const EndpointLeg& leg = e.legs.front();
  AppendRoadPiece(leg.points, e.name, int32_t(leg.roadId), e.roundabout, e.road.speed,
                  e.road.grade, target);
}

void ManualRoute::AddEndpointPieces(RoutePointArray& target) {
  AddStartPiece(target);
  AddEndPiece(target);
}

}  // namespace nivalo
