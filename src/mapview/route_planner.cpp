// Route planning: attaching the user's points to the roads, computing each leg inside one map or
// across maps, rebuilding its road geometry and handing it to the manual route (on the route
// worker between the hand-over's BeginWork and EndWork); the route's files and node selection.
#include <algorithm>

#include "app/progress_counter.h"
#include "app/tracer.h"
#include "mapdata/peer_marker.h"
#include "mapset/map_set.h"
#include "mapview/position_tracker.h"
#include "mapview/route_planner.h"
#include "routing/manual_route.h"
#include "routing/path_search.h"
#include "routing/road_geometry.h"

namespace nivalo {

namespace {

// The (road, node) pairs of every leg's path, per map.
std::vector<LegRoads> RoadsOf(const std::vector<RouteLeg>& legs) {
  // One entry per leg, in the legs' order; a leg with an empty path still gets its entry, with no
  // pairs in it.
  std::vector<LegRoads> out;
  for (const RouteLeg& leg : legs) {
    LegRoads roads{leg.map, {}};
    for (const GraphEdge& e : leg.path) roads.pairs.push_back({e.road, e.node});
    out.push_back(std::move(roads));
  }
  return out;
}

// A node of the manual route made from an endpoint: its point, projected point and map.
RouteNode NodeFrom(const RouteEndpoint& e, bool routed, const std::vector<RouteLeg>& legs) {
  RouteNode n;
  n.position = e.point;
  n.map = e.map;
  n.attached = e.HasCandidates() ? 1 : 0;
  // The words are unsigned, so a negative coordinate is stored modulo 2^32: -5 becomes 4294967291.
  n.endpointWords[0] = uint32_t(e.projected.x);
  n.endpointWords[1] = uint32_t(e.projected.y);
  n.endpointWords[2] = e.projected.value;
  n.endpointWords[3] = e.onVertex;
  n.legState = routed ? 1 : 0;
  // An unrouted node keeps its road list empty, whatever legs the caller passes.
  if (routed) n.legRoads = RoadsOf(legs);
  return n;
}

// A node that holds nothing but its place, the rest staying at RouteNode's defaults. The callers
// store it with an empty point array when a leg fails, so the user's point stays in the route
// although no road leads to it.
RouteNode UnroutedNode(MapPoint p) {
  RouteNode n;
  n.position = {p.x, p.y, 0};
  return n;
}

// Reports a percentage of the counter to the view's callback when it changed.
struct LegProgress {
  ProgressCounter counter{1};
  // Only a reference: the callback in the job's Inputs must outlive this object.
  const std::function<void(int32_t)>& report;
  // No percentage has this value, so the first Tell reports even 0.
  uint32_t last = ~0u;

  explicit LegProgress(const std::function<void(int32_t)>& cb) : report(cb) {
    // The counter's own callback does nothing; reports go out through Tell, which drops repeated
    // values.
    counter.percentCallback = [](uint32_t) {};
    counter.SetMinInterval(0);
    counter.SetTotal(6);
    counter.Start();
  }
  // Opens the next share of the whole percentage and reports at once, so a stage shows even if it
  // never calls Step.
  void Range(uint32_t from, uint32_t to, uint32_t steps) {
    counter.SetRange(from, to, steps);
    Tell();
  }
  void Step() {
    counter.Step();
    Tell();
  }
  // The new value is stored before the callback is entered. With an empty callback nothing is
  // stored or called.
  void Tell() {
    if (report && counter.percent() != last) report(int32_t(last = counter.percent()));
  }
};

// The adjacency stands for all four kinds of table: when it is present nothing is read. A search
// whose graph may have been through ClearRoutingInfo must ask here first.
bool EnsureSearchTables(MapFile& map) {
  if (map.graph.HasAdjacency()) return true;
  return map.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false);
}

// A node must be one the route file keeps, or the saved route would not load again.
bool RoutePointOnGlobe(MapPoint* point) {
  // The point is passed by address, so the callers go on to route with whatever PlaceOnGlobe left
  // in it.
  if (ManualRoute::PlaceOnGlobe(point)) return true;
  TracerPrintf(1, "Route point %d, %d lies beyond a pole: not added\n", point->x, point->y);
  return false;
}

}  // namespace

