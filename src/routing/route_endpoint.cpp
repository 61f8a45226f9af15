/*
 * Ties a position to the road graph of one map and turns the result into routes inside that map.
 * AttachPointToRoadGraph finds the nearest suitable road and has LegBuilder make the legs, the
 * runs of points between the projection and the first node each way, with RouteToFirstNodX
 * following the road into further polylines where needed. RouteBetweenEndpoints and RoutesToBorder
 * need endpoints attached this way: they turn the legs into candidates for the graph search, and
 * the former first tries to join two points of one road section without a search. Legs point into
 * map squares, which must stay loaded as long as the legs are used.
 */
#include "routing/route_endpoint.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/geo_format.h"
#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/square_raster.h"
#include "mapdata/spherical_geometry.h"

namespace nivalo {

namespace {

bool IsRoadType(int32_t type) { return (type >= 0 && type <= 12) || type == 66 || type == 67; }

// The bound is written as i + 1 < j so that an empty array, with j = 0, never computes an index
// below zero. With 3 points only 0 and 2 are swapped.
void Reverse(ValuePointArray& a) {
  for (uint32_t i = 0, j = a.count(); i + 1 < j; ++i, --j) std::swap(a[i], a[j - 1]);
}

// The nearest road found so far in the spiral walk.
struct Best {
  // The other fields mean nothing until this is true.
  bool set = false;
  float distance = 0;
  // Not owned. The walk must keep this square loaded, because `line` points into it.
  Square* square = nullptr;
  MapPolyline* line = nullptr;
  ValuePoint nearest;
  // `first` is the index where the nearest segment starts, `second` that of the vertex tested for
  // a node.
  SegmentRecord segment;
  bool onVertex = false;
  MapPoint direction;
};

// A road without a parameter entry counts as open both ways.
bool OneWay(const RoutingGraph& g, uint32_t roadId) {
  const RoadParam* r = g.RoadParamAt(roadId);
  return r && (r->flags & 1);
}

// Widened before multiplying: 100000 * 100000 already exceeds 32 bits. Callers look at the sign:
// above zero the two directions agree.
int64_t Dot(MapPoint a, MapPoint b) { return int64_t(a.x) * b.x + int64_t(a.y) * b.y; }

}  // namespace

// ---- RouteEndpoint ----

void RouteEndpoint::Release() {
  // The legs go before keepAlive, which may hold the very squares they point into.
  legs.clear();
  sectionEnds.clear();
  name.clear();
  keepAlive.clear();
}

// Leaves map, role and the projection alone. AttachPointToRoadGraph relies on this: it sets map
// before the call and reads role after it.
void RouteEndpoint::Clear() {
  Release();
  road = RoadParam{};
}

// Fails when there is no leg or the legs lie on different roads; `out` is then left as it was.
bool RouteEndpoint::CommonRoad(uint32_t* out) const {
  if (legs.empty()) return false;
  uint32_t r = legs.front().Road();
  for (const EndpointLeg& l : legs)
    if (l.Road() != r) return false;
  if (out) *out = r;
  return true;
}

bool RouteEndpoint::SameSection(const RouteEndpoint& other, int level, uint32_t squareSize) const {
  // A segment index counts within one polyline of one square, so equal indexes mean something only
  // together with equal squares. Road and section ends are not compared here; SolveOnSameSection
  // checks them first.
  if (legs.empty() || other.legs.empty() || segmentIndex != other.segmentIndex) return false;
  return PointToSquareId({projected.x, projected.y}, level, squareSize) ==
         PointToSquareId({other.projected.x, other.projected.y}, level, squareSize);
}

bool RouteEndpoint::MatchesNode(RoadNode rn) const {
  if (legs.empty()) return false;
  // On a vertex the road is ignored, since the node stands for all its variants there. Only the
  // first leg is looked at, so the answer is meant for an endpoint whose legs are already narrowed
  // down.
  if (onVertex) return legs.front().Node() == rn.node;
  return legs.front().Node() == rn.node && legs.front().Road() == rn.road;
}

void RouteEndpoint::KeepLegsAt(uint32_t node) {
  std::erase_if(legs, [&](const EndpointLeg& l) { return l.Node() != node; });
}

void RouteEndpoint::KeepLegsMatching(RoadNode rn) {
  std::erase_if(legs, [&](const EndpointLeg& l) { return l.Node() != rn.node || l.Road() != rn.road; });
}

void RouteEndpoint::KeepLegsOfCandidates(const CandidateList& list) {
  if (list.items.empty()) {
    // Without a candidate the endpoint must no longer look attached. Clear does not touch map and
    // roundabout, so they are reset separately.
    Clear();
    map = nullptr;
    roundabout = 0;
  } else {
    KeepLegsMatching({list.items.front().road, list.items.front().node});
  }
}

// ---- following a road to its first node ----

bool RouteToFirstNodX(MapFile& map, Square* square, MapPolyline* p, int direction,
                      ValuePointArray& out, NodeLinkState* link, std::shared_ptr<SquareCache>* holder) {
  // Emptied first, so that a failure, or a node found in the caller's own square, leaves the
  // caller with nothing to keep.
  if (holder) holder->reset();
  if (!square || !p || p->points.count() == 0) return false;
  // The start square is not put into the walk's cache: it belongs to the caller, and the cache
  // deletes what it holds.
  auto cache = std::make_shared<SquareCache>(4);
  const uint32_t n0 = p->points.count();
  // Direction 1 leaves the polyline at its last point, any other value at its first.
  const MapPoint startPoint = p->points[direction == 1 ? n0 - 1 : 0];
  MapPolyline* q = p;
  MapPoint joint;
  int32_t jointSide = 0;  // -1: the joint is q's first point, 1: its last
  Square* sq = map.FindContinuation(square, startPoint, p->roadId, *cache, &q, &joint, &jointSide);
  if (!sq || !q) return false;
  std::set<std::pair<int32_t, int32_t>> farEnds;  // a ring that does not pass P must end too
  for (;;) {
    const uint32_t n = q->points.count();
    const bool fromFirst = jointSide == -1;
    // The polyline is read away from the joint: upwards when the joint is its first point,
    // downwards otherwise. The node met first is accordingly the first or the last link.
    if (!q->links.empty()) {
      const NodeLink& l = fromFirst ? q->links.front() : q->links.back();
      if (l.pointIndex < n) {
        // The joint is skipped because the run before it already ended there. With 5 points,
        // entering at the first with the node at 3 adds 1, 2 and 3; entering at the last with the
        // node at 1 adds 3, 2 and 1.
        if (fromFirst) AppendUp(out, *q, 1, l.pointIndex);
        else AppendDown(out, *q, int64_t(n) - 2, l.pointIndex);
      }
      if (link) {
        link->SetLink(l);
        link->polyline = q;
        link->squareId = sq->squareId;
        link->point = q->LinkPoint(l);
      }
      // A node in the starting square needs no holder, as the caller already has that square.
      // Otherwise the link points into a square of this cache, which must outlive the function.
      if (sq != square) {
        cache->Erase(sq);  // only the node's square stays
        if (holder) *holder = cache;
      }
      return true;
    }
    MapPoint farEnd = q->points[fromFirst ? n - 1 : 0];
    // No node on this polyline: all of it joins the run, and the search goes on from its far end.
    if (fromFirst) AppendUp(out, *q, 1, int64_t(n) - 1);
    else AppendDown(out, *q, int64_t(n) - 2, 0);
    MapPolyline* next = q;
    Square* nextSquare = map.FindContinuation(sq, farEnd, p->roadId, *cache, &next, &joint, &jointSide);
    if (!nextSquare || !next) return false;
    MapPoint nextFar = next->points[jointSide == -1 ? next->points.count() - 1 : 0];
    // Three signs of a ring: the next piece ends where the walk began, it is the starting
    // polyline, or its far end was seen before. By now `out` has grown, so a caller must discard
    // it when false comes back.
    if (nextFar == startPoint || next == p || !farEnds.insert({nextFar.x, nextFar.y}).second) {
      TracerPrintf(0, "RouteToFirstNodX - circling, sq - %d", int(square->squareId));
      return false;
    }
    cache->Age(square);
    // Age may have deleted squares; the one just found was touched (age 0) and stays.
    q = next;
    sq = nextSquare;
  }
}

// ---- attaching a point ----

namespace {

// Builds the legs and section ends around the projection (see AttachPointToRoadGraph).
class LegBuilder {
 public:
  // Keeps references only, so the endpoint and the polyline must outlive the builder. The
  // projection, the indexes and onVertex have to be in the endpoint before Build runs.
  LegBuilder(MapFile& map, RouteEndpoint& ep, Square* square, MapPolyline& line, float distance,
             bool forward, bool backward)
      : map_(map), ep_(ep), square_(square), line_(line), distance_(distance),
        forward_(forward), backward_(backward) {}

