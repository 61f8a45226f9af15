/*
 * Loads a map's routing tables from its "BRIF" section and turns road parameters into cost
 * factors. MapFile::ReadRoutingInfo parses the header, seeks to each requested table, reads it
 * into local containers and swaps it into the graph once complete; ReadAdjustment does this for
 * the adjacency and the tables behind it. ComputeCostFactors combines the roads with the weights
 * from SetRoutingParams, so it has to run again when either changes. Tables already present are
 * skipped, except the border links, until ClearRoutingInfo empties the search tables.
 */
#include "mapdata/routing_graph.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "app/text_util.h"
#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_reader.h"
#include "platform/device.h"
#include "mapdata/map_errors.h"
#include "mapdata/map_types.h"
#include "mapdata/plane_geometry.h"

namespace nivalo {

// Class bytes above 7 get 50 instead of reading past the table.
uint8_t RoadClassSpeed(uint8_t roadClass) {
  static const uint8_t kSpeeds[8] = {5, 20, 40, 60, 80, 90, 110, 180};
  return roadClass < 8 ? kSpeeds[roadClass] : 50;
}

// The roads lead the order, so restrictions for one pair of roads lie next to each other. This is
// not the field order of the file, which starts with the nodes.
bool TurnRestrictionLess(const TurnRestriction& a, const TurnRestriction& b) {
  return std::tie(a.roadIn, a.roadOut, a.previous, a.via, a.next) <
         std::tie(b.roadIn, b.roadOut, b.previous, b.via, b.next);
}

// Leaves the raw class byte in speed and does not touch factor; ReadRoutingInfo then replaces
// speed through RoadClassSpeed.
void RoutingGraph::ReadRoadParam(RoadParam& out, const uint8_t b[4]) {
  out.speed = b[0];
  out.grade = b[1];
  out.flags = b[2];
  out.barMask = b[3];
}

// Changes the weights but not the factors of roads already loaded: call ComputeCostFactors
// afterwards for those.
void RoutingGraph::SetRoutingParams(uint32_t mode, float gradeBase, float speedBase, int32_t percent,
                                    int32_t vehicle, uint8_t unpaved) {
  SetCostMode(mode);
  gradeWeightBase = gradeBase;
  speedWeightBase = speedBase;
  // The percentage is limited to 0..1 and scales both weights: 50 halves the bases, and 0 makes
  // speed and grade drop out of the factor.
  float f = float(percent) * 0.01f;
  shortFastFraction = f < 0 ? 0.0f : (f > 1 ? 1.0f : f);
  speedWeight = shortFastFraction * speedWeightBase;
  gradeWeight = shortFastFraction * gradeWeightBase;
  // Vehicles 1 to 8 map to bits 0 to 7, so vehicle 3 gives 4; other numbers switch the filter off.
  vehicleBarBit = (vehicle >= 1 && vehicle <= 8) ? uint8_t(1u << (vehicle - 1)) : 0;
  unpavedAllowed = unpaved;
}

// A faster or better graded road gets a smaller factor. With weights 0.0695 and 0.5, speed 60 and
// grade 1 give 1.5 * 5.17 + 1 = 8.755, and 1024 / 8.755 is cut to 116. With non-negative weights
// the denominator is at least 2, so 512 is the largest factor.
void RoutingGraph::ComputeCostFactors() {
  for (RoadParam& r : roadParams) {
    float denom = (float(r.grade) * gradeWeight + 1.0f) * (float(r.speed) * speedWeight + 1.0f) + 1.0f;
    r.factor = uint32_t(1024.0f / denom);
  }
}

void RoutingGraph::ClearRoutingInfo() {
  TracerWrite(0, "Routting info clear");
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<uint32_t>().swap(edgeOffsets_);
  std::vector<GraphEdge>().swap(edges_);
  variants.clear();
  aliases.clear();
  std::vector<RoadParam>().swap(roadParams);
  std::vector<TurnRestriction>().swap(turnRestrictions);
  TracerWrite(0, "Routting info clear done");
}

// Together the checks keep each slice that AdjacencyAt forms within edges. The node numbers inside
// the edges are not checked here; ReadAdjustment does that for file data.
bool RoutingGraph::SetAdjacency(std::vector<uint32_t> offsets, std::vector<GraphEdge> edges) {
  if (offsets.empty() || offsets.front() != 0 || offsets.back() != edges.size()) return false;
  if (!std::is_sorted(offsets.begin(), offsets.end())) return false;
  edgeOffsets_ = std::move(offsets);
  edges_ = std::move(edges);
  return true;
}

// Offsets are running totals: lists of 2, 0 and 1 edges give 0, 2, 2, 3. An empty outer list still
// stores the single offset 0, so HasAdjacency() is true with no nodes.
void RoutingGraph::SetAdjacency(const std::vector<std::vector<GraphEdge>>& lists) {
  std::vector<uint32_t> offsets;
  std::vector<GraphEdge> edges;
  offsets.reserve(lists.size() + 1);
  offsets.push_back(0);
  for (const auto& list : lists) {
    edges.insert(edges.end(), list.begin(), list.end());
    offsets.push_back(uint32_t(edges.size()));
  }
  SetAdjacency(std::move(offsets), std::move(edges));
}

// ---- the "BRIF" section ------------------------------------------------------------------------

namespace {

// Ten little-endian words after the four-byte tag, 44 bytes together. ParseHeader fills the fields
// by position, so their order here must follow the file. Both offsets count from the end of the
// header.
struct BrifHeader {
  uint32_t adjNodesOffset, adjustmentOffset, roadCount, nodeCount, variantCount, aliasCount,
      restrictionCount, extNodeCount, adjNodeCount, word40;
};

BrifHeader ParseHeader(const uint8_t* h) {
  return {ReadLe32(h + 4),  ReadLe32(h + 8),  ReadLe32(h + 12), ReadLe32(h + 16), ReadLe32(h + 20),
          ReadLe32(h + 24), ReadLe32(h + 28), ReadLe32(h + 32), ReadLe32(h + 36), ReadLe32(h + 40)};
}

// Whether `count` records of at least `size` bytes fit between the reader and the end.
bool Fits(const MapStreamReader& r, uint64_t count, uint64_t size) { return count * size <= r.remaining(); }

// Holds the tables while they are read, so a refused section leaves no half-filled ones in the
// graph.
struct AdjustmentTables {
  std::vector<uint32_t> offsets;
  std::vector<GraphEdge> edges;
  std::map<uint32_t, std::set<NodeVariant, NodeVariantLess>> variants;
  std::map<uint32_t, std::vector<uint32_t>> aliases;
  std::vector<TurnRestriction> restrictions;
};

// The four tables follow each other without offsets of their own, so they must be read in this
// order, each to its end.
bool ReadAdjustment(MapStreamReader& r, const BrifHeader& h, AdjustmentTables& t) {
  uint32_t n = h.nodeCount, roads = h.roadCount;
  // Each node takes at least its one-byte edge count, which bounds n before the reserve below.
  if (!Fits(r, n, 1)) return false;
  // The adjacency goes straight into the flat arrays; the edge count is only known at the end.
  t.offsets.reserve(size_t(n) + 1);
  t.offsets.push_back(0);
  for (uint32_t u = 0; u < n; ++u) {
    uint8_t k;
    if (!r.U8(k) || !Fits(r, k, 12)) return false;
    for (uint8_t j = 0; j < k; ++j) {
      GraphEdge e;
      if (!r.U32(e.road) || !r.U32(e.node) || !r.U32(e.length)) return false;
      // Road may equal the road count, because index 0 is the default entry and real roads start
      // at 1.
      if (e.node >= n || e.road > roads) return false;
      t.edges.push_back(e);
    }
    // Also pushed for a node without edges, so that offsets ends up with n + 1 entries.
    t.offsets.push_back(uint32_t(t.edges.size()));
  }
  if (!Fits(r, h.variantCount, 6)) return false;
  for (uint32_t i = 0; i < h.variantCount; ++i) {
    uint32_t id;
    uint16_t k;
    if (!r.U32(id) || !r.U16(k) || !Fits(r, k, 20)) return false;
    auto& set = t.variants[id];
    set.clear();  // a repeated id replaces the earlier set
    for (uint16_t j = 0; j < k; ++j) {
      NodeVariant v;
      if (!r.U32(v.keyA) || !r.U32(v.keyB) || !r.U32(v.third) || !r.U32(v.edgeTarget) ||
          !r.U32(v.graphNode))
        return false;
      if (v.graphNode >= n || v.edgeTarget >= n || v.keyA > roads) return false;
      // Of two records with the same (keyB, keyA), the first stays.
      set.insert(v);
    }
  }
  if (!Fits(r, h.aliasCount, 6)) return false;
  for (uint32_t i = 0; i < h.aliasCount; ++i) {
    uint32_t node;
    uint16_t k;
    if (!r.U32(node) || !r.U16(k) || !Fits(r, k, 4) || node >= n) return false;
    auto& list = t.aliases[node];
    // A repeated node overwrites its earlier list.
    list.resize(k);
    for (uint32_t& id : list)
      if (!r.U32(id)) return false;
  }
  if (!Fits(r, h.restrictionCount, 20)) return false;
  t.restrictions.resize(h.restrictionCount);
  for (TurnRestriction& tr : t.restrictions)
    if (!r.U32(tr.previous) || !r.U32(tr.via) || !r.U32(tr.next) || !r.U32(tr.roadIn) ||
        !r.U32(tr.roadOut))
      return false;
  // The search binary-searches them; a file out of order is put in order once here.
  if (!std::is_sorted(t.restrictions.begin(), t.restrictions.end(), TurnRestrictionLess))
    std::sort(t.restrictions.begin(), t.restrictions.end(), TurnRestrictionLess);
  return true;
}

}  // namespace

// With probe set, only the header is read, and the result tells whether a requested table that is
// not loaded yet has entries. Otherwise true means that something was loaded by this call: asking
// only for tables already present gives false without an error. RO_RESTRICT is just logged; the
// turn restrictions come with RO_ADJUSTMENT.
bool MapFile::ReadRoutingInfo(uint32_t flags, bool probe) {
  MapLock lock(*this);
  TracerPrintf(1, " - Reading %s routing info(free mem:%d Kb)", WideToNarrow(name).c_str(),
               int(platform::GetMemoryStatus().availableVirtual / 1024));
  static const std::pair<uint32_t, const char*> kNames[] = {{RO_ADJUSTMENT, "RO_ADJUSTMENT"},
                                                          {RO_ROADPARAM, "RO_ROADPARAM"},
                                                          {RO_RESTRICT, "RO_RESTRICT"},
                                                          {RO_ADJNODES, "RO_ADJNODES"},
                                                          {RO_EXTNODES, "RO_EXTNODES"}};
  for (const auto& [bit, text] : kNames)
    if (flags & bit) TracerWrite(2, text);

  auto refuse = [&]() {
    ShowMapError(MapError::kBlockRoutePosition, FilePath());
    return false;
  };
  MapStreamReader r(*this, routingOffset);
  uint8_t raw[kBrifHeaderSize];
  if (!r.Bytes(raw, sizeof raw) || std::memcmp(raw, "BRIF", 4) != 0) return refuse();
  BrifHeader h = ParseHeader(raw);
  // Kept in 64 bits so that adding the file's 32-bit offsets cannot wrap around.
  const uint64_t headerEnd = uint64_t(routingOffset) + kBrifHeaderSize;
  bool result = false;

  if ((flags & RO_ROADPARAM) && graph.roadParams.empty()) {
    if (probe) {
      result = h.roadCount != 0;
    } else {
      if (!r.SeekTo(headerEnd) || !Fits(r, h.roadCount, 4)) return refuse();
      std::vector<RoadParam> params;
      params.reserve(size_t(h.roadCount) + 1);
      // The default entry takes index 0, so the file's first record becomes road 1, matching
      // GraphEdge::road.
      params.push_back(RoadParam{});
      for (uint32_t i = 0; i < h.roadCount; ++i) {
        uint8_t b[4];
        if (!r.Bytes(b, 4)) return refuse();
        RoadParam p;
        RoutingGraph::ReadRoadParam(p, b);
        p.speed = RoadClassSpeed(b[0]);
        params.push_back(p);
      }
      graph.roadParams.swap(params);
      // Uses the weights in force now; the speeds must already be converted from classes.
      graph.ComputeCostFactors();
      result = true;
    }
  }
  if ((flags & RO_EXTNODES) && graph.borderNodes.empty()) {
    if (probe) {
      result |= h.extNodeCount != 0;
    } else {
      // Border nodes start right behind the road parameters, four bytes per road: 100 roads put
      // them 400 bytes after the header.
      if (!r.SeekTo(headerEnd + 4ull * h.roadCount) || !Fits(r, h.extNodeCount, 12)) return refuse();
      std::map<uint32_t, MapPoint> nodes;
      RectI bounds;
      for (uint32_t i = 0; i < h.extNodeCount; ++i) {
        uint32_t id;
        int32_t x, y;
        if (!r.U32(id) || !r.I32(x) || !r.I32(y)) return refuse();
        // A repeated id keeps its last position, while the bounds cover all positions read.
        nodes[id] = {x, y};
        if (i == 0) bounds = {x, y, x, y};
        else RectExtend(bounds, {x, y});
      }
      graph.borderNodes.swap(nodes);
      if (h.extNodeCount) graph.borderBounds = bounds;
      result = true;
    }
  }
  // Unlike the other tables, this one is read again and replaced on each request.
  if (flags & RO_ADJNODES) {
    if (probe) {
      result |= h.adjNodeCount != 0;
    } else {
      if (!r.SeekTo(headerEnd + h.adjNodesOffset) || !Fits(r, h.adjNodeCount, 6)) return refuse();
      std::map<uint32_t, std::set<AdjNodeLink, AdjNodeLinkLess>> links;
      for (uint32_t i = 0; i < h.adjNodeCount; ++i) {
        uint32_t id;
        uint16_t k;
        if (!r.U32(id) || !r.U16(k) || !Fits(r, k, 12)) return refuse();
        auto& set = links[id];
        set.clear();
        for (uint16_t j = 0; j < k; ++j) {
          AdjNodeLink l;
          if (!r.U32(l.first) || !r.U32(l.otherNode) || !r.U32(l.cost)) return refuse();
          set.insert(l);
        }
      }
      graph.borderLinks.swap(links);
      result = true;
    }
  }
  if ((flags & RO_ADJUSTMENT) && !graph.HasAdjacency()) {
    if (probe) {
      result |= h.nodeCount != 0;
    } else {
      AdjustmentTables t;
      if (!r.SeekTo(headerEnd + h.adjustmentOffset) || !ReadAdjustment(r, h, t)) return refuse();
      graph.SetAdjacency(std::move(t.offsets), std::move(t.edges));
      graph.variants.swap(t.variants);
      graph.aliases.swap(t.aliases);
      graph.turnRestrictions.swap(t.restrictions);
      result = true;
    }
  }
  TracerPrintf(1, " - Done reading route info(free mem:%d Kb)",
               int(platform::GetMemoryStatus().availableVirtual / 1024));
  return result;
}

// Call it before the adjacency is loaded: ReadRoutingInfo passes over a loaded table, and
// hasRoutingGraph would become 0.
bool MapFile::ProbeRoutingGraph() {
  hasRoutingGraph = ReadRoutingInfo(RO_ADJUSTMENT, true) ? 1 : 0;
  return hasRoutingGraph != 0;
}

}  // namespace nivalo