RoutePlanner::RoutePlanner() : manualRoute(std::make_unique<ManualRoute>()) {}

// Defined here because the header only forward-declares ManualRoute, and the unique_ptr needs the
// complete type to delete it.
RoutePlanner::~RoutePlanner() = default;

void RoutePlanner::IndexRouteCells(const MapSet& maps) {
  if (manualRoute) manualRoute->InitCellIndex(maps.RouteMapIds());
}

// The selection wraps at both ends: with three nodes, forward from 2 gives 0 and backward from 0
// gives 2. An index out of range, such as the -1 of no selection, gives node 0 in either
// direction.
const ValuePoint* RoutePlanner::SelectAdjacentNode(bool forward) {
  if (!manualRoute || manualRoute->nodes.empty()) return nullptr;
  const int32_t count = int32_t(manualRoute->nodes.size());
  int32_t index = manualRoute->selectedNode;
  if (index < 0 || index >= count) {
    index = 0;
  } else if (forward) {
    index = index + 1 == count ? 0 : index + 1;
  } else {
    index = index == 0 ? count - 1 : index - 1;
  }
  manualRoute->SelectNode(uint32_t(index));
  // Points into the node vector, so it holds only until nodes are added or removed.
  return &manualRoute->nodes[size_t(index)].position;
}

void RoutePlanner::SelectNode(uint32_t index) {
  if (manualRoute) manualRoute->SelectNode(index);
}

void RoutePlanner::ClearNodeSelection() {
  if (manualRoute) manualRoute->selectedNode = -1;
}

void RoutePlanner::ClearManualRoute() {
  if (manualRoute) manualRoute->Clear();
}

// Endpoints in one block can be joined in two ways, and the second is tried when the first fails;
// endpoints in different blocks have only the search across maps. Both searches read the endpoints
// from the manual route, so these must be attached before the call.
bool RoutePlanner::CalcRouteLeg(const Inputs& in, RoutePointArray& points,
                                std::vector<RouteLeg>& legs, SquareCache& cache) {
  MapSet* mapSet = in.mapSet;
  if (!mapSet || !manualRoute) return false;
  if (manualRoute->EndpointsInSameBlock()) {
    MapFile* map = manualRoute->startEndpoint.map;
    // A map outside the finest layer that has the graph flag is searched across maps first;
    // otherwise the search inside the map comes first.
    bool acrossFirst = !mapSet->IsFinestLayerMap(map) && map->GetGraphFlag();
    if (acrossFirst) {
      if (CalcRouteAcrossMaps(in, points, legs, cache)) return true;
      // The failed attempt may have left points behind. The legs need no such reset, since each
      // search clears them on entry.
      points.SetCount(0);
      return CalcRouteInMap(in, points, legs, cache);
    }
    if (CalcRouteInMap(in, points, legs, cache)) return true;
    points.SetCount(0);
    return CalcRouteAcrossMaps(in, points, legs, cache);
  }
  return CalcRouteAcrossMaps(in, points, legs, cache);
}

// Searches one map and rebuilds the found path as a single leg. It works on copies of the
// endpoints and stores them only on success, so after a failure CalcRouteLeg can try the other
// search from the endpoints as they were attached.
bool RoutePlanner::CalcRouteInMap(const Inputs& in, RoutePointArray& points,
                                  std::vector<RouteLeg>& legs, SquareCache& cache) {
  MapSet* mapSet = in.mapSet;
  legs.clear();
  if (!mapSet || !manualRoute || !manualRoute->EndpointsAttached() || !manualRoute->endEndpoint.map)
    return false;
  MapFile& map = *manualRoute->endEndpoint.map;
  legs.push_back({&map, 0, 0, {}});
  mapSet->SetRoutingBlock(manualRoute->startEndpoint.map);
  RouteEndpoint start = manualRoute->startEndpoint, end = manualRoute->endEndpoint;
  SearchControl control;
  control.cancel = in.cancel;
  if (!RouteBetweenEndpoints(map, start, end, legs.back().path, control)) {
    legs.pop_back();
    return false;
  }
  // A leg whose road geometry cannot be rebuilt is a failed leg, not a routed one with a gap.
  if (!legs.back().path.empty() &&
      (start.legs.empty() || !RouteFromNodeX(map, start.legs.front().squareId, legs.back().path,
                                             points, manualRoute->streetNames, &cache))) {
    legs.pop_back();
    return false;
  }
  // An empty path gets here too, having no road geometry to rebuild. The endpoints are stored
  // before the pieces are added, because AddEndpointPieces is given only the points.
  manualRoute->startEndpoint = start;
  manualRoute->endEndpoint = end;
  manualRoute->AddEndpointPieces(points);
  legs.back().firstPoint = 0;
  // Counted after the endpoint pieces went in, so the one leg spans the whole array from 0.
  legs.back().pointCount = points.count();
  return true;
}

