// Writer of .ndm map files for test fixtures and the demo map. It writes exactly the layout the
// program's reader reads (mapdata/map_file.h, mapdata/routing_graph.h, and the address section
// as the address index builder reads it) and refuses what the reader relies on without
// checking: packed values outside 0..32767 from the block base, coordinates off the level's
// grid, names longer than 127 code units, links out of point order, duplicate file ids, edges
// whose targets or roads do not exist or that no polyline of their road carries.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mapdata/map_types.h"
#include "mapdata/map_object.h"
#include "mapdata/routing_graph.h"

namespace nivalo::ndm {

struct Poi {
  uint16_t type = 0;
  MapPoint point;  // level-26 units
  std::u16string name;
};

struct Polyline {
  uint16_t type = 0;
  std::vector<MapPoint> points;
  std::vector<int32_t> values;  // empty or one per point
  std::u16string name;
  bool hasLinks = false;        // road id and links are written (flag 0x20)
  uint32_t roadId = 0;
  std::vector<NodeLink> links;  // ascending point index
};

struct Polygon {
  uint16_t type = 0;
  std::vector<MapPoint> points;
  std::u16string name;
  bool hasExtra = false;  // flag 0x40: the i16 extra word
  int16_t extra = 0;
};

struct SquareData {
  std::vector<Poi> pois;
  std::vector<Polyline> polylines;
  std::vector<Polygon> polygons;
};

struct RoadRecord {
  uint8_t roadClass = 3;
  uint8_t grade = 1;
  uint8_t flags = 0;
  uint8_t barMask = 0;
};

struct BorderNode {
  uint32_t id = 0;
  int32_t x = 0, y = 0;
};

struct Routing {
  std::vector<RoadRecord> roads;                   // road index = position + 1
  std::vector<std::vector<GraphEdge>> adjacency;   // out-edges per graph node (<= 255 each)
  std::map<uint32_t, std::vector<NodeVariant>> variants;  // file node id -> variants
  std::map<uint32_t, std::vector<uint32_t>> aliases;      // graph node -> file node ids
  std::vector<TurnRestriction> restrictions;       // written sorted
  std::vector<BorderNode> borderNodes;
  std::vector<std::pair<uint32_t, std::vector<AdjNodeLink>>> borderLinks;
  uint32_t word40 = 0;
  bool checkWalkable = true;  // every edge's nodes are linked on polylines of its road
};

// Address section, as far as the program reads it.
struct AddressPoint {
  uint8_t flags = 0;
  std::u16string name;  // house number text; street points name the street
  int32_t x = 0, y = 0;
};
struct AddressStreet {
  std::u16string name;
  AddressPoint point;  // its name index is the street name's place in the string table
  std::vector<AddressPoint> houses;
};
struct AddressCity {
  std::u16string name;
  std::vector<AddressPoint> cityPoints;  // a point with flags 4 is the city's position
  std::vector<AddressStreet> streets;
};
struct AddressRegion {
  std::u16string name;
  std::vector<AddressCity> cities;  // written in code-unit order of their names
  bool keepCityOrder = false;       // written as listed (a fixture of an unsorted section)
};
struct AddressCountry {
  std::u16string name;
  std::vector<AddressRegion> regions;
};
struct Address {
  std::vector<AddressCountry> countries;
};

struct MapSpec {
  uint8_t mapByte = 0;
  uint8_t level = 26;
  uint32_t squareSize = 3600;
  // By {col, row}: columns 0..perRow-1 (west of 0 degrees: the last columns), rows negative
  // south of the equator.
  std::map<std::pair<int32_t, int32_t>, SquareData> squares;
  std::optional<RectI> squareBounds;  // default: the cells of the squares
  Routing routing;
  std::optional<Address> address;

  SquareData& Square(int32_t col, int32_t row) { return squares[{col, row}]; }
  uint32_t PerRow() const { return kArcSecondsPerCircle / squareSize; }
};

struct FileSpec {
  uint32_t fileId = 1;
  std::u16string charset;  // empty: the sorted set of every name's characters
  std::vector<MapSpec> maps;
};

// Where the writer put things, for tests that damage a file on purpose.
struct Layout {
  struct Map {
    uint32_t indexBlock = 0;
    uint32_t firstRecord = 0;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // {square id, offset}, sorted as read
    uint32_t routing = 0;
    uint32_t address = 0xFFFFFFFFu;
  };
  uint32_t charTable = 0;
  std::vector<Map> maps;
};

// Serialises the file; false with a reason when the FileSpec breaks a rule of the format.
bool Write(const FileSpec& spec, std::vector<uint8_t>& out, std::string* error,
           Layout* layout = nullptr);
bool WriteFile(const FileSpec& spec, const std::string& nativePath, std::string* error,
               Layout* layout = nullptr);
// Checks that file ids are unique across the files of one map folder.
bool CheckUniqueFileIds(const std::vector<const FileSpec*>& files, std::string* error);

// Square id of a cell (the reader's rule: col + row * perRow, wrapping).
uint32_t CellId(int32_t col, int32_t row, uint32_t perRow);

}  // namespace nivalo::ndm
