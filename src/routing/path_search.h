// Path search on the road graph of one map. The route's start and end are points on roads, so a
// search first adds a temporary start node S and end node E (edges to or from the graph nodes
// that the two points reach along their roads), runs a single-source search, rebuilds the path
// from the predecessor table, drops S and E again and maps graph nodes back to file node ids.
//
// Search order. The open list is a vector; the next node settled is the entry with the smallest
// distance, the earliest entry winning ties; a settled entry is removed by moving the last entry
// into its place; a node reached again is overwritten in place, else appended. The search stops
// at the first *discovery* of the target (not when it is settled) unless told not to. The
// results (paths, costs, which of equal paths) depend on that exact order, so the fast search
// keeps the same vector and finds its minimum with a tournament tree over (distance, slot);
// DijkstraLinear is the plain scan, kept as the reference the tests compare against.
//
// Costs are unsigned 32-bit sums that wrap; kUnreached (0xFFFFFFFF) means unreached.
//
// All state lives in the RoutingGraph, so one search per map at a time (the route worker).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "routing/routing_graph.h"
#include "mapdata/map_types.h"

namespace nivalo {

// One way of joining a route point to the graph.
struct RouteCandidate {
  uint32_t road = 0;       // road the point lies on (0 none)
  uint32_t node = 0;       // file node id reached first along that road
  uint32_t distance = 0;   // metres from the point to that node along the road
  uint32_t otherRoad = 0;  // road and node of the section's other end: pick the node variant
  uint32_t otherNode = 0;
  uint32_t third = 0;
  friend bool operator==(const RouteCandidate&, const RouteCandidate&) = default;
};

struct CandidateList {
  std::vector<RouteCandidate> items;
  // Set: one candidate, and every variant of its node is acceptable.
  uint8_t anyVariant = 0;
};

// A route from a point to one border node of the map.
struct EdgeRoute {
  std::vector<GraphEdge> path;
  uint32_t lastRoad = 0;
  uint32_t borderNode = 0;
  uint32_t totalLength = 0;
  uint32_t spare = 0;
  uint32_t cost = kUnreached;
};

// How a search runs: which open list, and the flag that cancels it (polled while settling).
struct SearchControl {
  const std::atomic<bool>* cancel = nullptr;
  bool linearOpenList = false;  // the reference scan instead of the tournament tree
};

// ---- the two searches ----
// noEarlyStop clear: stop at the target's first discovery.
bool RouteBetween(RoutingGraph& g, CandidateList& start, CandidateList& end, bool noEarlyStop,
                  std::vector<GraphEdge>& path, const SearchControl& control = {});
bool RouteToEdge(RoutingGraph& g, CandidateList& start, std::vector<EdgeRoute>& routes,
                 const SearchControl& control = {});

// ---- the steps ----
bool Prepare(RoutingGraph& g, CandidateList& start, CandidateList& end, uint32_t* s, uint32_t* e,
             std::vector<GraphEdge>& path);
bool PrepareStartOnly(RoutingGraph& g, CandidateList& start, uint32_t* s, uint32_t* n);
void InsertTemporaryNodes(RoutingGraph& g, const CandidateList& start, const CandidateList& end,
                          GraphEdge* startEdge, GraphEdge* endEdge);
// False when source is not a node, or when the search was cancelled.
bool Dijkstra(RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
              const SearchControl& control = {});
bool DijkstraLinear(RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                    const std::atomic<bool>* cancel = nullptr);
// Appends the path to target behind the entries already in `path`.
bool BuildPath(const RoutingGraph& g, uint32_t target, std::vector<GraphEdge>& path,
               uint32_t* length, uint32_t* cost);
void RemoveTemporaryNodes(RoutingGraph& g, CandidateList& start, CandidateList& end,
                          std::vector<GraphEdge>& path);
void ClearTemporaryNodes(RoutingGraph& g);
void PostProcessPath(const RoutingGraph& g, std::vector<GraphEdge>& path);

// ---- lookups ----
bool HasEdge(const std::vector<GraphEdge>& edges, uint32_t road, uint32_t target);
bool GetBorderNodePosition(const RoutingGraph& g, uint32_t nodeId, MapPoint* out);
bool FindLastBorderNodeIn(const RoutingGraph& g, const std::vector<GraphEdge>& path,
                          const std::vector<uint32_t>& sortedIds, uint32_t* index);

}  // namespace nivalo