// Finds the route in three searches, then builds its geometry. Routes from the start to the border
// nodes of S seed the search across maps, whose results seed the search inside E. The choice is
// read backwards: the end path's first node picks the candidate, and the candidate's first node
// picks the start route. Points are then appended in driving order: start leg, legs in the maps
// between, end leg.
bool RoutePlanner::CalcRouteAcrossMaps(const Inputs& in, RoutePointArray& points,
                                       std::vector<RouteLeg>& legs, SquareCache& cache) {
  MapSet* mapSet = in.mapSet;
  legs.clear();
  if (!mapSet || !manualRoute || !manualRoute->EndpointsAttached()) return false;
  MapFile* s = manualRoute->startEndpoint.map;
  MapFile* e = manualRoute->endEndpoint.map;
  if (!s || !e) return false;
  const uint32_t rememberedMode = mapSet->RouteContextWord();
  // Done before the cost mode changes, so this early return has nothing to restore.
  if (!EnsureSearchTables(*e)) return false;
  mapSet->SetCostMode(4);
  // There is no return between the mode change and the call of this lambda; one added there would
  // have to call it as well.
  auto restoreMode = [&] { mapSet->SetCostMode(rememberedMode); };
  SearchControl control;
  control.cancel = in.cancel;
  GlobalGraph& graph = mapSet->Graph();

  LegProgress progress(in.progress);
  progress.Range(0, 14, 1);

  // Start side: routes to S's border nodes, without those passing another border node that
  // leads on across maps.
  std::vector<EdgeRoute> startRoutes;
  // A copy is searched, so the manual route's own endpoint stays as attached for the later steps.
  RouteEndpoint startSide = manualRoute->startEndpoint;
  RoutesToBorder(*s, startSide, startRoutes, false, control);
  CrossEdgeSet edges;
  auto leadsOn = [&](uint32_t borderId) {
    // A border node without an entry in the cross-map index leads nowhere, so passing it does not
    // rule a route out.
    auto h = s->graph.crossMapIndex.find(borderId);
    if (h == s->graph.crossMapIndex.end()) return false;
    graph.ReadNodeEdges(h->second, edges);
    return !edges.empty();
  };
  std::erase_if(startRoutes, [&](const EdgeRoute& r) {
    // The last node is the border node the route is meant to reach and is not tested: of four
    // nodes, indexes 0 to 2 are. Writing the bound as i + 1 also keeps an empty path from wrapping
    // below zero.
    for (size_t i = 0; i + 1 < r.path.size(); ++i)
      if (s->graph.borderNodes.count(r.path[i].node) && leadsOn(r.path[i].node)) return true;
    return false;
  });
  std::vector<BorderEntry> startEntries;
  // Each entry carries the cost already spent inside S, so the search across maps compares whole
  // routes and not just their parts beyond the border.
  for (const EdgeRoute& r : startRoutes) startEntries.push_back({0, r.borderNode, r.cost});

  // The search across maps: one candidate per border node of E that it reached.
  progress.Range(15, 29, 1);
  std::vector<CrossLeg> candidates;
  graph.CalcRoute(startEntries, s, {}, e, candidates, in.cancel);
  // A candidate whose last step stays inside one map has already driven through E. That part
  // belongs to the end-side search, so only the entry into E is kept. A single-node candidate has
  // no such step and stays.
  std::erase_if(candidates, [](const CrossLeg& c) {
    size_t n = c.path.size();
    return n > 1 && c.path[n - 1].map == c.path[n - 2].map;
  });

  // End side: from the reached border nodes of E to the end point.
  progress.Range(30, 44, 1);
  CandidateList fromBorder;
  fromBorder.anyVariant = 1;
  std::vector<uint32_t> borderIds;
  for (const CrossLeg& c : candidates) {
    // The cost so far goes along again, so the end-side search weighs each border node by the
    // whole way to it.
    fromBorder.items.push_back({0, c.path.back().borderId, c.cost, 0, 0, 0});
    borderIds.push_back(c.path.back().borderId);
  }
  std::sort(borderIds.begin(), borderIds.end());
  CandidateList toEnd;
  BuildCandidateList(manualRoute->endEndpoint, e->unitLevel, toEnd);
  TracerWrite(1, "Start autoroute from edge\n");
  std::vector<GraphEdge> endPath;
  // If either list is empty, endPath stays empty and the function fails below, after the cost mode
  // is restored.
  if (!fromBorder.items.empty() && !toEnd.items.empty())
    RouteBetween(e->graph, fromBorder, toEnd, false, endPath, control);
  e->graph.ClearRoutingInfo();
  uint32_t lastBorder = 0;
  // The path may run through several reached border nodes; what precedes the last one is cut off.
  // With lastBorder 3, the first three edges go and the former edge 3 becomes the front, whose
  // node then selects the candidate.
  if (FindLastBorderNodeIn(e->graph, endPath, borderIds, &lastBorder))
    endPath.erase(endPath.begin(), endPath.begin() + lastBorder);

  // Must come before the returns below, which would otherwise leave the changed cost mode in the
  // map set.
  restoreMode();
  RouteEndpoint startCopy = manualRoute->startEndpoint, endCopy = manualRoute->endEndpoint;
  if (endPath.empty()) return false;
  const uint32_t b = endPath.front().node;
  const CrossLeg* chosen = nullptr;
  for (const CrossLeg& c : candidates)
    if (c.path.back().borderId == b) {
      chosen = &c;
      break;
    }
  if (!chosen) return false;
  endCopy.KeepLegsOfCandidates(toEnd);
  // One node and one map mean that no other map is crossed, so the ordinary search does the work.
  // The points are still empty of this function's output, and the manual route still holds the
  // endpoints as attached.
  if (chosen->path.size() == 1 && s == e) return CalcRouteInMap(in, points, legs, cache);

  const EdgeRoute* startRoute = nullptr;
  for (const EdgeRoute& r : startRoutes)
    if (r.borderNode == chosen->path.front().borderId) {
      startRoute = &r;
      break;
    }
  if (!startRoute) return false;
  legs.reserve(chosen->path.size() / 2 + 1);
  // An empty path means there is no road to drive before the border node; clearing the copy makes
  // the start leg below drop out.
  if (startRoute->path.empty()) startCopy.Clear();
  else startCopy.KeepLegsAt(startRoute->path.front().node);

  // Start leg.
  progress.Range(45, 59, 1);
  if (startCopy.HasCandidates()) {
    legs.push_back({s, points.count(), 0, startRoute->path});
    // A failure from here on leaves partial points and legs behind. CalcRouteLeg empties the
    // points before another try, and the route operations store a fresh empty array instead.
    if (!RouteFromNodeX(*s, startCopy.legs.front().squareId, startRoute->path, points,
                        manualRoute->streetNames, &cache))
      return false;
    manualRoute->AddStartPiece(points, &startCopy);
    legs.back().pointCount = points.count() - legs.back().firstPoint;
  }

  // Legs along the maps between consecutive cross-map nodes of one map.
  TracerWrite(1, "Start Calc autoroute along maps\n");
  progress.Range(60, 74, uint32_t(chosen->path.size()));
  // Takes the nodes in consecutive pairs. For S1, M1, M2, E1 the pairs S1-M1 and M2-E1 change maps
  // and are skipped, and M1-M2 becomes the one leg inside M.
  for (size_t i = 0; i + 1 < chosen->path.size(); ++i) {
    progress.Step();
    const CrossNode& a = chosen->path[i];
    const CrossNode& z = chosen->path[i + 1];
    if (a.map != z.map) continue;  // an identity link between maps adds nothing
    MapFile& m = *a.map;
    if (!EnsureSearchTables(m)) return false;
    // Neighbouring legs share their joining point. With 10 points so far, first is 9; if 5 are
    // added, the leg counts 15 - 9 = 6. Without a start leg there is nothing to share and it
    // begins at 0.
    uint32_t first = points.count() ? points.count() - 1 : 0;
    legs.push_back({&m, first, 0, {}});
    CandidateList from, to;
    from.anyVariant = to.anyVariant = 1;
    // Both ends are fixed border nodes, so their costs are 0 and only the way between them counts.
    from.items.push_back({0, a.borderId, 0, 0, 0, 0});
    to.items.push_back({0, z.borderId, 0, 0, 0, 0});
    std::vector<uint32_t> squares;
    if (!RouteBetween(m.graph, from, to, false, legs.back().path, control) ||
        !BorderNodeSquares(m, a.borderId, squares)) {
      legs.pop_back();
      return false;
    }
    bool rebuilt = RouteFromNodeX(m, squares.front(), legs.back().path, points,
                                  manualRoute->streetNames, &cache);
    // Cleared before the result is tested, so a failed rebuild releases the tables too.
    m.graph.ClearRoutingInfo();
    if (!rebuilt) return false;
    legs.back().pointCount = points.count() - first;
  }

  // End leg.
  TracerWrite(1, "Finish Calc autoroute along maps\n");
  progress.Range(74, 100, 1);
  std::vector<uint32_t> squares;
  if (!BorderNodeSquares(*e, b, squares)) return false;
  uint32_t first = points.count() ? points.count() - 1 : 0;
  legs.push_back({e, first, 0, endPath});
  bool rebuilt = false;
  // The border node may have several squares; the first one from which the path can be rebuilt
  // ends the loop.
  for (uint32_t square : squares) {
    if (RouteFromNodeX(*e, square, endPath, points, manualRoute->streetNames, &cache)) {
      rebuilt = true;
      break;
    }
  }
  if (!rebuilt) return false;
  // Stored only once every leg is built: until here a failure leaves the attached endpoints in
  // place for the search inside the map.
  manualRoute->startEndpoint = startCopy;
  manualRoute->endEndpoint = endCopy;
  manualRoute->AddEndPiece(points, &endCopy);
  legs.back().pointCount = points.count() - first;
  progress.Step();
  return true;
}