  // Chooses among five cases, a to e, by where the projection lies relative to the polyline's
  // nodes. Section ends are recorded even in a direction that is not allowed, because
  // BuildCandidateList and SolveOnSameSection need both ends of the section; only the leg itself
  // depends on forward_ and backward_.
  void Build() {
    const uint32_t c = line_.points.count();
    const uint32_t s = ep_.segmentIndex, v = ep_.vertexIndex;
    const bool onVertex = ep_.onVertex != 0;
    const uint32_t q = onVertex ? v : s;
    // Links out of the polyline's range are ignored; the rest in point order.
    std::vector<NodeLink> links;
    for (const NodeLink& l : line_.links)
      if (l.pointIndex < c) links.push_back(l);
    // Stable, so that variants of a node sharing one point index keep their order and the same one
    // is picked each time.
    std::stable_sort(links.begin(), links.end(),
                     [](const NodeLink& a, const NodeLink& b) { return a.pointIndex < b.pointIndex; });
    // Where the legs' own runs of polyline points start: on a vertex at the vertex itself, else
    // at the segment's ends, except an end the projection coincides with (a bend without a
    // node), so no leg holds the same point twice.
    auto same = [&](uint32_t i) {
      return i < c && line_.points[i].x == ep_.projected.x && line_.points[i].y == ep_.projected.y;
    };
    // For a projection inside segment 3 the runs start at 3 going down and 4 going up. If it
    // coincides with point 3 they start at 2 and 4, with point 4 at 3 and 5. Signed 64-bit, since
    // down becomes -1 when the projection coincides with point 0.
    const int64_t down = onVertex ? int64_t(v) : int64_t(s) - (same(s) ? 1 : 0);
    const int64_t up = onVertex ? int64_t(v) : int64_t(s) + 1 + (same(s + 1) ? 1 : 0);

    if (links.empty()) {  // a: no node on this polyline: follow the road both ways
      ValuePointArray back, fwd;
      // Added without asking onVertex: a vertex counts as such only if it has a link, and there
      // are none here.
      back.Append(ep_.projected);
      AppendDown(back, line_, down, 0);
      fwd.Append(ep_.projected);
      AppendUp(fwd, line_, up, int64_t(c) - 1);
      Continue(std::move(back), 0, backward_);
      Continue(std::move(fwd), 1, forward_);
    } else if (q < links.front().pointIndex) {  // b: before the first node
      const NodeLink& l0 = links.front();
      End(l0);
      ValuePointArray fwd = Start(onVertex);
      AppendUp(fwd, line_, up, l0.pointIndex);
      if (forward_) Leg(std::move(fwd), l0);
      ValuePointArray back = Start(onVertex);
      AppendDown(back, line_, down, 0);
      Continue(std::move(back), 0, backward_);
    } else if (onVertex ? v > links.back().pointIndex : s >= links.back().pointIndex) {  // c
      // A segment that starts on the last node already lies beyond it, hence >= for segments. With
      // the last link at 5 and s = 5 the projection is between points 5 and 6: backwards leads to
      // that node, forwards leaves the polyline.
      const NodeLink& ln = links.back();
      ValuePointArray fwd = Start(onVertex);
      AppendUp(fwd, line_, up, int64_t(c) - 1);
      Continue(std::move(fwd), 1, forward_);
      End(ln);
      ValuePointArray back = Start(onVertex);
      AppendDown(back, line_, down, ln.pointIndex);
      if (backward_) Leg(std::move(back), ln);
    } else if (onVertex) {  // d
      // j is a valid index: v is not beyond the last link, or case c would have taken it.
      size_t j = FirstLinkFrom(links, v);
      if (links[j].pointIndex == v) {
        // On a node: one leg whatever the directions; every variant of the node will do.
        End(links[j]);
        ValuePointArray one;
        one.Append(PolylinePoint(line_, v));
        Leg(std::move(one), links[j]);
      } else {
        End(links[j - 1]);
        End(links[j]);
        ValuePointArray back, fwd;
        AppendDown(back, line_, v, links[j - 1].pointIndex);
        AppendUp(fwd, line_, v, links[j].pointIndex);
        if (backward_) Leg(std::move(back), links[j - 1]);
        if (forward_) Leg(std::move(fwd), links[j]);
      }
    } else {  // e
      // Finds the nodes on both sides of segment s. With links at points 2 and 7, s = 4 gives j =
      // 1, so b = 0 and f = 1; s = 2 gives j = 0, where the segment starts on the node itself, and
      // again b = 0 and f = 1. Both stay in range because s is at or after the first link and
      // before the last.
      size_t j = FirstLinkFrom(links, s);
      size_t b = j, f = j;
      if (links[j].pointIndex == s) {
        f = j + 1;
      } else {
        b = j - 1;
      }
      End(links[b]);
      End(links[f]);
      ValuePointArray back = Start(false), fwd = Start(false);
      AppendDown(back, line_, down, links[b].pointIndex);
      AppendUp(fwd, line_, up, links[f].pointIndex);
      if (backward_) Leg(std::move(back), links[b]);
      if (forward_) Leg(std::move(fwd), links[f]);
    }
  }

