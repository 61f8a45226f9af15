// RoutePlanner: the manual route (the user's planned route), its endpoints and legs. It attaches
// the user's points to the roads, computes each leg inside one map or across maps, rebuilds its
// road geometry and hands it to the manual route, and keeps the route's files.
//
// Threads: the building operations run on the route worker between BeginRouteWork and
// EndRouteWork (the planner's hand-over, which the view's painters and readers share); they
// read only what the job was given where it was launched (Inputs: the map set, the prime peer
// marker under PeerPositionLock, the car's position, the route to turn round, the progress
// report and the cancel flag), and write the manual route, or the route a reversal was handed.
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
#include "routing/car_position.h"
#include "routing/route_point.h"

namespace nivalo {

class ManualRoute;
class MapSet;
class Route;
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
  // route's start), the car, the route a reversal turns round (the followed one, or the one its
  // source names; null: none), the progress report of a leg across maps and the flag every
  // search polls (null: nothing cancels).
  struct Inputs {
    MapSet* mapSet = nullptr;
    const PeerMarkerSet* peers = nullptr;
    // The car as a job launched now finds it (its shown position and the way it faces), and the
    // end point of the planned route's segment it is on (0 when it is on none).
    CarPosition car;
    uint32_t carRouteIndex = 0;
    Route* reversed = nullptr;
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

  // The car for a job launched now (the fix handler goes on moving it while the job runs).
  void TakeCar(const PositionTracker& tracker, Inputs& in) const;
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

  // A route of the point alone, or the point put before the planned route; a point appended.
  // True when the leg the point brought follows roads (a route's first point brings none).
  bool ManualRoute_New(const Inputs& in, MapPoint point, const char16_t* name);
  bool ManualRoute_AddNode(const Inputs& in, MapPoint point);
  void DeleteRoutePoint(const Inputs& in);
  bool Reroute(const Inputs& in);
  void RecalcManualRoute(const Inputs& in);
  // The route the job was handed turned round: the planned route is planned again from its last
  // node, another is reversed in place. False without a route.
  bool ReverseRoute(const Inputs& in);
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
  // Where a route from the car starts, and the way it faces: the car while the view follows it
  // (or while the program has not made the prime peer yet), else the prime peer.
  static void StartFromCar(const Inputs& in, MapPoint* position, MapPoint* heading);

  // Shared with the route worker.
  RouteHandOver handOver;
  std::unique_ptr<ManualRoute> manualRoute;

  static constexpr float kAttachRadius = 2000.0f;  // metres
};

}  // namespace nivalo