// With two or more nodes the point goes in front and a leg is computed from it to the old first
// node; the name is then unused. With fewer, the route starts afresh from this point.
bool RoutePlanner::ManualRoute_New(const Inputs& in, MapPoint point, const char16_t* name) {
  MapSet* mapSet = in.mapSet;
  if (!manualRoute || !mapSet || !RoutePointOnGlobe(&point)) return false;
  TracerWrite(1, " ManualRoute_New \n");
  SquareCache cache(4);
  RouteEndpoint& start = manualRoute->startEndpoint;
  start.map = nullptr;
  start.roundabout = 0;
  start.AttachPoint(*mapSet, point, {}, kAttachRadius, &cache);
  if (manualRoute->nodes.size() >= 2) {
    int32_t selected = manualRoute->selectedNode;
    manualRoute->selectedNode = -1;
    const ValuePoint first = manualRoute->nodes.front().position;
    manualRoute->endEndpoint.AttachPoint(*mapSet, {first.x, first.y}, {}, kAttachRadius, &cache);
    RoutePointArray points{16};
    std::vector<RouteLeg> legs;
    const bool routed = CalcRouteLeg(in, points, legs, cache);
    if (routed) {
      manualRoute->PrependNode(NodeFrom(start, true, legs), points);
    } else {
      // The point is added even without a road leg; the false returned tells only that the leg
      // failed.
      manualRoute->PrependNode(UnroutedNode(point), RoutePointArray{16});
    }
    manualRoute->selectedNode = selected;
    return routed;
  }
  // Start is given only the name, so the point reaches the route through the start endpoint
  // attached above.
  manualRoute->Start(name);
  return true;
}

