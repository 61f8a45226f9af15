// The road graph of one map, read from the map's "BRIF" section, with the road parameters and
// the cost settings. The graph is data: nothing here changes during a search, which keeps its
// own state in a PathQuery (routing/path_search.h).
//
// What a loaded graph guarantees (checked by MapFile::ReadRoutingInfo; a section that breaks any
// of these is refused as a whole, with the wrong-route-position message, and leaves the graph
// unchanged):
//   * NodeCount() is the section's node count N; every GraphEdge has node < N and
//     road <= the section's road-parameter count R (0 = no parameters). Once RO_ROADPARAM is
//     loaded, roadParams.size() == R + 1, so RoadParamAt(edge.road) is never null for an edge
//     of the adjacency; RO_ADJUSTMENT and RO_ROADPARAM are only ever released together
//     (ClearRoutingInfo), and a request for RO_ADJUSTMENT should ask for RO_ROADPARAM too.
//   * every NodeVariant has graphNode < N, edgeTarget < N and keyA <= R; the variant sets are
//     ordered by (keyB, keyA) with no repeated pair.
//   * every alias key (a graph node) is < N; alias lists may be empty.
//   * turnRestrictions are sorted by TurnRestrictionLess (a file that is not sorted is sorted at
//     load), so they can be binary-searched; their node fields are not checked (a restriction
//     naming a node that does not exist simply never matches).
//   * borderNodes / borderLinks hold whatever ids the file gives; ids are not graph indexes.
// Counts are checked against the file size before anything is allocated, and a short read
// refuses the section.
//
// The adjacency is stored flat, as the search reads it: the out-edges of node u are
// edges[offsets[u] .. offsets[u + 1]), in file order, so one node's edges are contiguous and
// the whole graph is two allocations.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "mapdata/map_types.h"

namespace nivalo {

enum RoutingTableFlags : uint32_t {
  RO_ADJUSTMENT = 1,
  RO_ROADPARAM = 2,
  RO_RESTRICT = 4,
  RO_EXTNODES = 8,
  RO_ADJNODES = 16,
};

constexpr uint32_t kBrifHeaderSize = 44;
constexpr uint32_t kUnreached = 0xFFFFFFFFu;

struct GraphEdge {
  uint32_t road = 0;
  uint32_t node = 0;
  uint32_t length = 0;
  friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

struct NodeVariant {
  uint32_t keyA = 0;  // road index
  uint32_t keyB = 0;  // file node id at the other end of that road's section
  uint32_t third = 0;
  uint32_t edgeTarget = 0;  // graph node
  uint32_t graphNode = 0;
  friend bool operator==(const NodeVariant&, const NodeVariant&) = default;
};
struct NodeVariantLess {
  bool operator()(const NodeVariant& a, const NodeVariant& b) const {
    return a.keyB != b.keyB ? a.keyB < b.keyB : a.keyA < b.keyA;
  }
};

struct TurnRestriction {
  uint32_t previous = 0;
  uint32_t via = 0;
  uint32_t next = 0;
  uint32_t roadIn = 0;
  uint32_t roadOut = 0;
  friend bool operator==(const TurnRestriction&, const TurnRestriction&) = default;
};
// Incoming road, outgoing road, previous node, via node, next node; all unsigned.
bool TurnRestrictionLess(const TurnRestriction& a, const TurnRestriction& b);

struct AdjNodeLink {
  uint32_t first = 0;
  uint32_t otherNode = 0;
  uint32_t cost = 0;
  friend bool operator==(const AdjNodeLink&, const AdjNodeLink&) = default;
};
struct AdjNodeLinkLess {
  bool operator()(const AdjNodeLink& a, const AdjNodeLink& b) const {
    return a.otherNode != b.otherNode ? a.otherNode < b.otherNode : a.first < b.first;
  }
};

struct RoadParam {
  uint8_t speed = 0;  // km/h, from the road class
  uint8_t grade = 1;  // 0 = unpaved
  uint8_t flags = 0;  // bit 0 one-way
  uint8_t barMask = 0;
  uint32_t factor = 0;  // 1024 = neutral
  friend bool operator==(const RoadParam&, const RoadParam&) = default;
};

uint8_t RoadClassSpeed(uint8_t roadClass);

// The six routing settings of config.xml, in SetRoutingParams order.
struct RoutingParams {
  uint32_t costMode = 4;
  float gradeWeightBase = 0.5f;
  float speedWeightBase = 0.0695f;
  int32_t shortFastPercent = 100;
  int32_t vehicle = 0;
  uint8_t unpavedAllowed = 0;
};

class RoutingGraph {
 public:
  RoutingGraph() = default;

