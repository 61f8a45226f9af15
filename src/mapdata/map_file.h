// One map: an index block of a .ndm file with its square raster, square index, loaded squares
// (the view cache) and road graph. All maps of one file share one MapFileHandle and serialise
// every seek-and-read on its recursive critical section.
//
// File layout (little-endian, read field by field): a 456-byte header ("NDM\x1a", file id at 4,
// index block count at 444, first index block at 448, character table at 452); 40-byte "BIDX"
// index blocks each followed by their 8-byte square records {id, block offset} sorted by id as
// i32; 28-byte "BLCK" square blocks with polylines, POIs and polygons of packed points; per map
// a "BRIF" routing section (mapdata/routing_graph.h) and optionally a "BADR" address section.
//
// Every count and offset read from the file is checked against the file size before it sizes
// an allocation or positions a read; a short read is a failure, never uninitialised data.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/square_raster.h"
#include "mapdata/map_object.h"
#include "mapdata/nearest_road.h"
#include "platform/sync.h"
#include "mapdata/routing_graph.h"

namespace nivalo {

constexpr uint32_t kNdmHeaderSize = 456;
constexpr uint32_t kIndexBlockSize = 40;
constexpr uint32_t kSquareRecordSize = 8;
constexpr uint32_t kBlockHeadSize = 28;
constexpr uint32_t kRecordHeadSize = 6;
constexpr uint32_t kNoAddressSection = 0xFFFFFFFFu;

// Record kinds and flags of a square block's object records.
enum MapRecordKind : uint8_t { kRecordPoi = 1, kRecordPolyline = 2, kRecordPolygon = 3 };
constexpr uint8_t kRecordKindMask = 0x07;
constexpr uint8_t kRecordHasLinks = 0x20;
constexpr uint8_t kRecordHasValues = 0x40;  // per-point values, or a polygon's extra word

// ReadBlock masks.
constexpr uint8_t kMaskPolylines = 1;
constexpr uint8_t kMaskAll = 7;

struct SquareIndexEntry {
  uint32_t squareId = 0;
  uint32_t blockOffset = 0;
  friend bool operator==(const SquareIndexEntry&, const SquareIndexEntry&) = default;
};

// The open stream of one map file, shared by its maps and by the address index.
class MapFileHandle {
 public:
  MapFileHandle() = default;
  ~MapFileHandle() { Close(); }
  MapFileHandle(const MapFileHandle&) = delete;
  MapFileHandle& operator=(const MapFileHandle&) = delete;

  bool Open(std::u16string_view path);
  void Close();
  bool IsOpen() const { return stream != nullptr; }

  FILE* stream = nullptr;
  std::u16string path;  // as opened: the messages about the file's damage name it
  std::unique_ptr<platform::CriticalSection> lock;
  uint64_t size = 0;
};

// Holds a map's lock for a scope.
class MapLock {
 public:
  explicit MapLock(MapFile& map);
  ~MapLock();
  MapLock(const MapLock&) = delete;
  MapLock& operator=(const MapLock&) = delete;

 private:
  MapFile& map_;
};

// One slot of a hit-test result.
struct MapObjectInfo {
  void Init();
  void Reset();
  bool IsEmpty() const { return object == nullptr; }
  void Set(const char16_t* newName, const char16_t* second, const uint32_t* newId);
  void Free() { Reset(); }

  std::optional<std::u16string> name;
  std::optional<std::u16string> secondText;
  uint32_t id = 0xFFFFFFFFu;
  uint8_t flag = 0;
  uint8_t nameChanged = 0;
  int32_t type = -1;  // the link's extra word in the node slot
  const void* object = nullptr;  // what the slot's place says (ObjectHitList)
  MapFile* map = nullptr;  // the node slot's map
  float distance = -1.0f;
  ValuePoint point;
  // Types this slot accepts. The road id of a node slot is kept apart in roadId, so a slot's
  // range is never overwritten by a find.
  uint16_t typeLow = 0;
  uint16_t typeHigh = 0xFFFF;
  uint32_t roadId = 0;
};

// Replaces an owned text by a copy; null clears it.
void SetWideText(std::optional<std::u16string>& text, const char16_t* value);

// The record a tap fills: one slot per kind at a fixed place. Each map's search fills the five
// map-object slots; the map view adds the nearest track route, waypoint and peer, sorts
// `order` and points `best` at the slot it chose. The slots' objects are MapObjects in the
// map-object slots, the track route's Route, and GeoPoints in the waypoint and peer slots.
struct ObjectHitList {
  enum SlotIndex : size_t {
    kPolylineSlot,
    kPoiSlot,
    kPolygonExtraSlot,
    kPolygonSlot,
    kNodeSlot,
    kTrackRouteSlot,
    kWaypointSlot,
    kSpareSlot,  // nobody fills it
    kPeerSlot,
    kSlotCount
  };
  // The kind of what a slot holds, by its place.
  static constexpr uint8_t kSlotKinds[kSlotCount] = {1, 2, 3, 3, 4, 5, 6, 7, 8};
  static constexpr uint8_t kKindTrackRoute = 5, kKindWaypoint = 6, kKindPeer = 8;

