// The set of every map of the map folder: the open map files, the maps grouped into layers by
// square size (finest first), the merged character set, the set's identity value, the address
// index and the cross-map graph with their cache files, and attaching a point to the roads of
// the best map.
//
// Loading runs once at start-up before any other user exists; afterwards the tables are only
// read (the maps' streams are used under their own locks).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_counter.h"
#include "mapdata/address_index.h"
#include "mapdata/map_file.h"
#include "mapset/global_graph.h"
#include "routing/route_endpoint.h"
#include "mapdata/routing_graph.h"

namespace nivalo {

// All maps of one square size.
class MapLayer {
 public:
  MapLayer() = default;
  ~MapLayer() { DeleteMaps(); }
  MapLayer(const MapLayer&) = delete;
  MapLayer& operator=(const MapLayer&) = delete;

  void AddMap(std::unique_ptr<MapFile> map);
  void DeleteMaps() { maps.clear(); }

  uint32_t squareSize = 0;
  float degreesPerSquare = 0;
  RectI cellBounds{-1, -1, -1, -1};  // x0 == -1: unset
  RectF degreeBounds;
  uint8_t mapByte = 0;
  std::vector<std::unique_ptr<MapFile>> maps;  // load order
};

// Puts a map into the layer of its square size, creating the layer when there is none, and
// keeps the layers sorted by square size. Shared by the map set and the cached-map list.
void AddMapToLayers(std::vector<std::unique_ptr<MapLayer>>& layers, std::unique_ptr<MapFile> map);

struct MapLoadProgress {
  ProgressCounter::PercentCallback percent;
  ProgressCounter::TextCallback text;

  // A started counter over `total` steps reporting to these callbacks.
  ProgressCounter Start(uint32_t total, const char16_t* title) const;
};

class MapSet {
 public:
  MapSet();
  virtual ~MapSet();
  MapSet(const MapSet&) = delete;
  MapSet& operator=(const MapSet&) = delete;

  // Loads every "*.ndm" of the folder, then keeps or rebuilds "address.idx" and "globadj.idx"
  // beside them. Always true: files that fail are skipped. `startRect` receives four squares
  // around the centre of the finest layer's first map (untouched when there is no map).
  virtual bool LoadMaps(std::u16string_view folder, RectF* startRect, int32_t squareAge,
                        const RoutingParams& routing, const MapLoadProgress& progress = {});
  // The file-level steps for one file; each accepted map goes to AddMap.
  virtual bool LoadMap(std::u16string_view path, const RectF* startRect, int32_t squareAge,
                       const RoutingParams& routing, uint32_t indexMode, uint32_t* fileId);
  void AddMap(std::unique_ptr<MapFile> map);
  void DeleteLayers();

  bool IsFinestLayerMap(const MapFile* map) const;
  bool IsFinestLayerSize(uint32_t squareSize) const;
  void SetRoutingParams(uint32_t costMode, float gradeWeightBase, float speedWeightBase,
                        int32_t shortFastPercent, int32_t vehicle, uint8_t unpavedAllowed);
  void SetRoutingParams(const RoutingParams& p) {
    SetRoutingParams(p.costMode, p.gradeWeightBase, p.speedWeightBase, p.shortFastPercent,
                     p.vehicle, p.unpavedAllowed);
  }
  void SetCostMode(uint32_t mode);
  void SetRoutingBlock(MapFile*& map);
  const std::vector<uint32_t>& RouteMapIds() const { return layerSizes_; }
  uint32_t RouteContextWord() const { return costMode_; }

  // Attaches P to the road graph of the best map within `radius` metres: the first layer's
  // candidate (finest first) inside its map and nearer than the radius, else the nearest one.
  bool AttachPointToRoads(MapPoint p, MapPoint heading, float radius, RouteEndpoint& endpoint,
                          SquareCache* cache);

  // The address index, by name as the search screens call it.
  bool GetSelectedStreet(uint32_t* out) const { return address_.GetSelectedStreet(out); }
  NameList* LoadStreetNames() { return address_.LoadStreetNames(); }
  uint32_t GetStreetCount() const { return address_.GetStreetCount(); }
  NameList* SelectStreetHouses(uint32_t i) { return address_.SelectStreetHouses(i); }
  NameList* LoadHouseNames() { return address_.LoadHouseNames(); }
  const int32_t* GetHousePosition(uint32_t i) { return address_.GetHousePosition(i); }
  bool GetCityPosition(int32_t* x, int32_t* y) const { return address_.GetCityPosition(x, y); }
  const int32_t* GetStreetPosition() const { return address_.GetStreetPosition(); }

  // The identity value of the loaded files: ChecksumStep over their ids in load order.
  uint32_t Identity() const { return identity_; }
  const std::u16string& Charset() const { return charset_; }
  const std::vector<std::unique_ptr<MapLayer>>& Layers() const { return layers_; }
  const std::vector<OpenMapFile>& OpenFiles() const { return openFiles_; }
  MapFile* RoutingBlock() const { return routingBlock_; }
  AddressIndex& Address() { return address_; }
  GlobalGraph& Graph() { return graph_; }

 private:
  std::vector<OpenMapFile> openFiles_;
  std::vector<std::unique_ptr<MapFileHandle>> handles_;  // owns what openFiles_ points at
  MapFile* routingBlock_ = nullptr;
  std::vector<uint32_t> layerSizes_;
  uint32_t costMode_ = 4;
  std::u16string charset_;
  std::vector<std::unique_ptr<MapLayer>> layers_;
  uint32_t identity_ = 0;
  GlobalGraph graph_;
  AddressIndex address_;
};

}  // namespace nivalo