  static void ReadRoadParam(RoadParam& out, const uint8_t bytes[4]);
  static void SetRoadParamSpeed(RoadParam& r, uint8_t roadClass) { r.speed = RoadClassSpeed(roadClass); }
  static void InitRoadParam(RoadParam& r) { r = RoadParam{}; }

  void SetRoutingParams(uint32_t costMode, float gradeWeightBase, float speedWeightBase,
                        int32_t shortFastPercent, int32_t vehicle, uint8_t unpavedAllowed);
  void SetRoutingParams(const RoutingParams& p) {
    SetRoutingParams(p.costMode, p.gradeWeightBase, p.speedWeightBase, p.shortFastPercent,
                     p.vehicle, p.unpavedAllowed);
  }
  void SetCostMode(uint32_t mode) { costMode = (mode >= 1 && mode <= 4) ? mode : 0; }
  void ComputeCostFactors();
  void ClearRoutingInfo();

  const RoadParam* RoadParamAt(uint32_t i) const { return i < roadParams.size() ? &roadParams[i] : nullptr; }

  // ---- the adjacency ----
  // Graph nodes 0 .. NodeCount() - 1; no adjacency loaded gives 0.
  uint32_t NodeCount() const { return edgeOffsets_.empty() ? 0 : uint32_t(edgeOffsets_.size() - 1); }
  bool HasAdjacency() const { return !edgeOffsets_.empty(); }
  // The out-edges of node i; empty for a node beyond the graph.
  std::span<const GraphEdge> AdjacencyAt(uint32_t i) const {
    if (i >= NodeCount()) return {};
    return {edges_.data() + edgeOffsets_[i], edges_.data() + edgeOffsets_[i + 1]};
  }
  // The flat arrays themselves (offsets has NodeCount() + 1 entries, the last = EdgeCount()).
  const std::vector<uint32_t>& EdgeOffsets() const { return edgeOffsets_; }
  const std::vector<GraphEdge>& Edges() const { return edges_; }
  uint32_t EdgeCount() const { return uint32_t(edges_.size()); }
  // Takes the flat arrays: offsets must start at 0, never decrease and end at edges.size().
  // False (and nothing changed) otherwise.
  bool SetAdjacency(std::vector<uint32_t> offsets, std::vector<GraphEdge> edges);
  // The same from one edge list per node (tools and tests build graphs this way).
  void SetAdjacency(const std::vector<std::vector<GraphEdge>>& lists);

  // Cost settings (config.xml's navigation group). They are read by every search: change them
  // only between searches.
  uint32_t costMode = 4;
  float speedWeightBase = 0.0695f;
  float gradeWeightBase = 0.5f;
  float shortFastFraction = 1.0f;
  float speedWeight = 0.0695f;
  float gradeWeight = 0.5f;
  uint8_t vehicleBarBit = 0;  // 0 = no vehicle filter
  uint8_t unpavedAllowed = 0;

  // Search tables, loaded with RO_ADJUSTMENT / RO_ROADPARAM and freed by ClearRoutingInfo.
  std::map<uint32_t, std::set<NodeVariant, NodeVariantLess>> variants;  // file node id -> graph nodes
  std::map<uint32_t, std::vector<uint32_t>> aliases;  // graph node -> file node ids
  std::vector<RoadParam> roadParams;                  // entry 0 the default
  std::vector<TurnRestriction> turnRestrictions;

  // Border tables: they outlive ClearRoutingInfo so the cross-map graph keeps working.
  std::map<uint32_t, MapPoint> borderNodes;
  RectI borderBounds;
  std::map<uint32_t, std::set<AdjNodeLink, AdjNodeLinkLess>> borderLinks;
  std::map<uint32_t, uint32_t> crossMapIndex;  // border node id -> cross-map graph node

 private:
  std::vector<uint32_t> edgeOffsets_;
  std::vector<GraphEdge> edges_;
};

}  // namespace nivalo