  ObjectHitList();
  // `order` and `best` point into the record itself.
  ObjectHitList(const ObjectHitList&) = delete;
  ObjectHitList& operator=(const ObjectHitList&) = delete;

  MapObjectInfo& Slot(size_t index);
  const MapObjectInfo& Slot(size_t index) const;
  // The place of one of this record's slots; kSlotCount for any other pointer.
  size_t IndexOf(const MapObjectInfo* slot) const;
  // 0 for a pointer that is not one of this record's slots.
  uint8_t KindOf(const MapObjectInfo* slot) const;
  // `order` back to the fixed places.
  void ResetOrder();

  MapObjectInfo polyline;
  MapObjectInfo poi;
  MapObjectInfo polygonExtra;
  MapObjectInfo polygon;
  MapObjectInfo node;
  MapObjectInfo trackRoute;
  MapObjectInfo waypoint;
  MapObjectInfo spare;
  MapObjectInfo peer;
  std::array<MapObjectInfo*, kSlotCount> order{};
  MapObjectInfo* best = nullptr;
};
enum HitKindBits : uint32_t {
  kHitPolylines = 1,
  kHitPois = 2,
  kHitPolygonsExtra = 4,
  kHitPolygons = 8,
  kHitNodes = 16,
};

// State of the map view's nearest-road search.
struct NearestRoadQuery {
  void Init();
  void Clear();
  void Free();

  int32_t bestDistance[2] = {0x7FFFFFFF, 0x7FFFFFFF};
  int32_t bestIndex[2] = {-1, -1};
  int32_t counters[2] = {0, 0};
  uint16_t typeLow = 0;
  uint16_t typeHigh = 0xFFFF;
  std::u16string streetName;
  RoadCandidateList found;
};

// Where GetAdjSquare / FindContinuation found the road's continuation.
struct AdjacentLink {
  int32_t pointIndex = -1;
  MapPolyline* polyline = nullptr;  // in: the caller's current polyline (excluded)
  uint32_t squareId = 0;
  uint32_t roadId = 0;
};

class MapLayer;

class MapFile {
 public:
  explicit MapFile(MapFileHandle* handle);
  MapFile();  // InitNoHandle
  virtual ~MapFile();
  MapFile(const MapFile&) = delete;
  MapFile& operator=(const MapFile&) = delete;

  // ---- the shared stream (slots 0-5) and the square operations (slots 6-8) ----
  virtual void Lock();
  virtual void Unlock();
  virtual bool Seek(uint64_t offset);
  virtual size_t Read(void* buffer, size_t n);
  virtual int64_t Tell();
  virtual MapPoint ReadPoint();
  virtual void LoadSquares(const std::vector<SquareIndexEntry>& list);
  virtual bool IsCached() const { return false; }
  virtual bool FindSquare(uint32_t squareId, SquareIndexEntry* out);
  // Size of the stream, for the checks of counts and offsets.
  virtual uint64_t StreamSize() const;

  // ---- accessors ----
  void SetGraphIndex(int32_t i) { graphIndex = i; }
  int32_t GetGraphIndex() const { return graphIndex; }
  void SetIndexMode(uint32_t mode) { indexMode = mode; }
  void SetFileId(uint32_t id) { fileId = id; }
  void SetLayer(MapLayer* l) { layer = l; }
  void SetGraphFlag(uint8_t f) { graphFlag = f; }
  uint8_t GetGraphFlag() const { return graphFlag; }
  void CopyIndexHeader(const uint8_t block[kIndexBlockSize]);
  void SetName(std::u16string_view path);
  void SetDegreeBounds(const RectF& r) { degreeBounds = r; }
  bool SetSquareSize(uint32_t size);
  bool GetAddressSection(uint32_t* offset) const;
  bool GetAddressSectionEnd(uint32_t* offset) const;
  MapFileHandle* Handle() const { return handle_; }
  // The path its file was opened with, which the messages about its damage name.
  std::u16string_view FilePath() const { return handle_ ? std::u16string_view(handle_->path) : u""; }

  // ---- conversions ----
  RectF SquareRectToDegrees(const RectI& cells) const;
  RectI SquareRectToUnits(const RectI& cells) const;
  RectI SquareBounds(uint32_t squareId) const;

  // ---- index and blocks ----
  bool SearchIndexInFile(uint32_t first, uint32_t last, uint32_t squareId, SquareIndexEntry* out);
  Square* LoadSquareById(uint32_t squareId, uint8_t mask);
  Square* ReadBlock(const SquareIndexEntry* entry, uint8_t mask);

  // ---- the view cache ----
  void UnloadSquares();
  // Reads a square of the view: flagged in view, its centre set, added to the loaded and the
  // new squares. Null when it cannot be read.
  Square* LoadSquareInView(const SquareIndexEntry& entry);
  Square* FindLoadedSquare(uint32_t squareId) const;
  void UpdateSquaresForView(const PointF outline[4]);
  bool ViewCoverage(const PointF outline[4], float viewArea, float threshold, float* share,
                    bool* flag);
  static void DiffSquareLists(std::vector<SquareIndexEntry>& wanted,
                              std::vector<SquareIndexEntry>& previous,
                              std::vector<SquareIndexEntry>& toLoad);