void RoutePlanner::TakeCar(const PositionTracker& tracker, Inputs& in) const {
  in.car = tracker.Car();
  // The position shown now, where the driver sees the car.
  const Vector3i& shown = tracker.FilteredPosition();
  in.car.at = {shown.x, shown.y};
  in.carRouteIndex = tracker.RouteIndexOn(manualRoute.get());
}

void RoutePlanner::StartFromCar(const Inputs& in, MapPoint* position, MapPoint* heading) {
  PrimeState prime;
  // Without peers, or when the prime state cannot be had, the car is taken.
  if (!in.peers || !in.peers->GetPrimeState(&prime)) prime.selected = true;
  *position = prime.selected ? in.car.at : prime.position;
  *heading = prime.selected ? in.car.facing : prime.movement;
}

bool RoutePlanner::ManualRoute_AddNode(const Inputs& in, MapPoint point) {
  MapSet* mapSet = in.mapSet;
  if (!manualRoute || !mapSet || !RoutePointOnGlobe(&point)) return false;
  // A first point is routed from the car (or the prime peer the view follows instead).
  MapPoint fallback, facing;
  StartFromCar(in, &fallback, &facing);
  TracerWrite(1, "ManualRoute_AddNode\n");
  SquareCache cache(4);
  RouteEndpoint& start = manualRoute->startEndpoint;
  RouteEndpoint& end = manualRoute->endEndpoint;
  if (!manualRoute->nodes.empty()) {
    // A copy, like the other node positions taken before a change to the nodes.
    const ValuePoint last = manualRoute->nodes.back().position;
    start.AttachPoint(*mapSet, {last.x, last.y}, {}, kAttachRadius, &cache);
  } else {
    // Facing the way the car last drove: the route leads on that way, and a point behind the
    // car is reached by turning round ahead.
    start.AttachPoint(*mapSet, fallback, facing, kAttachRadius, &cache);
    manualRoute->Start(ManualRoute::kDefaultName);
  }
  end.AttachPoint(*mapSet, point, {}, kAttachRadius, &cache);
  RoutePointArray points{16};
  std::vector<RouteLeg> legs;
  if (CalcRouteLeg(in, points, legs, cache)) {
    manualRoute->AppendNode(NodeFrom(end, true, legs), points);
    return true;
  }
  RouteNode n = UnroutedNode(point);
  // The leg failed but the point itself did attach: its projected place is kept, while the node
  // still counts as unrouted.
  if (end.HasCandidates()) {
    n.endpointWords[0] = uint32_t(end.projected.x);
    n.endpointWords[1] = uint32_t(end.projected.y);
  }
  manualRoute->AppendNode(n, RoutePointArray{16});
  return false;
}

