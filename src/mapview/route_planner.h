// RoutePlanner: the manual route (the user's planned route), its endpoints and legs. It attaches
// the user's points to the roads, computes each leg inside one map or across maps, rebuilds its
// road geometry and hands it to the manual route, and keeps the route's files.
//
// Threads: the building operations run on the route worker between BeginRouteWork and
// EndRouteWork (the planner's hand-over, which the view's painters and readers share); they
// read what the job was given where it was launched (Inputs: the map set, the prime peer marker
// under PeerPositionLock, the progress report and the cancel flag) and the own position taken
// before the work started (TakeRoutePosition, main thread), and write the manual route only.
// The map view owns the planner and only reads its route, inside a RoutePaintScope or
// RouteReadScope.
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
  // What one route job builds on, taken on the main thread where the job is launched and then
  // the job's alone: the maps (null builds nothing), the peers (the prime marker is a first
  // route's start), the progress report of a leg across maps and the flag every search polls
  // (null: nothing cancels).
  struct Inputs {
    MapSet* mapSet = nullptr;
    const PeerMarkerSet* peers = nullptr;
    std::function<void(int32_t percent)> progress;
    const std::atomic<bool>* cancel = nullptr;
  };

  RoutePlanner();
  ~RoutePlanner();
  RoutePlanner(const RoutePlanner&) = delete;
  RoutePlanner& operator=(const RoutePlanner&) = delete;

  // Route work: the worker waits for no route being painted, then marks the work running.
  void BeginRouteWork() { handOver.BeginWork(); }
  void EndRouteWork() { handOver.EndWork(); }
  void ClearRouteWork() { handOver.ClearWork(); }
  // Between BeginRouteWork and EndRouteWork: the route is the worker's, not to be read. A job
  // may be running without holding the route yet, or after it handed it over.
  bool IsRouteHeldByWorker() const { return handOver.IsRouteHeldByWorker(); }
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
  void IndexRouteCells(const MapSet& maps);
  // The next or previous node becomes the selected one (from the first when none is); its
  // position, or null without nodes.
  const ValuePoint* SelectAdjacentNode(bool forward);
  // The node the user picked becomes the selected one; or none is.
  void SelectNode(uint32_t index);
  void ClearNodeSelection();
  void ClearManualRoute();

  // ---- the route worker, between BeginRouteWork and EndRouteWork ----

  void ManualRoute_New(const Inputs& in, MapPoint point, const char16_t* name);
  void ManualRoute_AddNode(const Inputs& in, MapPoint point);
  void DeleteRoutePoint(const Inputs& in);
  bool Reroute(const Inputs& in);
  void RecalcManualRoute(const Inputs& in);
  // The route of a route file's bytes, each leg computed again; false for bytes that are no
  // route file (the route is then empty).
  bool LoadRouteFromFile(const Inputs& in, const std::vector<uint8_t>& file);

 private:
  // The leg between the manual route's start and end endpoints, inside one map or across maps.
  bool CalcRouteLeg(const Inputs& in, RoutePointArray& points, std::vector<RouteLeg>& legs,
                    SquareCache& cache);
  bool CalcRouteInMap(const Inputs& in, RoutePointArray& points, std::vector<RouteLeg>& legs,
                      SquareCache& cache);
  bool CalcRouteAcrossMaps(const Inputs& in, RoutePointArray& points, std::vector<RouteLeg>& legs,
                           SquareCache& cache);
  // The nodes' positions routed again, in order, under the route's name.
  void RebuildFromNodes(const Inputs& in, std::vector<ValuePoint> positions);

  // Shared with the route worker.
  RouteHandOver handOver;
  std::unique_ptr<ManualRoute> manualRoute;
  // The own position and movement taken before the work started, and the end point of the
  // planned route's segment it was on.
  MapPoint routeOwnPosition, routeOwnHeading;
  uint32_t routeOwnIndex = 0;

  static constexpr float kAttachRadius = 2000.0f;  // metres
};

}  // namespace nivalo
