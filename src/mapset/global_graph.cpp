/*
 * Joins the border nodes of separate maps into one graph and finds routes across it. LoadOrBuild
 * takes the graph from its file, or else prunes and numbers the border nodes, links them and
 * writes the file. A node's number is its position in nodes_, and the maps' crossMapIndex, the
 * edge sets and the file's records all use it. Edges come from memory or from the file, as
 * fileMode_ says, and ReadNodeEdges hides the difference. CalcRoute attaches temporary endpoints
 * behind the real nodes, searches, reads the path back from the predecessors and detaches them.
 */
#include "mapset/global_graph.h"

#include <algorithm>
#include <cstring>

#include "app/progress_counter.h"
#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_reader.h"
#include "mapdata/map_units.h"
#include "mapset/map_set.h"
#include "platform/files.h"

namespace nivalo {

namespace {

// Stops at kNoNode - 1, because kNoNode as a distance means a node not yet reached: an overflowing
// cost stays very large and neither wraps round to a cheap one nor reads as unreached.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  uint64_t s = uint64_t(a) + b;
  return s >= kNoNode ? kNoNode - 1 : uint32_t(s);
}

// How far apart on each axis two border points of different maps may lie and still count as one
// place. Levels up to 20 give 64, level 22 gives 16, and level 25 would give 2 but is raised to 3.
int32_t LevelTolerance(uint32_t squareSize) {
  int level = SquareSizeToLevel(squareSize);
  return std::max(int32_t(1) << (26 - std::max(20, level)), int32_t(3));
}

bool Near(MapPoint a, MapPoint b, int64_t t) {
  return std::llabs(int64_t(a.x) - b.x) <= t && std::llabs(int64_t(a.y) - b.y) <= t;
}

// Whether r widened by t on every side meets s.
bool WidenedMeets(const RectI& r, int64_t t, const RectI& s) {
  return !(int64_t(r.x1) + t < s.x0 || int64_t(s.x1) < int64_t(r.x0) - t ||
           int64_t(r.y1) + t < s.y0 || int64_t(s.y1) < int64_t(r.y0) - t);
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Whether the byte ranges [a0, a1) and [b0, b1) share no byte.
bool Disjoint(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) { return a1 <= b0 || b1 <= a0; }

bool ReadExactly(FILE* f, void* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }
bool SeekTo(FILE* f, uint64_t offset) { return fseeko(f, off_t(offset), SEEK_SET) == 0; }

}  // namespace

GlobalGraph::~GlobalGraph() { CloseFile(); }

void GlobalGraph::Clear() {
  maps_.clear();
  memoryEdges_.clear();
  nodes_.clear();
  temporaryEdges_.clear();
  endSide_.clear();
  startAttached_ = endAttached_ = 0;
}

// Keeps the sizes ascending and free of duplicates. Nodes and edges store a layer's position in
// this list, so a size inserted after the graph is built shifts the indices behind it: with 30 and
// 120 present, adding 60 moves 120 from index 1 to 2.
void GlobalGraph::AddLayerSize(uint32_t squareSize) {
  auto it = std::lower_bound(layers_.begin(), layers_.end(), squareSize,
                             [](const GraphLayer& l, uint32_t s) { return l.squareSize < s; });
  if (it != layers_.end() && it->squareSize == squareSize) return;
  layers_.insert(it, {squareSize, 0});
}

uint8_t GlobalGraph::LayerIndexOf(uint32_t squareSize) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].squareSize == squareSize) return uint8_t(i);
  return uint8_t(layers_.size());
}

uint8_t GlobalGraph::MapLayerIndex(const MapFile* map) const {
  if (!map) return kNoLayer;
  uint8_t i = LayerIndexOf(map->squareSize);
  return i < layers_.size() ? i : kNoLayer;
}

MapFile* GlobalGraph::MapByGraphIndex(uint32_t index) const {
  return index < maps_.size() ? maps_[index] : nullptr;
}

uint32_t GlobalGraph::RealNodeCount() const {
  return fileMode_ ? fileNodeCount_ : uint32_t(nodes_.size());
}

bool GlobalGraph::NodeLayer(uint32_t node, uint8_t* layer) const {
  if (node >= nodes_.size()) return false;
  if (layer) *layer = nodes_[node].layer;
  return true;
}

// ---- the file ----------------------------------------------------------------------------------

void GlobalGraph::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  fileSize_ = 0;
}