// Without a valid selection RemoveNode decides what goes. Deleting an inner node joins its
// neighbours by a new leg: with four nodes and 1 selected, nodes 0 and 2 are connected. A first or
// last node goes without any routing.
void RoutePlanner::DeleteRoutePoint(const Inputs& in) {
  MapSet* mapSet = in.mapSet;
  if (!manualRoute || !mapSet) return;
  const int32_t s = manualRoute->selectedNode;
  const int32_t count = int32_t(manualRoute->nodes.size());
  if (s < 0 || s >= count) {
    manualRoute->RemoveNode();
    return;
  }
  if (s > 0 && s < count - 1) {
    SquareCache cache(4);
    const ValuePoint before = manualRoute->nodes[size_t(s - 1)].position;
    const ValuePoint after = manualRoute->nodes[size_t(s + 1)].position;
    manualRoute->startEndpoint.AttachPoint(*mapSet, {before.x, before.y}, {}, kAttachRadius, &cache);
    manualRoute->endEndpoint.AttachPoint(*mapSet, {after.x, after.y}, {}, kAttachRadius, &cache);
    RoutePointArray points{16};
    std::vector<RouteLeg> legs;
    if (CalcRouteLeg(in, points, legs, cache)) {
      manualRoute->DeleteSelectedNode(RoadsOf(legs), points);
    } else {
      // The node is deleted even if its neighbours cannot be joined by road; the empty array
      // leaves that stretch unrouted.
      manualRoute->DeleteSelectedNode({}, RoutePointArray{16});
    }
    return;
  }
  manualRoute->DeleteSelectedNode({}, RoutePointArray{16});
}

