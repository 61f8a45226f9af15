// Map objects (POIs, polylines, polygons) in level-26 units, the loaded square that holds them,
// and the square cache of a route calculation.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"

namespace nivalo {

class MapFile;

// A polyline point linked to a routing node.
struct NodeLink {
  uint16_t pointIndex = 0;
  uint16_t extra = 0;
  uint32_t nodeId = 0;
  friend bool operator==(const NodeLink&, const NodeLink&) = default;
};

class MapObject {
 public:
  MapObject() = default;
  virtual ~MapObject() = default;
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;

  // Null when the record had no name.
  const char16_t* Name() const { return name_.get(); }
  void SetName(const char16_t* text, size_t length);
  void ClearName() { name_.reset(); }

  uint8_t level = kUnitLevel;
  int32_t type = -1;
  uint8_t shown = 0;
  PointArray points{16};

 private:
  std::unique_ptr<char16_t[]> name_;
};

class MapPoi : public MapObject {
 public:
  MapPoi() { points.SetCount(1); }
};

class MapPolyline : public MapObject {
 public:
  void BuildRunTable();
  bool EndDistances(MapPoint p, uint32_t* d0, uint32_t* d1, int level) const;
  void ToValuePoints(ValuePointArray& out) const;
  int32_t ManhattanLength() const;
  bool FindLinkIndex(uint32_t nodeId, uint32_t* index) const;
  const NodeLink* NearestLinkedPoint(const GeoReference& p, float* metres) const;
  bool SectionBetweenNodes(uint32_t nodeA, uint32_t nodeB, uint32_t* indexA, uint32_t* indexB) const;
  void Reset();
  // Becomes a full copy of another polyline.
  void Assign(const MapPolyline& other);
  // The point of a link (the first point when the index is out of range) with its value.
  ValuePoint LinkPoint(const NodeLink& link) const;

  uint32_t roadId = 0;
  std::vector<NodeLink> links;
  std::vector<int32_t> values;
  std::map<uint32_t, int8_t> runTable;
  RectI bounds;
  uint8_t classByte = 0;  // written by the map view's classification
};

class MapPolygon : public MapObject {
 public:
  RectI bounds;
  int16_t extra = 0;
};

// Result of Square::FindNodeLink.
struct NodeLinkRecord {
  NodeLink link;
  MapPolyline* polyline = nullptr;
  ValuePoint point;
};

class Square {
 public:
  Square() = default;
  ~Square() { Clear(); }
  Square(const Square&) = delete;
  Square& operator=(const Square&) = delete;

  MapPolyline* FindPolylineByRoadId(uint32_t roadId) const;
  void ClearPolylineFlags();
  bool FindNodePoint(uint32_t nodeId, ValuePoint* out) const;
  bool FindNodeLink(uint32_t roadId, uint32_t nodeId, int32_t startIndex, NodeLinkRecord* out);
  void Clear();
  void InitKey(MapFile* owner, uint32_t squareId);

  uint32_t age = 0;
  int32_t searchCursor = 0;
  uint8_t inView = 0;
  MapFile* owner = nullptr;
  uint8_t typeMask = 0;
  PtrArray<MapPoi> pois{32};
  PtrArray<MapPolyline> polylines{32};
  PtrArray<MapPolygon> polygons{32};
  PtrArray<MapPolygon> polygonsExtra{32};
  std::vector<MapPolyline*> polylinesWithValues;
  MapPoint centre;
  uint8_t temporary = 0;
  uint32_t squareId = 0;
  uint32_t blockOffset = 0;
};

// By owner (address order), then by square id as i32.
bool SquareLess(const Square* a, const Square* b);

// Squares of one route calculation, sorted by SquareLess; owns them.
class SquareCache {
 public:
  explicit SquareCache(uint32_t ageLimit = 4) : ageLimit_(ageLimit) {}
  ~SquareCache() { Clear(); }
  SquareCache(const SquareCache&) = delete;
  SquareCache& operator=(const SquareCache&) = delete;

  Square* Find(uint32_t squareId, MapFile* owner) const;
  bool Insert(Square* sq);
  bool Erase(Square* keep);
  void Age(Square* fresh);
  void Clear();
  size_t count() const { return squares_.size(); }
  const std::vector<Square*>& squares() const { return squares_; }

 private:
  std::vector<Square*> squares_;
  uint32_t ageLimit_;
};

}  // namespace nivalo