bool GlobalGraph::OpenFile(std::u16string_view path) {
  if (path.empty()) {
    CloseFile();
    fileMode_ = 0;
    return true;
  }
  // A handle already open is used again whatever the path, so changing to another file needs
  // CloseFile first.
  if (!file_) {
    FILE* f = platform::OpenFile(path, platform::bound::kMap);
    if (!f) return false;
    file_ = f;
  }
  std::memset(header_, 0, sizeof header_);
  if (fseeko(file_, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file_);
  fileSize_ = end < 0 ? 0 : uint64_t(end);
  fileMode_ = 1;
  return SeekTo(file_, 0) && ReadExactly(file_, header_, sizeof header_);
}

// Checks the header against itself, the file size and the map set before anything is read by
// its counts and offsets.
bool GlobalGraph::ReadHeader() {
  if (!file_ || std::memcmp(header_, "GLOB", 4) != 0) return false;
  if (ReadLe32(header_ + 16) != kGlobalGraphVersion) return false;
  uint32_t n = ReadLe32(header_ + 20);
  uint32_t m = ReadLe32(header_ + 24);
  uint32_t r = ReadLe32(header_ + 28);
  uint32_t mapCount = ReadLe32(header_ + 32);
  uint32_t mapTables = ReadLe32(header_ + 36);
  uint32_t nodeTable = ReadLe32(header_ + 40);
  // A record is a 4-byte edge count and m slots. WriteFile stores 4 + 4 + 1 = 9 bytes a slot, so m
  // = 3 gives r = 31. The products are taken in 64 bits so that large counts cannot wrap round and
  // pass the checks.
  if (uint64_t(r) != uint64_t(m) * kCrossEdgeSize + 4) return false;
  if (mapCount != maps_.size()) return false;
  uint64_t recordsEnd = kGlobalHeaderSize + uint64_t(n) * r;
  if (recordsEnd > nodeTable) return false;
  uint64_t nodeTableEnd = uint64_t(nodeTable) + uint64_t(n) * kCrossNodeEntrySize;
  if (nodeTableEnd > fileSize_) return false;
  // Where the map tables end is known once they are read: LoadNodes checks their place.
  if (uint64_t(mapTables) + uint64_t(mapCount) * 8 > fileSize_) return false;
  fileNodeCount_ = n;
  edgesPerRecord_ = m;
  return true;
}

// Needs a header that ReadHeader has accepted. A false return may leave nodes_ and the maps'
// crossMapIndex partly filled; LoadOrBuild empties them before it builds.
bool GlobalGraph::LoadNodes() {
  if (!file_) return false;
  uint32_t mapCount = ReadLe32(header_ + 32);
  uint32_t mapTables = ReadLe32(header_ + 36);
  uint32_t nodeTable = ReadLe32(header_ + 40);
  uint32_t n = fileNodeCount_;
  for (MapFile* map : maps_) map->graph.crossMapIndex.clear();
  if (!SeekTo(file_, mapTables)) return false;
  for (uint32_t t = 0; t < mapCount; ++t) {
    uint8_t head[8];
    if (!ReadExactly(file_, head, sizeof head)) return false;
    uint32_t graphIndex = ReadLe32(head);
    uint32_t k = ReadLe32(head + 4);
    int64_t here = ftello(file_);
    if (here < 0 || uint64_t(here) + uint64_t(k) * 8 > fileSize_) return false;
    MapFile* map = MapByGraphIndex(graphIndex);
    for (uint32_t i = 0; i < k; ++i) {
      uint8_t pair[8];
      if (!ReadExactly(file_, pair, sizeof pair)) return false;
      uint32_t borderId = ReadLe32(pair), node = ReadLe32(pair + 4);
      if (!map) continue;  // a table of a map that is not loaded is read and dropped
      if (node >= n || !map->graph.borderNodes.count(borderId)) return false;
      map->graph.crossMapIndex[borderId] = node;
    }
  }
  // The tables and the offsets behind them overlap neither the header, the records nor the
  // node table.
  int64_t tablesEnd = ftello(file_);
  if (tablesEnd < 0) return false;
  uint64_t sectionEnd = uint64_t(tablesEnd) + uint64_t(mapCount) * 4;
  uint64_t recordsEnd = kGlobalHeaderSize + uint64_t(n) * (uint64_t(edgesPerRecord_) * kCrossEdgeSize + 4);
  if (sectionEnd > fileSize_ || !Disjoint(mapTables, sectionEnd, 0, recordsEnd) ||
      !Disjoint(mapTables, sectionEnd, nodeTable, nodeTable + uint64_t(n) * kCrossNodeEntrySize))
    return false;
  nodes_.clear();
  nodes_.reserve(n);
  if (!SeekTo(file_, nodeTable)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t entry[kCrossNodeEntrySize];
    if (!ReadExactly(file_, entry, sizeof entry)) return false;
    // The map's graph index follows the 4-byte border id and the layer byte. The checks below use
    // the map pointer, so an entry without a known map is refused.
    MapFile* map = MapByGraphIndex(ReadLe32(entry + 5));
    if (!map) return false;
    nodes_.push_back({ReadLe32(entry), map, entry[4]});
  }
  // Every node named by a map table must be that map's node of that border id, and every node
  // must be named by its map's table: a node left out could never be reached from its map.
  for (MapFile* map : maps_) {
    for (const auto& [borderId, node] : map->graph.crossMapIndex) {
      if (nodes_[node].map != map || nodes_[node].borderId != borderId) return false;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const auto& index = nodes_[i].map->graph.crossMapIndex;
    auto it = index.find(nodes_[i].borderId);
    if (it == index.end() || it->second != i) return false;
  }
  return true;
}

// Assembles the file in memory: header, one record for each node, node table, map tables, offsets
// of those tables. Records all have room for m edges, the largest set present, so that
// ReadNodeEdges can compute where one starts: with m = 3, node 5 starts 5 * 31 = 155 bytes after
// the header. Needs memoryEdges_ to match nodes_ entry for entry, with no endpoints attached.
bool GlobalGraph::WriteFile(uint32_t identity1, uint32_t identity2, std::u16string_view path) {
  uint32_t n = uint32_t(nodes_.size());
  uint32_t m = 1;
  for (const CrossEdgeSet& s : memoryEdges_) m = std::max(m, uint32_t(s.size()));
  uint64_t r = uint64_t(m) * kCrossEdgeSize + 4;
  uint64_t nodeTable = kGlobalHeaderSize + uint64_t(n) * r;
  if (nodeTable + uint64_t(n) * kCrossNodeEntrySize > 0xFFFFFFF0u) return false;

  std::vector<uint8_t> out(kGlobalHeaderSize, 0);
  out.reserve(size_t(nodeTable + n * kCrossNodeEntrySize));
  for (uint32_t i = 0; i < n; ++i) {
    const CrossEdgeSet& edges = memoryEdges_[i];
    AppendLe32(out, uint32_t(edges.size()));
    uint32_t used = 0;
    for (const CrossEdge& e : edges) {
      AppendLe32(out, e.target);
      AppendLe32(out, e.cost);
      out.push_back(e.layer);
      ++used;
    }
    for (; used < m; ++used) {
      AppendLe32(out, kNoNode);
      AppendLe32(out, 0);
      out.push_back(kNoLayer);
    }
  }
  for (const CrossNode& node : nodes_) {
    AppendLe32(out, node.borderId);
    out.push_back(node.layer);
    AppendLe32(out, uint32_t(node.map->GetGraphIndex()));
  }
  uint32_t mapTables = uint32_t(out.size());
  std::vector<uint32_t> tableOffsets;
  for (MapFile* map : maps_) {
    tableOffsets.push_back(uint32_t(out.size()));
    AppendLe32(out, uint32_t(map->GetGraphIndex()));
    AppendLe32(out, uint32_t(map->graph.crossMapIndex.size()));
    for (const auto& [borderId, node] : map->graph.crossMapIndex) {
      AppendLe32(out, borderId);
      AppendLe32(out, node);
    }
  }
  for (uint32_t offset : tableOffsets) AppendLe32(out, offset);

  std::memcpy(out.data(), "GLOB", 4);
  PutLe32(out, 8, identity1);
  PutLe32(out, 12, identity2);
  PutLe32(out, 16, kGlobalGraphVersion);
  PutLe32(out, 20, n);
  PutLe32(out, 24, m);
  PutLe32(out, 28, uint32_t(r));
  PutLe32(out, 32, uint32_t(maps_.size()));
  PutLe32(out, 36, mapTables);
  PutLe32(out, 40, uint32_t(nodeTable));
  return platform::WriteFileAtomically(path, out.data(), out.size());
}

// ---- building ----------------------------------------------------------------------------------

bool GlobalGraph::LoadOrBuild(MapSet& set, uint32_t identity1, uint32_t identity2,
                              std::u16string_view path, ProgressCounter* progress) {
  // The layer sizes must be registered through AddLayerSize beforehand, or the layers get no index
  // and no base. Every return below is true, since a graph that cannot be saved still works from
  // memory; rebuilt_ tells whether it was built anew.
  Clear();
  CloseFile();
  fileMode_ = 0;
  rebuilt_ = false;
  for (const auto& layer : set.Layers()) {
    for (const auto& map : layer->maps) {
      map->ProbeRoutingGraph();
      // The graph index is the map's position in maps_. MapByGraphIndex relies on that and the
      // file stores it, so a saved graph fits only a set that lists its maps in the same order.
      map->SetGraphIndex(int32_t(maps_.size()));
      maps_.push_back(map.get());
    }
  }

  bool opened = !path.empty() && OpenFile(path);
  // Tests the handle and not the result of OpenFile: a file too short for a header stays open
  // after the failure and gets the message, while one that cannot be opened leads to a rebuild
  // without it.
  if (file_) {
    // A file of another set of maps is simply replaced; one of this set that does not read
    // is damaged, and says so.
    bool sameMaps = opened && ReadLe32(header_ + 8) == identity1 && ReadLe32(header_ + 12) == identity2;
    if (sameMaps && ReadHeader() && LoadNodes()) return true;
    if (!opened || sameMaps || std::memcmp(header_, "GLOB", 4) != 0) {
      TracerPrintfW(1, u"%s is damaged or does not fit the maps: rebuilding\n",
                    std::u16string(path).c_str());
    }
  }
  // Both are reset before the build: OpenFile would go on using the old handle after the new file
  // is written, and AddMapEdges does nothing in file mode without a file.
  CloseFile();
  fileMode_ = 0;
  nodes_.clear();
  for (MapFile* map : maps_) map->graph.crossMapIndex.clear();

  rebuilt_ = true;
  if (progress) {
    progress->SetTotal(uint32_t(maps_.size()) * 2);
    progress->SetWideTitle(u"Global adjustments ");
    progress->Start();
  }
  PruneBorderNodes(progress);
  // Nodes of all layers are numbered before any edge is made, because AddIdentityEdges looks up
  // its targets in maps that may come later. Pruning runs earlier still, so that border nodes
  // without a counterpart get no number.
  for (const auto& layer : set.Layers()) {
    uint8_t index = LayerIndexOf(layer->squareSize);
    for (const auto& map : layer->maps) {
      AddMapNodes(*map, index);
      if (progress) progress->StepWide(0);
    }
  }
  uint32_t base = 0;
  // Moves each layer's costs up by a base that lies past the bound of the layer before, the bound
  // being the largest GetBrifWord40 of its maps. With bounds 500 and 800 the bases run 0, 501 (500
  // + 0 + 1) and 1302 (800 + 501 + 1).
  for (const auto& layer : set.Layers()) {
    uint32_t bound = 0;
    for (const auto& map : layer->maps) bound = std::max(bound, map->GetBrifWord40());
    int32_t tolerance = LevelTolerance(layer->squareSize);
    for (const auto& map : layer->maps) {
      map->SetGraphFlag(AddMapEdges(*map, base, tolerance) ? 1 : 0);
      if (progress) progress->StepWide(0);
    }
    uint8_t index = LayerIndexOf(layer->squareSize);
    if (index < layers_.size()) layers_[index].base = base;
    base = SaturatingAdd(SaturatingAdd(bound, base), 1);
  }

  if (path.empty()) return true;
  if (!WriteFile(identity1, identity2, path)) {
    TracerWrite(1, "globadj.idx cannot be written: the cross-map graph stays in memory\n");
    return true;
  }
  // The nodes and the maps' tables are still in memory from the build, so only the header is read
  // back. If that fails, memoryEdges_ is complete and serves the search.
  if (!OpenFile(path) || !ReadHeader()) {
    CloseFile();
    fileMode_ = 0;
    return true;
  }
  return true;
}

void GlobalGraph::ReleaseMemoryEdges() {
  if (!file_) {
    fileMode_ = 0;
    return;
  }
  fileMode_ = 1;
  memoryEdges_.clear();
  memoryEdges_.shrink_to_fit();
}

void GlobalGraph::PruneBorderNodes(ProgressCounter*) {
  // Matching is symmetric (the tolerance is the larger of both maps'), so each map can be
  // pruned against the others' unpruned nodes.
  struct Sorted {
    std::vector<MapPoint> points;  // by x
  };
  std::vector<Sorted> byX(maps_.size());
  for (size_t i = 0; i < maps_.size(); ++i) {
    for (const auto& [id, p] : maps_[i]->graph.borderNodes) byX[i].points.push_back(p);
    std::sort(byX[i].points.begin(), byX[i].points.end(),
              [](MapPoint a, MapPoint b) { return a.x < b.x; });
  }
  for (size_t i = 0; i < maps_.size(); ++i) {
    MapFile& m = *maps_[i];
    int64_t tm = LevelTolerance(m.squareSize);
    auto& nodes = m.graph.borderNodes;
    for (auto it = nodes.begin(); it != nodes.end();) {
      bool matched = false;
      for (size_t j = 0; j < maps_.size() && !matched; ++j) {
        if (j == i) continue;
        const MapFile& m2 = *maps_[j];
        int64_t t = std::max(tm, int64_t(LevelTolerance(m2.squareSize)));
        if (!WidenedMeets(m2.graph.borderBounds, t, m.graph.borderBounds)) continue;
        const auto& pts = byX[j].points;
        // Only points whose x lies within t of the node's are visited: for x = 1000 and t = 16 the
        // scan starts at 984 and ends after 1016.
        auto p = std::lower_bound(pts.begin(), pts.end(), int64_t(it->second.x) - t,
                                  [](MapPoint a, int64_t x) { return a.x < x; });
        for (; p != pts.end() && p->x <= int64_t(it->second.x) + t; ++p) {
          if (Near(*p, it->second, t)) {
            matched = true;
            break;
          }
        }
      }
      it = matched ? std::next(it) : nodes.erase(it);
    }
  }
}

// Grows memoryEdges_ in step with nodes_, so that one number finds both a node and its edges.
// Pruned ids get no entry in crossMapIndex, which is how later steps recognise and skip them.
void GlobalGraph::AddMapNodes(MapFile& map, uint8_t layer) {
  map.graph.crossMapIndex.clear();
  for (const auto& [id, point] : map.graph.borderNodes) {
    map.graph.crossMapIndex[id] = uint32_t(nodes_.size());
    nodes_.push_back({id, &map, layer});
    memoryEdges_.emplace_back();
  }
}

// Links p to the nodes of other maps that lie on the same place. The cost is 0 with no layer base
// added, so changing maps is free and BuildGlobalPath can tell that there is no base to take off.
// The edge carries the layer of the map it leads to. Returns whether there was a counterpart.
bool GlobalGraph::AddIdentityEdges(MapPoint p, const MapFile& map, int32_t tolerance,
                                   CrossEdgeSet& edges) {
  bool added = false;
  for (MapFile* m2 : maps_) {
    if (m2 == &map) continue;
    int64_t t = std::max<int64_t>(LevelTolerance(m2->squareSize), tolerance);
    if (!WidenedMeets(m2->graph.borderBounds, t, map.graph.borderBounds)) continue;
    uint8_t layer = MapLayerIndex(m2);
    for (const auto& [id, b] : m2->graph.borderNodes) {
      if (!Near(p, b, t)) continue;
      auto h = m2->graph.crossMapIndex.find(id);
      if (h == m2->graph.crossMapIndex.end()) continue;
      edges.insert({h->second, 0, layer});
      m2->SetGraphFlag(1);
      added = true;
    }
  }
  return added;
}

// Handles the nodes that have an adjacency record first, with links inside the map and identity
// edges, and then the remaining border nodes with identity edges alone. Returns whether any node
// meets another map.
bool GlobalGraph::AddMapEdges(MapFile& map, uint32_t base, int32_t tolerance) {
  if (fileMode_ && !file_) return false;
  std::set<uint32_t> pending;
  for (const auto& [id, point] : map.graph.borderNodes) pending.insert(id);
  uint8_t layer = MapLayerIndex(&map);
  bool anyIdentity = false;

  auto handle = [&](uint32_t nodeId, const std::vector<AdjNodeLink>& links) {
    auto g = map.graph.crossMapIndex.find(nodeId);
    if (g == map.graph.crossMapIndex.end() || g->second >= nodes_.size()) return;
    CrossEdgeSet edges;
    for (const AdjNodeLink& link : links) {
      // A link whose other end was pruned is left out. The rest carry the layer's base: a cost of
      // 40 with base 501 is stored as 541.
      auto h = map.graph.crossMapIndex.find(link.otherNode);
      if (h == map.graph.crossMapIndex.end()) continue;
      edges.insert({h->second, SaturatingAdd(link.cost, base), layer});
    }
    if (!AddIdentityEdges(map.graph.borderNodes.at(nodeId), map, tolerance, edges)) {
      return;  // a border node without a counterpart carries no edges
    }
    anyIdentity = true;
    memoryEdges_[g->second].insert(edges.begin(), edges.end());
  };

  if (map.BeginReadAdjNodes()) {
    uint32_t id = 0;
    std::vector<AdjNodeLink> links;
    while (map.ReadNextAdjNode(&id, &links)) {
      pending.erase(id);
      handle(id, links);
    }
  }
  for (uint32_t id : pending) handle(id, {});
  return anyIdentity;
}

// ---- searching -------------------------------------------------------------------------------

void GlobalGraph::ReadNodeEdges(uint32_t node, CrossEdgeSet& out) {
  // In memory mode the node's set already holds what AttachEndpoints added; in file mode those
  // edges are kept apart and merged in at the end. A failed read is not reported: the set then
  // holds the edges read up to there.
  out.clear();
  if (!fileMode_) {
    if (node < memoryEdges_.size()) out = memoryEdges_[node];
    return;
  }
  auto temporary = temporaryEdges_.find(node);
  if (node < fileNodeCount_ && file_) {
    uint64_t r = uint64_t(edgesPerRecord_) * kCrossEdgeSize + 4;
    uint8_t count[4];
    if (SeekTo(file_, kGlobalHeaderSize + uint64_t(node) * r) && ReadExactly(file_, count, 4)) {
      // Limits the count to the slots a record has, so that a wrong one cannot run on into the
      // next node's record.
      uint32_t n = std::min(ReadLe32(count), edgesPerRecord_);
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t slot[kCrossEdgeSize];
        if (!ReadExactly(file_, slot, sizeof slot)) break;
        CrossEdge e{ReadLe32(slot), ReadLe32(slot + 4), slot[8]};
        if (e.target < fileNodeCount_) out.insert(e);
      }
    }
  }
  if (temporary != temporaryEdges_.end()) out.insert(temporary->second.begin(), temporary->second.end());
}

bool GlobalGraph::FindEdge(uint32_t node, const CrossEdge& edge, uint32_t* cost) {
  CrossEdgeSet edges;
  ReadNodeEdges(node, edges);
  auto it = edges.find(edge);
  if (it == edges.end()) return false;
  if (cost) *cost = it->cost;
  return true;
}

// Adds up to two nodes for one search: a source with edges to the start entries' nodes, and a
// target with edges from the end entries' nodes. With 1000 real nodes they get the numbers 1000
// and 1001. An empty end leaves target_ at kNoNode, for a search over the whole graph. On false
// nothing stays attached.
bool GlobalGraph::AttachEndpoints(const std::vector<BorderEntry>& start, const MapFile* startMap,
                                  const std::vector<BorderEntry>& end, const MapFile* endMap) {
  DetachEndpoints();
  attachNodeCount_ = RealNodeCount();
  uint8_t startLayer = MapLayerIndex(startMap);
  if (startLayer == kNoLayer) return false;
  // Temporary edges carry the layer's base like the map edges, so that the path cost, which
  // takes each edge's base off again, is the sum of the legs' own costs.
  CrossEdgeSet edges;
  for (const BorderEntry& e : start) {
    auto h = startMap->graph.crossMapIndex.find(e.borderId);
    if (h == startMap->graph.crossMapIndex.end() || h->second >= attachNodeCount_) continue;
    edges.insert({h->second, SaturatingAdd(e.cost, BaseOf(startLayer)), startLayer});
  }
  if (edges.empty()) return false;
  source_ = attachNodeCount_;
  target_ = kNoNode;
  // In memory mode the set must land at index source_, which holds because DetachEndpoints has cut
  // memoryEdges_ back to the real nodes.
  if (fileMode_) temporaryEdges_[source_] = edges;
  else memoryEdges_.push_back(edges);
  startAttached_ = 1;
  if (end.empty()) return true;

  uint8_t endLayer = MapLayerIndex(endMap);
  if (endLayer == kNoLayer) {
    DetachEndpoints();
    return false;
  }
  target_ = source_ + 1;
  for (const BorderEntry& e : end) {
    auto h = endMap->graph.crossMapIndex.find(e.borderId);
    if (h == endMap->graph.crossMapIndex.end() || h->second >= attachNodeCount_) continue;
    CrossEdge edge{target_, SaturatingAdd(e.cost, BaseOf(endLayer)), endLayer};
    if (fileMode_) temporaryEdges_[h->second].insert(edge);
    else memoryEdges_[h->second].insert(edge);
    endSide_.insert(h->second);
    endAttached_ = 1;
  }
  if (fileMode_) temporaryEdges_[target_];
  else memoryEdges_.emplace_back();
  if (!endAttached_) {
    DetachEndpoints();
    return false;
  }
  return true;
}

// In memory mode the edges to the target sit in the sets of real nodes and are removed while
// target_ still has its old value. Left behind, they would lead into a later search's target,
// which gets the same number. In file mode dropping temporaryEdges_ is enough.
void GlobalGraph::DetachEndpoints() {
  if (!fileMode_) {
    for (uint32_t h : endSide_) {
      if (h >= memoryEdges_.size()) continue;
      CrossEdgeSet& s = memoryEdges_[h];
      for (auto it = s.begin(); it != s.end();) it = it->target == target_ ? s.erase(it) : std::next(it);
    }
    if (memoryEdges_.size() > nodes_.size()) memoryEdges_.resize(nodes_.size());
  }
  temporaryEdges_.clear();
  endSide_.clear();
  startAttached_ = endAttached_ = 0;
}

// Chooses the next node by layer first and by distance second, so a node can still be improved
// after it has left the open list, and is then put back. True means that the search ran, not that
// the target was reached, which BuildGlobalPath finds out from the predecessors. False means a
// cancel or a source out of range.
bool GlobalGraph::Dijkstra(uint32_t source, uint32_t target, bool noEarlyStop,
                           const std::atomic<bool>* cancel) {
  uint32_t total = attachNodeCount_ + startAttached_ + endAttached_;
  if (source >= total) return false;
  TracerWrite(1, "Auto global route - Initialize_Single_Source\n");
  distances_.assign(total, {});
  predecessors_.assign(total, {});
  for (uint32_t v = 0; v < total; ++v) {
    uint8_t layer = v < attachNodeCount_ && v < nodes_.size() ? MapLayerIndex(nodes_[v].map) : kNoLayer;
    distances_[v] = {kNoNode, layer};
    predecessors_[v] = {kNoNode, 0, layer};
  }
  // Each node's position in open_, or kNoNode when it is not there, so that a better edge replaces
  // the node's entry without a scan.
  std::vector<uint32_t> openAt(total, kNoNode);
  open_.assign(1, {source, 0, kNoLayer});
  openAt[source] = 0;
  distances_[source] = {0, kNoLayer};
  TracerWrite(1, "Auto global route - Start\n");

  bool found = false;
  CrossEdgeSet edges;
  while (!open_.empty() && !found) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    // Finer layers are settled before coarser ones whatever the distance; the earliest
    // entry wins a tie.
    size_t best = 0;
    for (size_t i = 1; i < open_.size(); ++i) {
      const Distance& a = distances_[open_[i].target];
      const Distance& b = distances_[open_[best].target];
      if (a.layer < b.layer || (a.layer == b.layer && a.distance < b.distance)) best = i;
    }
    CrossEdge entry = open_[best];
    if (distances_[entry.target].distance == kNoNode) break;
    openAt[entry.target] = kNoNode;
    // The last entry fills the gap, and its recorded position has to follow it.
    if (best + 1 != open_.size()) {
      open_[best] = open_.back();
      openAt[open_[best].target] = uint32_t(best);
    }
    open_.pop_back();

    uint32_t u = entry.target;
    ReadNodeEdges(u, edges);
    for (const CrossEdge& e : edges) {
      uint32_t v = e.target;
      if (v >= total) continue;
      uint32_t d = SaturatingAdd(distances_[u].distance, e.cost);
      // An equal distance changes nothing, so zero-cost identity edges cannot send the search back
      // and forth between two maps.
      if (distances_[v].distance <= d) continue;
      distances_[v].distance = d;
      predecessors_[v] = {u, e.cost, entry.layer};
      if (openAt[v] != kNoNode) {
        open_[openAt[v]] = e;
      } else {
        openAt[v] = uint32_t(open_.size());
        open_.push_back(e);
      }
      if (v == target && !noEarlyStop) {
        found = true;
        break;
      }
    }
  }
  TracerPrintf(1, "Auto global route - find %d\n", int(found));
  return true;
}

