// Path search on the road graph of one map.
//
// Using it. The graph (mapdata/routing_graph.h) is read-only data; a PathQuery owns everything a
// search writes: the temporary start and end nodes, the open list, the distances and the
// predecessors. Keep one query per worker and reuse it: its arrays grow to the largest graph
// searched and are reset in O(1) between searches (a per-node stamp marks what the current
// search has written), so a query is cheap to run many times, on one map or on several.
//
//   PathQuery query;                                    // one per worker thread
//   std::vector<GraphEdge> path;
//   if (query.RouteBetween(map.graph, start, end, false, path, control)) ...
//   std::vector<EdgeRoute> routes;
//   query.RouteToEdge(map.graph, start, routes, control);
//
// Several queries may search one graph at the same time; the graph's cost settings and tables
// must not change while any of them runs. The free functions RouteBetween and RouteToEdge make
// a query for a single call.
//
// How a route is searched. The route's start and end are points on roads, so a search first
// adds a temporary start node S and end node E (edges to or from the graph nodes that the two
// points reach along their roads), runs a single-source search, rebuilds the path from the
// predecessors, drops S and E again and maps graph nodes back to file node ids. With R real
// nodes, S = R and E = R + 1 (E = R without S); a candidate naming a graph node >= R is refused.
//
// Search order. The open list is a vector; the next node settled is the entry with the smallest
// distance, the earliest entry winning ties; a settled entry is removed by moving the last entry
// into its place; a node reached again is overwritten in place, else appended. The search stops
// at the first *discovery* of the target (not when it is settled) unless told not to. The
// results (paths, costs, which of equal paths) depend on that exact order, so the fast search
// keeps the same vector and finds its minimum with a tournament tree over (distance, slot);
// DijkstraLinear is the plain scan, kept as the reference the tests compare against.
//
// Costs are unsigned 32-bit; a sum that would pass kMaxCost stays at kMaxCost, so a damaged map
// with huge lengths cannot make distances fall. kUnreached (0xFFFFFFFF) means unreached.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "mapdata/routing_graph.h"

namespace nivalo {

constexpr uint32_t kMaxCost = kUnreached - 1;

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

class PathQuery {
 public:
  PathQuery();
  ~PathQuery();
  PathQuery(const PathQuery&) = delete;
  PathQuery& operator=(const PathQuery&) = delete;

  // ---- the two searches ----
  // noEarlyStop clear: stop at the target's first discovery.
  bool RouteBetween(const RoutingGraph& g, CandidateList& start, CandidateList& end,
                    bool noEarlyStop, std::vector<GraphEdge>& path, const SearchControl& control = {});
  bool RouteToEdge(const RoutingGraph& g, CandidateList& start, std::vector<EdgeRoute>& routes,
                   const SearchControl& control = {});

  // ---- the steps ----
  bool Prepare(const RoutingGraph& g, CandidateList& start, CandidateList& end, uint32_t* s,
               uint32_t* e, std::vector<GraphEdge>& path);
  bool PrepareStartOnly(const RoutingGraph& g, CandidateList& start, uint32_t* s, uint32_t* n);
  void InsertTemporaryNodes(const RoutingGraph& g, const CandidateList& start,
                            const CandidateList& end, GraphEdge* startEdge, GraphEdge* endEdge);
  // False when source is not a node, or when the search was cancelled.
  bool Dijkstra(const RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                const SearchControl& control = {});
  bool DijkstraLinear(const RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                      const std::atomic<bool>* cancel = nullptr);
  // Appends the path to target behind the entries already in `path`.
  bool BuildPath(uint32_t target, std::vector<GraphEdge>& path, uint32_t* length, uint32_t* cost) const;
  void RemoveTemporaryNodes(CandidateList& start, CandidateList& end, std::vector<GraphEdge>& path);
  void ClearTemporaryNodes();
  // Forgets the last search (O(1)); its storage stays for the next one.
  void ResetSearch();

  // ---- what the last search left (for callers that read a whole search, and tests) ----
  // Nodes of the last search: real nodes, then S and E when present. 0 after ResetSearch.
  uint32_t SearchedNodeCount() const { return nodeCount_; }
  uint32_t Distance(uint32_t v) const;
  GraphEdge Predecessor(uint32_t v) const;
  const std::vector<GraphEdge>& OpenList() const { return open_; }
  std::vector<uint32_t> Distances() const;       // one per searched node
  std::vector<GraphEdge> Predecessors() const;   // one per searched node
  bool HasTemporaryNodes() const { return startPresent_ || endPresent_; }
  // Puts a node's search record in place, as a search would (replaying a search, tests).
  void SetNodeState(uint32_t nodeCount, uint32_t v, uint32_t distance, const GraphEdge& predecessor);

 private:
  struct NodeState {
    uint32_t stamp;
    uint32_t distance;
    uint32_t slot;  // position in the open list, kNoSlot when not in it
    GraphEdge predecessor;
  };
  class LinearOpenList;
  class TournamentOpenList;
  template <class List, uint32_t Mode>
  bool Run(const RoutingGraph& g, List& open, uint32_t target,
           bool noEarlyStop, const std::atomic<bool>* cancel);
  template <class List>
  bool RunMode(const RoutingGraph& g, List& open, uint32_t source, uint32_t target,
               bool noEarlyStop, const std::atomic<bool>* cancel);
  bool RunSearch(const RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                 const SearchControl& control);
  void BeginSearch(uint32_t nodeCount);
  NodeState& Touch(uint32_t v);
  bool Reached(uint32_t v) const { return v < nodeCount_ && nodes_[v].stamp == stamp_; }
  void PrepareRoadWeights(const RoutingGraph& g);

  // The temporary nodes of the current route.
  uint8_t startPresent_ = 0;
  uint8_t endPresent_ = 0;
  uint32_t startNode_ = 0;
  uint32_t endNode_ = 0;
  uint32_t realNodeCount_ = 0;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<GraphEdge>> startLinks_;  // (node, road)
  std::map<std::pair<uint32_t, uint32_t>, std::vector<GraphEdge>> endLinks_;
  std::map<uint32_t, std::vector<GraphEdge>> extraEdges_;
  std::vector<uint32_t> extraNodes_;  // keys of extraEdges_, sorted, for the search loop

  // The search.
  std::vector<NodeState> nodes_;
  uint32_t stamp_ = 0;
  uint32_t nodeCount_ = 0;
  std::vector<GraphEdge> open_;
  std::vector<uint64_t> roadWeight_;  // per road index: cost weight, bit 32 set when barred
  std::vector<uint64_t> tree_;        // the tournament tree's storage
  uint32_t treeCapacity_ = 0;
};

// One search with a query of its own.
bool RouteBetween(const RoutingGraph& g, CandidateList& start, CandidateList& end, bool noEarlyStop,
                  std::vector<GraphEdge>& path, const SearchControl& control = {});
bool RouteToEdge(const RoutingGraph& g, CandidateList& start, std::vector<EdgeRoute>& routes,
                 const SearchControl& control = {});

// ---- lookups on the graph ----
void PostProcessPath(const RoutingGraph& g, std::vector<GraphEdge>& path);
bool HasEdge(std::span<const GraphEdge> edges, uint32_t road, uint32_t target);
bool GetBorderNodePosition(const RoutingGraph& g, uint32_t nodeId, MapPoint* out);
bool FindLastBorderNodeIn(const RoutingGraph& g, const std::vector<GraphEdge>& path,
                          const std::vector<uint32_t>& sortedIds, uint32_t* index);

}  // namespace nivalo
