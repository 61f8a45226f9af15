// The cross-map graph: one node per border node of a map that has a counterpart in another
// map, edges inside a map from the map's precomputed border links (cost lifted by the layer's
// base so that coarser layers never undercut finer ones) and cost-0 identity edges between
// border nodes of different maps on the same spot. It is built once for a set of maps and kept
// in "globadj.idx" beside the maps; a search then reads each node's edges from that file when
// it reaches the node, so memory does not grow with the number of edges.
//
// globadj.idx (little-endian): a 48-byte header {"GLOB", 0, identity 1, identity 2, version 17,
// node count N, edges per record M, record size R = 9M + 4, map count, map-tables offset,
// node-table offset, 0}; at 48, N records of R bytes {u32 n, M slots {u32 target, u32 cost,
// u8 layer}} (unused slots {0xFFFFFFFF, 0, 0xFF}); the node table, N entries of 9 bytes {u32
// border node id, u8 layer, u32 graph index of the map}; the map tables, one per map {u32 graph
// index, u32 k, k x {u32 border node id, u32 node index}}, then one u32 offset per table.
//
// The graph's operations take the map set as an argument; the graph keeps pointers to the maps
// the set owns. Searches run on the route worker only.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/map_types.h"

namespace nivalo {

class MapFile;
class MapSet;
class ProgressCounter;

constexpr uint32_t kGlobalGraphVersion = 17;
constexpr uint32_t kGlobalHeaderSize = 48;
constexpr uint32_t kCrossEdgeSize = 9;
constexpr uint32_t kCrossNodeEntrySize = 9;
constexpr uint8_t kNoLayer = 0xFF;
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

struct CrossEdge {
  uint32_t target = kNoNode;
  uint32_t cost = 0;
  uint8_t layer = kNoLayer;
  friend bool operator==(const CrossEdge&, const CrossEdge&) = default;
};
// A node's edges: by layer, then target; the first cost of a (layer, target) pair stays.
struct CrossEdgeLess {
  bool operator()(const CrossEdge& a, const CrossEdge& b) const {
    return a.layer != b.layer ? a.layer < b.layer : a.target < b.target;
  }
};
using CrossEdgeSet = std::set<CrossEdge, CrossEdgeLess>;

struct CrossNode {
  uint32_t borderId = 0;
  MapFile* map = nullptr;
  uint8_t layer = kNoLayer;
  friend bool operator==(const CrossNode&, const CrossNode&) = default;
};

struct GraphLayer {
  uint32_t squareSize = 0;
  uint32_t base = 0;
};

// A route from a search end to one of its map's border nodes: {0, border node id, cost}.
struct BorderEntry {
  uint32_t zero = 0;
  uint32_t borderId = 0;
  uint32_t cost = 0;
};

struct CrossLeg {
  uint32_t cost = 0;
  std::vector<CrossNode> path;  // source side first
};

class GlobalGraph {
 public:
  GlobalGraph() = default;
  ~GlobalGraph();
  GlobalGraph(const GlobalGraph&) = delete;
  GlobalGraph& operator=(const GlobalGraph&) = delete;

  void Clear();
  // Enters a layer's square size, with base 0, unless it is already there.
  void AddLayerSize(uint32_t squareSize);

  // Reuses the file when it belongs to this set of maps, else rebuilds it. When the file
  // cannot be written the graph keeps its edges in memory and still answers searches.
  bool LoadOrBuild(MapSet& set, uint32_t identity1, uint32_t identity2, std::u16string_view path,
                   ProgressCounter* progress);
  // After the load: edges are read from the file from now on. Keeps the in-memory edges when
  // no file is open, so routing across maps still works from a read-only map folder.
  void ReleaseMemoryEdges();

  bool OpenFile(std::u16string_view path);
  void CloseFile();
  bool LoadNodes();

  void PruneBorderNodes(ProgressCounter* progress);
  void AddMapNodes(MapFile& map, uint8_t layer);
  bool AddMapEdges(MapFile& map, uint32_t base, int32_t tolerance);
  bool AddIdentityEdges(MapPoint p, const MapFile& map, int32_t tolerance, CrossEdgeSet& edges);

  void ReadNodeEdges(uint32_t node, CrossEdgeSet& out);
  bool FindEdge(uint32_t node, const CrossEdge& edge, uint32_t* cost);
  bool NodeLayer(uint32_t node, uint8_t* layer) const;
  uint8_t LayerIndexOf(uint32_t squareSize) const;

  bool AttachEndpoints(const std::vector<BorderEntry>& start, const MapFile* startMap,
                       const std::vector<BorderEntry>& end, const MapFile* endMap);
  void DetachEndpoints();
  bool Dijkstra(uint32_t source, uint32_t target, bool noEarlyStop,
                const std::atomic<bool>* cancel = nullptr);
  bool BuildGlobalPath(uint32_t target, std::vector<CrossNode>& path, uint32_t* cost, bool refine);
  bool FindShortcut(uint32_t v, uint32_t w, CrossEdge* first, CrossEdge* second, uint32_t* cost);
  bool CalcRoute(const std::vector<BorderEntry>& start, const MapFile* startMap,
                 const std::vector<BorderEntry>& end, const MapFile* endMap,
                 std::vector<CrossLeg>& legs, const std::atomic<bool>* cancel = nullptr);

  uint32_t NodeCount() const { return uint32_t(nodes_.size()); }
  uint32_t FileMode() const { return fileMode_; }
  uint32_t EdgesPerRecord() const { return edgesPerRecord_; }
  bool WasRebuilt() const { return rebuilt_; }
  const std::vector<CrossNode>& Nodes() const { return nodes_; }
  const std::vector<MapFile*>& Maps() const { return maps_; }
  const std::vector<GraphLayer>& LayerTable() const { return layers_; }
  uint32_t Source() const { return source_; }
  uint32_t Target() const { return target_; }
  uint32_t DistanceOf(uint32_t node) const {
    return node < distances_.size() ? distances_[node].distance : kNoNode;
  }

 private:
  struct Distance {
    uint32_t distance = kNoNode;
    uint8_t layer = kNoLayer;
  };
  struct Predecessor {
    uint32_t previous = kNoNode;
    uint32_t cost = 0;
    uint8_t layer = kNoLayer;
  };

  bool WriteFile(uint32_t identity1, uint32_t identity2, std::u16string_view path);
  bool ReadHeader();
  uint8_t MapLayerIndex(const MapFile* map) const;
  MapFile* MapByGraphIndex(uint32_t index) const;
  uint32_t RealNodeCount() const;
  uint32_t BaseOf(uint8_t layer) const { return layer < layers_.size() ? layers_[layer].base : 0; }

  uint32_t source_ = kNoNode;
  uint32_t target_ = kNoNode;
  uint8_t startAttached_ = 0;
  uint8_t endAttached_ = 0;
  std::set<uint32_t> endSide_;
  uint32_t attachNodeCount_ = 0;
  uint32_t fileMode_ = 0;
  uint8_t header_[kGlobalHeaderSize] = {};
  FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
  uint32_t fileNodeCount_ = 0;
  uint32_t edgesPerRecord_ = 0;
  std::map<uint32_t, CrossEdgeSet> temporaryEdges_;
  std::vector<CrossEdge> open_;
  std::vector<Distance> distances_;
  std::vector<Predecessor> predecessors_;
  std::vector<CrossNode> nodes_;
  std::vector<MapFile*> maps_;  // layer order; a map's position is its graph index
  std::vector<CrossEdgeSet> memoryEdges_;
  std::vector<GraphLayer> layers_;
  bool rebuilt_ = false;
};

}  // namespace nivalo