 private:
  // Returns links.size() when no link lies at or after the index; the cases calling it have ruled
  // that out.
  static size_t FirstLinkFrom(const std::vector<NodeLink>& links, uint32_t index) {
    size_t j = 0;
    while (j < links.size() && links[j].pointIndex < index) ++j;
    return j;
  }
  ValuePointArray Start(bool onVertex) {
    ValuePointArray a;
    // On a vertex the run of polyline points begins with the vertex itself, so adding the
    // projection would double it.
    if (!onVertex) a.Append(ep_.projected);
    return a;
  }
  void End(const NodeLink& l) { ep_.sectionEnds.push_back({line_.roadId, l.nodeId, 0}); }
  EndpointLeg Base(ValuePointArray&& pts) {
    EndpointLeg leg;
    leg.squareId = square_ ? square_->squareId : 0;
    // How far the position is from the road, not the length of the leg.
    leg.distance = distance_;
    leg.polyline = &line_;
    leg.point = ep_.projected;
    leg.roadId = line_.roadId;
    leg.points = std::move(pts);
    return leg;
  }
  void Leg(ValuePointArray&& pts, const NodeLink& l) {
    EndpointLeg leg = Base(std::move(pts));
    leg.SetLink(l);
    ep_.legs.push_back(std::move(leg));
  }
  // Follows the road beyond the polyline; a node reached adds its section end and, when
  // allowed, the leg.
  void Continue(ValuePointArray&& pts, int direction, bool allowed) {
    NodeLinkState link;
    std::shared_ptr<SquareCache> holder;
    // The road ended or circled without a node, so this side gets neither a section end nor a leg.
    if (!RouteToFirstNodX(map_, square_, &line_, direction, pts, &link, &holder)) return;
    ep_.sectionEnds.push_back({line_.roadId, link.nodeId, 0});
    if (!allowed) return;
    EndpointLeg leg = Base(std::move(pts));
    // The node may belong to another polyline in another square, so its square, polyline and point
    // replace those set by Base. Distance and road are written afterwards and therefore always
    // describe the road the position was projected on.
    static_cast<NodeLinkState&>(leg) = link;
    leg.distance = distance_;
    leg.roadId = line_.roadId;
    ep_.legs.push_back(std::move(leg));
    // leg.polyline points into a square held by this cache, so the endpoint takes a share in it.
    if (holder) ep_.keepAlive.push_back(std::move(holder));
  }

