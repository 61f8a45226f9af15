// RoutePlanner: the manual route (the user's planned route), its endpoints and legs. It attaches
// the user's points to the roads, computes each leg inside one map or across maps, rebuilds its
// road geometry and hands it to the manual route, and keeps the route's files.
//
// Threads: the building operations run on the route worker between BeginRouteWork and
// EndRouteWork (the planner's hand-over, which the view's painters and readers share); they
// read the map set, the prime peer marker under PeerPositionLock and the own position taken
// before the work started (TakeRoutePosition, main thread), and write the manual route only.
// The map view owns the planner and only reads its route, inside a RoutePaintScope or
// RouteReadScope; the planner reads the view's map set, peers and progress callback where the
// view keeps them (Lent).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/map_types.h"
#include "mapdata/routing_graph.h"
#include "mapview/route_hand_over.h"
#include "routing/route_point.h"

namespace nivalo {

class ManualRoute;
class MapSet;
class PeerMarkerSet;
class PositionTracker;
class MapFile;
class SquareCache;

// One computed piece of a route: the map it lies in, its route points and its node path.
struct RouteLeg {
  MapFile* map = nullptr;
  uint32_t firstPoint = 0;
  uint32_t pointCount = 0;
  std::vector<GraphEdge> path;
};

class RoutePlanner {
 public:
  // What the building reads of the map view, which keeps them: the maps, the peers (the prime
  // marker is the route's first start) and the progress report of a leg across maps. The view's
  // own fields, not copies: whatever the view is lent, the route is built on.
  struct Lent {
    MapSet* const& mapSet;
    PeerMarkerSet* const& peers;
    const std::function<void(int32_t percent)>& progressCallback;
  };

  explicit RoutePlanner(const Lent& lent);
  ~RoutePlanner();
  RoutePlanner(const RoutePlanner&) = delete;
  RoutePlanner& operator=(const RoutePlanner&) = delete;

  // The flag every search polls (null: nothing cancels).
  void SetRouteCancel(const std::atomic<bool>* flag) { routeCancel = flag; }

  // Route work: the worker waits for no route being painted, then marks the work running.
  void BeginRouteWork() { handOver.BeginWork(); }
  void EndRouteWork() { handOver.EndWork(); }
  void ClearRouteWork() { handOver.ClearWork(); }
  bool IsRouteWorkRunning() const { return handOver.IsWorkRunning(); }
  bool IsRouteWorkDone() const { return handOver.IsWorkDone(); }
  // The route worker's hand-over, for the main thread's RouteReadScope and the painters'
  // RoutePaintScope.
  RouteHandOver& HandOver() { return handOver; }

  const ManualRoute* GetManualRoute() const { return manualRoute.get(); }
  ManualRoute* GetManualRoute() { return manualRoute.get(); }

  // ---- main thread ----

  // Before route work starts: the own position, its movement and the segment of the planned
  // route it is on, which the fix handler and the painter go on changing while the worker runs.
  void TakeRoutePosition(const PositionTracker& tracker);
  // Without the maps' square sizes the route indexes none of its points; the maps were opened.
  void IndexRouteCells();
  // The next or previous node becomes the selected one (from the first when none is); its
  // position, or null without nodes.
  const ValuePoint* SelectAdjacentNode(bool forward);
  // The node the user picked becomes the selected one; or none is.
  void SelectNode(uint32_t index);
  void ClearNodeSelection();
  void ClearManualRoute();
  bool SaveRouteFile(std::u16string_view path);

  // ---- the route worker, between BeginRouteWork and EndRouteWork ----

  void ManualRoute_New(MapPoint point, const char16_t* name);
  void ManualRoute_AddNode(MapPoint point);
  void DeleteRoutePoint();
  bool Reroute();
  void RecalcManualRoute();
  bool LoadRouteFromFile(std::u16string_view path);

 private:
  // The leg between the manual route's start and end endpoints, inside one map or across maps.
  bool CalcRouteLeg(RoutePointArray& points, std::vector<RouteLeg>& legs, SquareCache& cache);
  bool CalcRouteInMap(RoutePointArray& points, std::vector<RouteLeg>& legs, SquareCache& cache);
  bool CalcRouteAcrossMaps(RoutePointArray& points, std::vector<RouteLeg>& legs,
                           SquareCache& cache);

  // Shared with the route worker.
  RouteHandOver handOver;
  std::unique_ptr<ManualRoute> manualRoute;
  // The view's (Lent).
  MapSet* const& mapSet;
  PeerMarkerSet* const& peers;
  const std::function<void(int32_t percent)>& progressCallback;
  // The own position and movement taken before the work started, and the end point of the
  // planned route's segment it was on.
  MapPoint routeOwnPosition, routeOwnHeading;
  uint32_t routeOwnIndex = 0;

  static constexpr float kAttachRadius = 2000.0f;  // metres
  // Polled by every search of the route work; set by whoever cancels it.
  const std::atomic<bool>* routeCancel = nullptr;
};

}  // namespace nivalo
