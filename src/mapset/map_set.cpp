/*
 * Loads the maps of a folder into layers sorted by square size and attaches a requested point to
 * the road graph of one of them. Loading runs in a fixed order: read each file, take the identity,
 * give the maps their file ids, then open or rebuild the address index and the cross-map graph,
 * which both need the finished set. The layers own the maps, while the routing block and the graph
 * hold plain pointers to them. Attaching collects at most one candidate per layer and picks among
 * these, finer layers having precedence.
 */
#include "mapset/map_set.h"

#include <algorithm>
#include <cmath>

#include "app/fast_trig.h"
#include "app/geo_format.h"
#include "app/paths.h"
#include "app/text_util.h"
#include "app/tracer.h"
#include "mapdata/address_builder.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/spherical_geometry.h"

namespace nivalo {

namespace {

// An empty folder stays empty, so the joined path remains relative instead of starting at the root
// of the drive.
std::u16string WithBackslash(std::u16string_view folder) {
  std::u16string s(folder);
  if (!s.empty() && s.back() != u'\\') s += u'\\';
  return s;
}

// Units per metre on the kEarthRadius sphere.
constexpr double kUnitsPerMetre = 1.6767203;

// The central angle from the requested point to the road of the first leg.
double LegDistance(const RouteEndpoint& e) {
  // An endpoint without legs gets a value larger than any real angle, so it loses every comparison
  // against one that has a leg.
  return e.legs.empty() ? 1e30 : double(e.legs.front().distance);
}

}  // namespace

void MapLayer::AddMap(std::unique_ptr<MapFile> map) {
  mapByte = std::max(mapByte, map->mapByte);
  const RectI& b = map->squareBounds;
  if (cellBounds.x0 == -1) {
    cellBounds = b;
  } else {
    RectExtend(cellBounds, {b.x0, b.y0});
    RectExtend(cellBounds, {b.x1, b.y1});
  }
  maps.push_back(std::move(map));
}

// Every map of one square size ends up in the same layer, so a second layer is created only when
// the loop finds no match.
void AddMapToLayers(std::vector<std::unique_ptr<MapLayer>>& layers, std::unique_ptr<MapFile> map) {
  for (auto& layer : layers) {
    if (layer->squareSize != map->squareSize) continue;
    map->SetLayer(layer.get());
    // The bounds are copied here because the map is moved away by AddMap below and the pointer is
    // null afterwards.
    RectF degrees = map->degreeBounds;
    const RectI cells = map->squareBounds;
    layer->degreesPerSquare = float(layer->squareSize) * kDegreesPerArcSecond;
    ExtendRectF(layer->degreeBounds, degrees);
    layer->AddMap(std::move(map));
    RectExtend(layer->cellBounds, {cells.x0, cells.y0});
    RectExtend(layer->cellBounds, {cells.x1, cells.y1});
    return;
  }
  auto layer = std::make_unique<MapLayer>();
  map->SetLayer(layer.get());
  layer->squareSize = map->squareSize;
  layer->degreesPerSquare = float(map->squareSize) * kDegreesPerArcSecond;
  layer->degreeBounds = map->degreeBounds;
  layer->AddMap(std::move(map));
  layers.push_back(std::move(layer));
  // Callers rely on layers.front() being the finest layer. Sorting moves only the owning pointers,
  // so the layer addresses already given to SetLayer stay valid.
  std::stable_sort(layers.begin(), layers.end(),
                   [](const auto& a, const auto& b) { return a->squareSize < b->squareSize; });
}

ProgressCounter MapLoadProgress::Start(uint32_t total, const char16_t* title) const {
  ProgressCounter progress(1);
  progress.percentCallback = percent;
  progress.textCallback = text;
  progress.SetTotal(total);
  progress.SetWideTitle(title);
  progress.Start();
  return progress;
}

MapSet::MapSet() = default;

// The maps go first because they refer to file handles that handles_ owns; openFiles_, which also
// points at them, is emptied before the handles are destroyed.
MapSet::~MapSet() {
  DeleteLayers();
  graph_.Clear();
  openFiles_.clear();
  handles_.clear();
}

void MapSet::DeleteLayers() {
  for (auto& layer : layers_) layer->DeleteMaps();
  layers_.clear();
  // The routing block pointed at a map that the layers owned, so it must not outlive them.
  routingBlock_ = nullptr;
}

bool MapSet::LoadMap(std::u16string_view path, const RectF*, int32_t squareAge,
                     const RoutingParams& routing, uint32_t indexMode, uint32_t* fileId) {
  MapLoadOptions options;
  options.squareAge = squareAge;
  options.routing = routing;
  options.indexMode = indexMode;
  MapFileContents contents;
  // A file that cannot be read returns before the character set, the layers or the handle lists
  // have changed.
  if (!ReadMapFile(path, options, contents)) return false;
  if (fileId) *fileId = contents.fileId;
  MergeCharset(charset_, contents.charset.c_str());
  for (auto& map : contents.maps) AddMap(std::move(map));
  if (contents.handle) {
    // The raw pointer is taken before the move empties contents.handle. It stays valid when
    // handles_ grows, since only the owning pointers are relocated.
    openFiles_.push_back({contents.fileId, contents.handle.get()});
    handles_.push_back(std::move(contents.handle));
  }
  return true;
}

void MapSet::AddMap(std::unique_ptr<MapFile> map) {
  if (map) AddMapToLayers(layers_, std::move(map));
}

bool MapSet::LoadMaps(std::u16string_view folder, RectF* startRect, int32_t squareAge,
                      const RoutingParams& routing, const MapLoadProgress& callbacks) {
  std::vector<std::u16string> names = ListFiles(WithBackslash(folder) + u"*.ndm");
  ProgressCounter progress = callbacks.Start(uint32_t(names.size()), u"Reading map files ");
  for (const std::u16string& name : names) {
    const std::u16string path = WithBackslash(folder) + name;
    // The other maps are still read; the log says which file is missing from the set.
    if (!LoadMap(path, startRect, squareAge, routing, 1, nullptr))
      TracerPrintfW(1, u"%s is no map file: skipped\n", path.c_str());
    progress.SetWideTitle((u"Loading file " + name).c_str());
    progress.StepWide(0);
  }

  layerSizes_.clear();
  for (const auto& layer : layers_) layerSizes_.push_back(layer->squareSize);

  if (!layers_.empty() && !layers_.front()->maps.empty() && startRect) {
    const MapFile& first = *layers_.front()->maps.front();
    RectF r = first.SquareRectToDegrees(first.squareBounds);
    float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // With squares of 0.5 degrees and a centre at (10, 50) the result is {9, 49, 11, 51}, four
    // squares wide and high.
    float d = layers_.front()->degreesPerSquare;
    *startRect = {cx - 2 * d, cy - 2 * d, cx + 2 * d, cy + 2 * d};
  }

  for (auto& layer : layers_)
    for (auto& map : layer->maps) map->ReadRoutingInfo(RO_ROADPARAM | RO_EXTNODES, false);

  // Must come before the sort below: that orders the files by handle address, which can differ
  // between runs, while the cache files are matched against this value.
  identity_ = 0;
  for (const OpenMapFile& f : openFiles_) identity_ = ChecksumStep(identity_, f.fileId);

  std::sort(openFiles_.begin(), openFiles_.end(),
            [](const OpenMapFile& a, const OpenMapFile& b) { return a.handle < b.handle; });
  std::vector<MapFile*> maps;
  for (auto& layer : layers_) {
    for (auto& map : layer->maps) {
      // The binary search depends on the sort by handle just above. Maps read from one file share
      // its handle and so receive the same file id.
      auto it = std::lower_bound(openFiles_.begin(), openFiles_.end(), map->Handle(),
                                 [](const OpenMapFile& f, MapFileHandle* h) { return f.handle < h; });
      if (it != openFiles_.end() && it->handle == map->Handle()) map->SetFileId(it->fileId);
      maps.push_back(map.get());
    }
  }

  // The setting may name any folder: one that gave no map gets neither the index nor the
  // cross-map cache written into it.
  if (maps.empty())
    address_.Open(nullptr);
  else
    LoadOrBuildAddressIndex(address_, WithBackslash(folder), maps, openFiles_, identity_, &progress);

  for (const auto& layer : layers_) graph_.AddLayerSize(layer->squareSize);
  std::u16string graphPath = maps.empty() ? u"" : WithBackslash(folder) + u"globadj.idx";
  graph_.LoadOrBuild(*this, identity_, 0, graphPath, &progress);
  graph_.ReleaseMemoryEdges();

  progress.SetWideTitle(nullptr);
  return true;
}

bool MapSet::IsFinestLayerMap(const MapFile* map) const {
  if (layers_.empty() || !map) return false;
  return layers_.front()->squareSize == map->squareSize;
}

bool MapSet::IsFinestLayerSize(uint32_t squareSize) const {
  return !layers_.empty() && layers_.front()->squareSize == squareSize;
}

void MapSet::SetRoutingParams(uint32_t costMode, float gradeWeightBase, float speedWeightBase,
                              int32_t shortFastPercent, int32_t vehicle, uint8_t unpavedAllowed) {
  // A mode outside 1 to 4 is remembered as 0, while the maps' graphs receive the caller's value
  // unchanged.
  costMode_ = (costMode >= 1 && costMode <= 4) ? costMode : 0;
  for (auto& layer : layers_)
    for (auto& map : layer->maps)
      map->graph.SetRoutingParams(costMode, gradeWeightBase, speedWeightBase, shortFastPercent,
                                  vehicle, unpavedAllowed);
}

void MapSet::SetCostMode(uint32_t mode) {
  for (auto& layer : layers_)
    for (auto& map : layer->maps) map->graph.SetCostMode(mode);
}

void MapSet::SetRoutingBlock(MapFile*& map) {
  // The first map set stays until DeleteLayers clears it or a successful AttachPointToRoads
  // replaces it.
  if (!routingBlock_) routingBlock_ = map;
}

bool MapSet::AttachPointToRoads(MapPoint p, MapPoint heading, float radius,
                                RouteEndpoint& endpoint, SquareCache* cache) {
  if (layers_.empty()) return false;
  int32_t dy = int32_t(radius * kUnitsPerMetre);
  // The lower limit keeps the division below finite near the poles, where the cosine approaches
  // zero.
  float cosLat = std::max(FastCos(float(p.y * kRadiansPerUnit)), 1e-5f);
  float quotient = float(dy) / cosLat;
  // Widens the window in x as the meridians converge: 100 metres give dy = 167, and at 60 degrees
  // latitude dx is about 334. The cap also keeps the float within the range of int32_t before the
  // conversion.
  int32_t dx = quotient >= 33554432.0f ? 0x1FFFFFF : int32_t(quotient);

  std::vector<RouteEndpoint> candidates;
  for (const auto& layer : layers_) {
    SquareGrid window;
    // A layer whose square size does not divide the circle has no valid grid: it cannot take
    // part, but the other layers still can.
    if (!window.SetSquareSize(layer->squareSize) ||
        !window.SetAroundPointRadius(p, kUnitLevel, dx, dy)) {
      TracerPrintf(1, "Layer %u skipped: no square grid\n", unsigned(layer->squareSize));
      continue;
    }
    // Maps of one layer can share the window: the nearest attachment among them is kept
    // rather than the last one made.
    RouteEndpoint best;
    bool attached = false;
    for (const auto& map : layer->maps) {
      if (!map->hasRoutingGraph) continue;
      // Each map starts from a fresh copy of the caller's endpoint, so a failed or rejected
      // attempt leaves nothing behind for the next one.
      RouteEndpoint candidate = endpoint;
      if (!AttachPointToRoadGraph(*map, window, p, heading, candidate, cache)) continue;
      // The first success is taken without comparing, so even an attachment without legs can
      // become the layer's candidate.
      if (!attached || LegDistance(candidate) < LegDistance(best)) best = std::move(candidate);
      attached = true;
    }
    if (attached) candidates.push_back(std::move(best));
  }
  // On failure neither the caller's endpoint nor the routing block has been changed.
  if (candidates.empty()) return false;

  // Points exactly on the edge of the map's bounds count as inside.
  auto inside = [&](const RouteEndpoint& c) {
    if (!c.map) return false;
    const RectI& b = c.map->unitBounds;
    return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
  };
  auto distance = [](const RouteEndpoint& c) { return LegDistance(c) * kEarthRadius; };
  // The first candidate, finest layer first, inside its map and nearer than the radius;
  // otherwise the nearest of those inside their map, starting from the first candidate.
  float limit = std::fabs(radius);
  const RouteEndpoint* chosen = nullptr;
  // With a radius of 50, a finest-layer candidate at 40 wins over a coarser one at 10, because the
  // loop stops at the first that qualifies.
  for (const RouteEndpoint& c : candidates) {
    if (inside(c) && distance(c) < limit) {
      chosen = &c;
      break;
    }
  }
  if (!chosen) {
    // The finest candidate is the fallback even when the point lies outside its map. Another
    // replaces it only when strictly nearer, so a tie keeps the finer layer.
    chosen = &candidates.front();
    for (const RouteEndpoint& c : candidates) {
      if (inside(c) && distance(c) < distance(*chosen)) chosen = &c;
    }
  }
  endpoint = *chosen;
  routingBlock_ = endpoint.map;
  return true;
}

bool RouteEndpoint::AttachPoint(MapSet& set, MapPoint p, MapPoint heading, float radius,
                                SquareCache* cache) {
  Clear();
  // The point has to be set before the call, since the candidates are copied from this endpoint
  // and one of them overwrites it on success.
  point = {p.x, p.y, 0};
  return set.AttachPointToRoads(p, heading, radius, *this, cache);
}

}  // namespace nivalo