  MapFile& map_;
  RouteEndpoint& ep_;
  Square* square_;
  MapPolyline& line_;
  float distance_;
  bool forward_, backward_;
};

}  // namespace

namespace {

bool HasLinkAt(const MapPolyline& line, uint32_t index) {
  for (const NodeLink& l : line.links)
    if (l.pointIndex == index) return true;
  return false;
}

}  // namespace

bool AttachPointToRoadGraph(MapFile& map, SquareGrid& query, MapPoint p, MapPoint heading,
                            RouteEndpoint& ep, SquareCache* cache) {
  if (!query.IntersectsRect(map.squareBounds)) return false;
  // The road parameters must be in place before OneWay is asked; without them every road would
  // count as open both ways.
  map.ReadRoutingInfo(RO_ROADPARAM, false);
  const RoutingGraph& g = map.graph;
  const bool hasHeading = heading.x != 0 || heading.y != 0;
  const GeoReference ref = GeoReference::FromPoint(p);

  // Squares read here without a cache; the ones holding a best survive the walk.
  std::vector<std::unique_ptr<Square>> owned;
  // Frees a square unless one of the two bests still points into it. Squares of the cache or of
  // the map are not in `owned`, so the call leaves them alone.
  auto release = [&](Square* sq, const Best& a, const Best& b) {
    if (!sq || sq == a.square || sq == b.square) return;
    std::erase_if(owned, [&](const std::unique_ptr<Square>& o) { return o.get() == sq; });
  };

  // Two results are kept side by side: the nearest road of all, and the nearest one whose one-way
  // direction does not go against the heading. The second is preferred at the end, the first is
  // the fallback.
  Best best, heading_best;
  bool bounded = false;
  query.StartSpiral(p, kUnitLevel, nullptr);
  uint32_t id = 0;
  while (query.NextSpiralSquare(&id)) {
    Square* sq = nullptr;
    bool temporary = false;
    if (cache) {
      sq = cache->Find(id, &map);
      if (!sq && (sq = map.LoadSquareById(id, kMaskPolylines))) {
        sq->temporary = 1;
        // The cache owns the square from here on; without a cache `owned` does.
        cache->Insert(sq);
      }
    } else {
      sq = map.FindLoadedSquare(id);
      if (!sq && (sq = map.LoadSquareById(id, kMaskPolylines))) {
        sq->temporary = 1;
        temporary = true;
        owned.emplace_back(sq);
      }
    }
    if (!sq) continue;
    // Noted before the square is searched, to tell below whether this square produced the first
    // primary result.
    const bool hadPrimary = hasHeading ? heading_best.set : best.set;
    for (MapPolyline* line : sq->polylines) {
      if (!line || line->points.count() == 0 || !IsRoadType(line->type)) continue;
      const uint32_t n = line->points.count();
      ValuePoint nearest;
      SegmentRecord seg;
      float d = PointToPolylineDistance(ref, n, line->points.data(),
                                        line->values.size() == n ? line->values.data() : nullptr,
                                        nullptr, &nearest, &seg);
      // Guards the indexing below: a record without a valid segment or vertex is passed over.
      if (seg.first < 0 || uint32_t(seg.first) >= n || seg.second < 0 || uint32_t(seg.second) >= n)
        continue;
      MapPoint dir{0, 0};
      if (n > 1) {
        uint32_t a = uint32_t(seg.first), b = a + 1 < n ? a + 1 : 0;
        // Subtracted as unsigned, where wrapping is defined: 2000000000 minus -2000000000 comes
        // out as -294967296 instead of overflowing. On the last point the direction runs to point
        // 0.
        dir = {int32_t(uint32_t(line->points[b].x) - uint32_t(line->points[a].x)),
               int32_t(uint32_t(line->points[b].y) - uint32_t(line->points[a].y))};
      }
      const MapPoint vertex = line->points[uint32_t(seg.second)];
      const bool atVertex = seg.flag == 1 || (nearest.x == vertex.x && nearest.y == vertex.y);
      // Only a linked point is a vertex for the route: its node stands for every variant. A bend
      // without a node is a point on the road like any other, between the two nodes around it.
      const bool onVertex = atVertex && HasLinkAt(*line, uint32_t(seg.second));
      auto take = [&](Best& b, MapPoint direction) {
        // The old square has to be noted before b is overwritten, and is released only afterwards,
        // when neither best may need it. The square being walked is left alone, as its polylines
        // are still in use.
        Square* old = b.square;
        b = {true, d, sq, line, nearest, seg, onVertex, direction};
        if (!cache && old != sq) release(old, best, heading_best);
      };
      // At a vertex two segments may meet, so no single direction is recorded and the heading
      // cannot rule out a side later. On equal distances the road found first stays.
      if (!best.set || d < best.distance) take(best, atVertex ? MapPoint{0, 0} : dir);
      if (hasHeading) {
        // A one-way road needs a product of at least 1, so one exactly across the heading is
        // refused.
        bool agrees = !OneWay(g, line->roadId) || Dot(heading, dir) >= 1;
        if (agrees && (!heading_best.set || d < heading_best.distance)) take(heading_best, dir);
      }
    }
    if (temporary) release(sq, best, heading_best);
    const Best& primary = hasHeading ? heading_best : best;
    // The first primary result restarts the walk, once, along the way from p to that point. A
    // square visited again does no harm, since only a strictly smaller distance replaces a best.
    // With a heading, a road that goes against it does not trigger this.
    if (!bounded && !hadPrimary && primary.set) {
      query.StartSpiralAlongSegment(p, {primary.nearest.x, primary.nearest.y}, kUnitLevel);
      bounded = true;
    }
  }
  // Testing `best` is enough: whenever a road enters heading_best, `best` is set too.
  if (!best.set) return false;
  const Best& chosen = heading_best.set ? heading_best : best;
  MapPolyline& line = *chosen.line;

  ep.map = &map;
  ep.Clear();
  ep.vertexIndex = uint32_t(chosen.segment.second);
  ep.segmentIndex = uint32_t(chosen.segment.first);
  ep.onVertex = chosen.onVertex ? 1 : 0;
  ep.dx = chosen.direction.x;
  ep.dy = chosen.direction.y;
  ep.projected = chosen.nearest;
  ep.roundabout = line.type == kRoundaboutType ? 1 : 0;
  if (line.Name()) ep.name = line.Name();
  // A road beyond the table keeps the default parameters that Clear has just put in.
  if (line.roadId < g.roadParams.size()) ep.road = g.roadParams[line.roadId];

  // On a one-way road a start (role 0) can only leave forwards and an end (role 1) can only be
  // reached from the node behind it. On a two-way road the heading restricts only a start: a
  // positive product keeps the forward leg, a negative one the backward leg, and zero, as at a
  // vertex, keeps both.
  bool forward = true, backward = true;
  if (OneWay(g, line.roadId)) {
    if (ep.role == 0) backward = false;
    else if (ep.role == 1) forward = false;
  } else if (hasHeading) {
    int64_t dot = Dot(heading, chosen.direction);
    if (dot > 0) {
      backward = ep.role != 0;
    } else if (dot < 0 && ep.role == 0) {
      forward = false;
    }
  }
  // Without a cache the endpoint keeps the square its legs point into.
  if (!cache) {
    // Finds nothing when the chosen square was already loaded by the map. The other squares in
    // `owned` are freed on return.
    for (auto& o : owned)
      if (o.get() == chosen.square) {
        auto holder = std::make_shared<SquareCache>(4);
        holder->Insert(o.release());
        ep.keepAlive.push_back(std::move(holder));
      }
  }
  LegBuilder(map, ep, chosen.square, line, chosen.distance, forward, backward).Build();
  // Legs are built outwards from the projection. For an end they are turned round to run from the
  // node to the projection, the order of travel, which SolveOnSameSection counts on.
  if (ep.role == 1)
    for (EndpointLeg& leg : ep.legs) Reverse(leg.points);
  // A road can be found and still give no leg, for instance when no node is reached in the allowed
  // direction.
  return !ep.legs.empty();
}

// ---- candidates and routes inside one map ----

bool BuildCandidateList(const RouteEndpoint& ep, int /*level*/, CandidateList& out) {
  out.items.clear();
  if (ep.legs.size() > 2) return false;
  out.anyVariant = ep.onVertex ? 1 : 0;
  if (ep.onVertex) {
    // LegBuilder makes exactly one leg for a projection on a node; any other number means the
    // endpoint is not usable.
    if (ep.legs.size() != 1) return false;
    out.items.push_back({ep.legs[0].Road(), ep.legs[0].Node(), 0, 0, 0, 0});
  } else if (ep.legs.size() == 1) {
    out.items.push_back({ep.legs[0].Road(), ep.legs[0].Node(), 0, 0, 0, 0});
  } else {
    for (const EndpointLeg& leg : ep.legs) {
      // With two legs the search has to weigh them, so each carries its length in metres, or 0
      // when it cannot be measured.
      RouteCandidate c{leg.Road(), leg.Node(), 0, 0, 0, 0};
      float angle = 0;
      if (PolylineAngularLength(leg.points.data(), leg.points.count(), &angle))
        c.distance = uint32_t(double(angle) * kEarthRadius);
      // The first section end that is not the leg's own node becomes its opposite end. With ends
      // at nodes 10 and 20, the candidate for 10 gets 20 and the one for 20 gets 10.
      for (const SectionEnd& e : ep.sectionEnds)
        if (e.road != c.road || e.node != c.node) {
          c.otherRoad = e.road;
          c.otherNode = e.node;
          c.third = e.zero;
          break;
        }
      out.items.push_back(c);
    }
  }
  return !out.items.empty();
}

// Returns -1 when an endpoint has no legs or legs on several roads, 0 when solved and 1 when the
// graph search is needed. On 0 the whole route is the single leg left in `start`, and `end` has no
// legs.
int SolveOnSameSection(RouteEndpoint& start, RouteEndpoint& end) {
  uint32_t rs = 0, re = 0;
  if (!start.CommonRoad(&rs) || !end.CommonRoad(&re)) return -1;
  if (rs != re || start.sectionEnds.size() != 2 || end.sectionEnds.size() != 2) return 1;
  const auto& a = start.sectionEnds;
  const auto& b = end.sectionEnds;
  // The two ends may have been recorded in either order, depending on the case in LegBuilder.
  if (!((a[0] == b[0] && a[1] == b[1]) || (a[0] == b[1] && a[1] == b[0]))) return 1;

  const MapFile* map = start.map;
  const bool samePiece = map && start.SameSection(end, map->unitLevel, map->squareSize);
  const ValuePoint sp = start.projected, epp = end.projected;
  auto finish = [&](EndpointLeg& keep) {
    // `keep` refers into start.legs, so it is moved out before the lists are cleared.
    EndpointLeg leg = std::move(keep);
    end.legs.clear();
    start.legs.clear();
    start.legs.push_back(std::move(leg));
  };
  for (EndpointLeg& s : start.legs) {
    bool found = false;
    uint32_t index = 0;
    for (const EndpointLeg& e : end.legs) {
      uint32_t n = e.points.count();
      if (n == 0 || (!end.onVertex && n < 2)) continue;
      // The end's legs finish at its projection, so the point before it is where a start leg must
      // be cut. Say the points run from 0 to 8 with nodes at both ends, the start in segment 2 and
      // the end in segment 5. The forward start leg is S, 3, 4, 5, 6, 7, 8 and the end legs have
      // targets 5 and 6. The smaller index wins, the leg is cut after 5, and E is added: S, 3, 4,
      // 5, E.
      ValuePoint target = e.points[end.onVertex ? n - 1 : n - 2];
      for (uint32_t i = 0; i < s.points.count(); ++i)
        if (s.points[i].x == target.x && s.points[i].y == target.y) {
          if (!found || i < index) index = i;
          found = true;
          break;
        }
    }
    if (!found) continue;
    if (samePiece) {
      // Both projections lie on one segment, so the straight piece between them replaces any way
      // over its ends.
      s.points.Free();
      s.points.Append(sp);
      s.points.Append(epp);
    } else {
      s.points.Erase(index + 1, s.points.count());
    }
    // The end projection closes the route (once: the same-piece form already ends there).
    if (!end.onVertex) {
      const ValuePoint& last = s.points[s.points.count() - 1];
      if (last.x != epp.x || last.y != epp.y) s.points.Append(epp);
    }
    finish(s);
    return 0;
  }
  // Reached when the legs share no point, as on a one-way road where the start's leg runs ahead
  // and the end's comes from behind. If the end lies ahead of the start, the direct piece is the
  // route; if it lies behind, the search has to find a way round.
  if (samePiece) {
    MapPoint dir{start.dx, start.dy};
    if (dir.x == 0 && dir.y == 0) dir = {end.dx, end.dy};
    MapPoint along{int32_t(uint32_t(epp.x) - uint32_t(sp.x)), int32_t(uint32_t(epp.y) - uint32_t(sp.y))};
    if ((dir.x != 0 || dir.y != 0) && Dot(along, dir) >= 0) {
      EndpointLeg& s = start.legs.front();
      s.points.Free();
      s.points.Append(sp);
      s.points.Append(epp);
      finish(s);
      return 0;
    }
  }
  return 1;
}

namespace {

bool LoadSearchTables(MapFile& map) {
  // The tables are read once; later calls find the adjacency in place.
  if (map.graph.HasAdjacency()) return true;
  return map.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false);
}

}  // namespace