// Looks for a finer layer in which v and w, two nodes of one layer, have counterparts that are
// linked directly. With v and w in layer 2, v joined to a and w to b in layer 0, and an edge from
// a to b, it hands back the edges to a and b and the stored cost from a to b. The outputs stay
// untouched on false.
bool GlobalGraph::FindShortcut(uint32_t v, uint32_t w, CrossEdge* first, CrossEdge* second,
                               uint32_t* cost) {
  uint32_t real = attachNodeCount_;
  if (v >= real || w >= real || v >= nodes_.size() || w >= nodes_.size()) return false;
  uint8_t layer = nodes_[v].layer;
  if (nodes_[w].layer != layer) return false;
  CrossEdgeSet ev, ew;
  ReadNodeEdges(w, ew);
  if (ew.empty()) return false;
  ReadNodeEdges(v, ev);
  auto a = ev.begin(), b = ew.begin();
  // Walking the two sets side by side needs them ordered by layer first.
  while (a != ev.end() && b != ew.end() && a->layer < layer && b->layer < layer) {
    if (a->layer < b->layer) {
      ++a;
    } else if (b->layer < a->layer) {
      ++b;
    } else {
      uint32_t k = 0;
      if (a->target < real && b->target < real && FindEdge(a->target, *b, &k)) {
        if (first) *first = *a;
        if (second) *second = *b;
        if (cost) *cost = k;
        return true;
      }
      ++a;
      ++b;
    }
  }
  return false;
}