// Replaces the part of the route already passed by a leg from the present position to the next
// node ahead. True means the route was changed, even if no road leg was found.
bool RoutePlanner::Reroute(const Inputs& in) {
  MapSet* mapSet = in.mapSet;
  if (!manualRoute || !mapSet) return false;
  MapPoint position, heading;
  StartFromCar(in, &position, &heading);
  const uint32_t passed = in.carRouteIndex;
  SquareCache cache(4);
  RouteEndpoint fresh;
  fresh.AttachPoint(*mapSet, position, heading, kAttachRadius, &cache);
  // Tested while the manual route still holds its earlier endpoints; a match leaves the route as
  // it is.
  if (manualRoute->TouchesEndpoint(fresh)) return false;
  manualRoute->startEndpoint = fresh;
  bool ready = fresh.HasCandidates();
  int32_t x = 0, y = 0;
  if (ready && manualRoute->NextNodePosition(passed, &x, &y)) {
    manualRoute->endEndpoint.AttachPoint(*mapSet, {x, y}, {}, kAttachRadius, &cache);
    ready = manualRoute->EndpointsAttached();
  } else {
    ready = false;
  }
  RoutePointArray points{16};
  std::vector<RouteLeg> legs;
  if (ready && CalcRouteLeg(in, points, legs, cache)) {
    manualRoute->ReplacePassedLegs(passed, NodeFrom(fresh, true, legs), points);
  } else {
    // The passed legs go in this case too, and the route then begins with an unrouted node at the
    // present position.
    manualRoute->ReplacePassedLegs(passed, UnroutedNode(position), RoutePointArray{16});
  }
  return true;
}

// Needs at least one position, which both callers check. After Clear the first point starts a new
// route, and each further one is routed from the node before it, so three positions give two legs.
// A leg that fails does not stop the rest.
void RoutePlanner::RebuildFromNodes(const Inputs& in, std::vector<ValuePoint> positions) {
  // Copied because Clear empties the route before the name is used again.
  std::u16string name = manualRoute->name ? *manualRoute->name : std::u16string();
  manualRoute->Clear();
  ManualRoute_New(in, {positions[0].x, positions[0].y}, name.c_str());
  for (size_t i = 1; i < positions.size(); ++i) ManualRoute_AddNode(in, {positions[i].x, positions[i].y});
}

// The nodes are planned again in reverse order: A, B, C becomes C, B, A, with each leg searched
// anew in its new direction. A route of fewer than two nodes stays as it is.
void RoutePlanner::RecalcManualRoute(const Inputs& in) {
  if (!manualRoute || manualRoute->nodes.size() < 2) return;
  manualRoute->nodes.front().legState = 0;
  std::vector<ValuePoint> positions;
  manualRoute->NodePositionsToVector(positions);
  std::reverse(positions.begin(), positions.end());
  RebuildFromNodes(in, std::move(positions));
}

bool RoutePlanner::ReverseRoute(const Inputs& in) {
  if (!in.reversed) return false;
  // The planned route is recognised by its address.
  if (in.reversed == manualRoute.get()) RecalcManualRoute(in);
  else in.reversed->Reverse();
  return true;
}

bool RoutePlanner::LoadRouteFromFile(const Inputs& in, const std::vector<uint8_t>& file) {
  if (!manualRoute) return false;
  manualRoute->Clear();
  if (!manualRoute->LoadBytes(file)) return false;
  // A readable file without nodes is a success with an empty route; RebuildFromNodes could not
  // take its empty list.
  if (manualRoute->nodes.empty()) return true;
  TracerWrite(1, "Load route from file\n");
  manualRoute->nodes.front().legState = 0;
  std::vector<ValuePoint> positions;
  manualRoute->NodePositionsToVector(positions);
  RebuildFromNodes(in, std::move(positions));
  return true;
}

}  // namespace nivalo