bool RouteBetweenEndpoints(MapFile& map, RouteEndpoint& start, RouteEndpoint& end,
                           std::vector<GraphEdge>& path, const SearchControl& control,
                           PathQuery* query) {
  if (!LoadSearchTables(map)) return false;
  // A result of 0 returns true with no edges added to `path`: the route is then in the start's
  // only leg.
  switch (SolveOnSameSection(start, end)) {
    case -1:
      return false;
    case 0:
      return true;
    default:
      break;
  }
  CandidateList s, e;
  BuildCandidateList(start, map.unitLevel, s);
  BuildCandidateList(end, map.unitLevel, e);
  PathQuery local;
  (query ? *query : local).RouteBetween(map.graph, s, e, false, path, control);
  // Keeps only the leg belonging to the first candidate of each list, so the legs fit the path at
  // both ends. An emptied list clears its endpoint, and the return value below reports it.
  start.KeepLegsOfCandidates(s);
  end.KeepLegsOfCandidates(e);
  return !path.empty() && start.HasCandidates() && end.HasCandidates();
}

bool RoutesToBorder(MapFile& map, RouteEndpoint& ep, std::vector<EdgeRoute>& routes,
                    bool dropThrough, const SearchControl& control, PathQuery* query) {
  CandidateList list;
  if (!BuildCandidateList(ep, map.unitLevel, list)) return false;
  if (!LoadSearchTables(map)) return false;
  PathQuery local;
  bool found = (query ? *query : local).RouteToEdge(map.graph, list, routes, control);
  if (found && dropThrough) {
    const auto& border = map.graph.borderNodes;
    std::erase_if(routes, [&](const EdgeRoute& r) {
      // The last edge is left out, as a route to the border is meant to end on a border node.
      // Written as i + 1 < size so that an empty path does not wrap round.
      for (size_t i = 0; i + 1 < r.path.size(); ++i)
        if (border.count(r.path[i].node)) return true;
      return false;
    });
  }
  // Tells what the search found before the filter, so `routes` can be empty even when this is
  // true.
  return found;
}