// Follows the predecessors left by Dijkstra back to the source and then reverses the list. The
// attached endpoints have no entry in nodes_ and stay out of the path. Returns false, with an
// empty path and cost 0, when the target was not reached or is the source itself.
bool GlobalGraph::BuildGlobalPath(uint32_t target, std::vector<CrossNode>& path, uint32_t* cost,
                                  bool refine) {
  path.clear();
  uint32_t sum = 0;
  if (cost) *cost = 0;
  if (target >= predecessors_.size() || predecessors_[target].previous == kNoNode) return false;
  uint32_t real = std::min<uint32_t>(attachNodeCount_, uint32_t(nodes_.size()));
  const Predecessor& last = predecessors_[target];
  sum = last.cost;
  if (last.cost != 0 && last.layer < layers_.size()) sum -= layers_[last.layer].base;
  if (target < real) path.push_back(nodes_[target]);

  uint32_t w = target;
  uint32_t v = last.previous;
  bool ok = false;
  // The step limit ends the walk should the predecessors form a loop; the path is then dropped.
  for (size_t steps = 0; steps <= predecessors_.size() && v < predecessors_.size(); ++steps) {
    const Predecessor& p = predecessors_[v];
    if (p.previous == kNoNode) {  // the source
      if (v < real) path.push_back(nodes_[v]);
      ok = true;
      break;
    }
    uint32_t b = p.cost != 0 ? BaseOf(p.layer) : 0;
    CrossEdge toA, toB;
    uint32_t k = 0;
    if (v < real && refine && FindShortcut(v, w, &toA, &toB, &k)) {
      // The list is still back to front: after the reversal the order is v, the node of toA, the
      // node of toB, w.
      path.push_back(nodes_[toB.target]);
      path.push_back(nodes_[toA.target]);
      b = k != 0 ? BaseOf(toB.layer) : 0;
      sum = sum - b + k;
    } else {
      sum = sum - b + p.cost;
    }
    if (v < real) path.push_back(nodes_[v]);
    w = v;
    v = p.previous;
  }
  if (!ok) {
    path.clear();
    return false;
  }
  std::reverse(path.begin(), path.end());
  if (cost) *cost = sum;
  return true;
}

// With end entries the search runs to the attached target and gives at most one leg. Without them
// a single search covers what can be reached, and each border node of endMap that was reached
// gives a leg. Returns false when there is no leg, be it for a failed attach, a cancel or no
// route.
bool GlobalGraph::CalcRoute(const std::vector<BorderEntry>& start, const MapFile* startMap,
                            const std::vector<BorderEntry>& end, const MapFile* endMap,
                            std::vector<CrossLeg>& legs, const std::atomic<bool>* cancel) {
  legs.clear();
  if (!AttachEndpoints(start, startMap, end, endMap)) return false;
  bool searched = Dijkstra(source_, target_, end.empty(), cancel);
  if (searched) {
    CrossLeg leg;
    if (!end.empty()) {
      if (BuildGlobalPath(target_, leg.path, &leg.cost, true)) legs.push_back(std::move(leg));
    } else if (endMap) {
      for (const auto& [id, node] : endMap->graph.crossMapIndex) {
        if (BuildGlobalPath(node, leg.path, &leg.cost, true)) legs.push_back(leg);
      }
    }
  }
  // Also runs after a cancelled search, so the temporary nodes do not outlast the call.
  DetachEndpoints();
  return !legs.empty();
}

}  // namespace nivalo