  // ---- searches ----
  void FindObjectsAt(MapPoint p, ObjectHitList* result, uint32_t kinds);
  bool FindNearestRoad(MapPoint p, MapPoint radius, DistanceScale scale, int32_t limit,
                       NearestRoadQuery& query, RoadCandidateList& list);
  bool FindNodePoint(uint32_t squareId, uint32_t nodeId, ValuePoint* out);
  Square* FindContinuation(Square* square, MapPoint p, uint32_t roadId, SquareCache& cache,
                           MapPolyline** polyline, MapPoint* border, int32_t* direction);

  // ---- routing section (defined with the road graph) ----
  bool ReadRoutingInfo(uint32_t flags, bool probe);
  bool ProbeRoutingGraph();
  // Border links: a caller that gets true from BeginReadAdjNodes holds the lock until
  // ReadNextAdjNode has returned the last record or failed; ReadAllAdjNodes does it in one call.
  bool BeginReadAdjNodes();
  bool ReadNextAdjNode(uint32_t* nodeId, std::vector<AdjNodeLink>* links);
  void AbortReadAdjNodes();
  bool ReadAllAdjNodes(std::vector<std::pair<uint32_t, std::vector<AdjNodeLink>>>* out);
  uint32_t GetBrifWord40();

  // ---- fields ----
  RectI unitBounds;
  RectF degreeBounds;
  RectI squareBounds;
  SquareGrid grid;
  uint32_t unitsPerCircle = kUnitsPerCircle;
  uint8_t fileLevel = kUnitLevel;
  uint8_t unitLevel = kUnitLevel;
  uint32_t squareAge = 6;
  uint32_t fileId = 0xFFFFFFFFu;
  float degreesPerSquare = 0;
  uint32_t squareSize = 0;
  uint32_t squaresPerRow = 0;
  uint8_t mapByte = 0;
  uint32_t routingOffset = 0;
  uint8_t indexBlock[kIndexBlockSize] = {};
  int32_t graphIndex = -1;
  int32_t borderTolerance = 4;
  std::u16string name;
  MapLayer* layer = nullptr;
  uint8_t hasRoutingGraph = 0;
  uint8_t graphFlag = 0;
  RoutingGraph graph;
  std::vector<SquareIndexEntry> index;
  uint32_t firstRecordOffset = 0;
  uint32_t recordCount = 0;
  uint32_t indexMode = 0;
  std::vector<SquareIndexEntry> currentList;  // {id, position in loadedSquares}
  std::vector<SquareIndexEntry> previousList;
  std::vector<SquareIndexEntry> toLoadList;
  std::vector<Square*> loadedSquares;  // owned
  std::vector<Square*> newSquares;
  uint32_t inViewCount = 0;
  uint32_t adjNodesRemaining = 0;

 private:
  Square* AdjacentSquareSearch(Square* square, MapPoint p, uint32_t roadId, SquareCache* cache,
                               const MapPoint* ignore, bool continuation, AdjacentLink* link);
  friend Square* GetAdjSquare(MapFile* map, Square* square, MapPoint p, uint32_t roadId,
                              SquareCache* cache, const MapPoint* ignore, AdjacentLink* link);

  MapFileHandle* handle_ = nullptr;
  uint64_t adjNodesPosition_ = 0;
};

// The neighbouring square holding the continuation of a road that leaves `square` at P.
Square* GetAdjSquare(MapFile* map, Square* square, MapPoint p, uint32_t roadId,
                     SquareCache* cache, const MapPoint* ignore, AdjacentLink* link);

bool LessByMapId(const MapFile* a, const MapFile* b);

// Packed point: one byte below 0x80, else two bytes big-endian with the top bit cleared.
MapPoint ReadPackedPointFromFile(FILE* f);

// ---- reading a whole file (the file-level steps of the map set's LoadMap) ----

struct MapLoadOptions {
  int32_t squareAge = 6;
  RoutingParams routing;
  uint32_t indexMode = 1;
};

struct MapFileContents {
  std::unique_ptr<MapFileHandle> handle;  // null when no map holds the file and it was closed
  uint32_t fileId = 0;
  std::u16string charset;  // the character table's text
  std::vector<std::unique_ptr<MapFile>> maps;
};

// Reads the header, character table and index blocks of a map file. False (and nothing shown)
// when the file cannot be opened or is not a map file. A damaged index block shows
// "Error in .ndm - wrong index block position"; maps made before it stay. A map whose square is
// wider than 720 degrees is dropped without a message. Only a file whose first index block is
// unreadable comes back without a handle (not recorded).
bool ReadMapFile(std::u16string_view path, const MapLoadOptions& options, MapFileContents& out);

}  // namespace nivalo