bool BorderNodeSquares(MapFile& map, uint32_t nodeId, std::vector<uint32_t>& squares) {
  MapPoint p;
  if (!GetBorderNodePosition(map.graph, nodeId, &p) || map.squaresPerRow == 0) return false;
  const int64_t perRow = map.squaresPerRow;
  const double u = std::ldexp(1.0, kUnitLevel) / double(perRow);
  const double col = std::floor(p.x / u), row = std::floor(p.y / u);
  auto id = [&](double c, double r) {
    // Negative columns and rows wrap modulo 2^32: with 1000 squares per row, column -1 in row 2
    // gives 1999.
    return uint32_t(int64_t(c)) + uint32_t(int64_t(r)) * uint32_t(perRow);
  };
  std::vector<uint32_t> wanted{id(col, row)};
  // The nearest vertical and horizontal square borders, and the squares beyond them.
  const double fx = p.x - col * u, fy = p.y - row * u;
  double otherCol = col, otherRow = row;
  // A node within 2 units of a square's edge also belongs to the square beyond it. With u = 1000,
  // an fx of 1 adds the column before and an fx of 999 the column after. Close to a corner, both
  // tests hold and four squares are wanted.
  if (std::min(fx, u - fx) <= 2.0) otherCol = fx < u - fx ? col - 1 : col + 1;
  if (std::min(fy, u - fy) <= 2.0) otherRow = fy < u - fy ? row - 1 : row + 1;
  if (otherCol != col) wanted.push_back(id(otherCol, row));
  if (otherRow != row) wanted.push_back(id(col, otherRow));
  if (otherCol != col && otherRow != row) wanted.push_back(id(otherCol, otherRow));
  for (uint32_t w : wanted)
    if (map.FindSquare(w, nullptr)) squares.push_back(w);
  // The squares are appended and the result looks at the whole list, so it answers for this node
  // only if the list came in empty.
  return !squares.empty();
}

}  // namespace nivalo
