// A route: route points on the sphere with the length and time of every segment, the street
// names, the manoeuvres derived from turn angles and roundabout attributes and the cell index that
// guidance searches. The car's progress along it is a guide's own (RouteGuide).
//
// Record k of the manoeuvres describes the segment that ends at point k. Coordinates are map
// units of the route's level (26 unless made from a polyline of another level).
//
// A route has no lock of its own: route building and node edits run on the route worker, guidance
// and the demo read it on the frame thread, and the owner serialises them.
#pragma once
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"
#include "mapdata/map_object.h"
#include "routing/guidance_state.h"
#include "routing/route_cell_index.h"
#include "routing/route_point.h"

namespace nivalo {

struct NearestRoadQuery;

struct Manoeuvre {
  // Bits 3-7: exits counted on a roundabout entered at this point; bits 0-2 kept as they stand.
  uint8_t flags = 0;
  uint32_t length = 0;  // m, of the segment ending here; 0 for point 0
  uint32_t time = 0;    // s; 0 when the point's speed is unknown
};
using ManoeuvreArray = StepArray<Manoeuvre>;

struct ManoeuvreInfo {
  uint8_t exits = 0;  // bits 3-7
  uint32_t distance = 0;
  uint32_t reserved = 0;
  uint32_t type = kManoeuvreNone;
  float bearing = 0;    // of the segment leaving the manoeuvre point (the last one at the finish)
  float turnAngle = 0;  // forward search only
};

// One position of the route demo.
struct RouteDemoStep {
  enum State : uint32_t { kNone = 0, kFirst = 1, kLast = 2, kMoving = 3 };
  uint32_t state = kNone;
  uint32_t reserved[3] = {};
  uint32_t reservedType = kManoeuvreNone;
  float bearing = 0;
  uint32_t reserved2 = 0;
  ValuePoint position;
  int32_t speed = 0;  // km/h
};

// Turn angle at point j between the segments j-1 -> j and j -> j+1 (degrees, right turns below
// 180, left turns above), for points in the given walking order.
float TurnAngle(MapPoint before, MapPoint at, MapPoint after, int level);
// ManoeuvreType of a turn angle; kManoeuvreStraight walks on.
uint32_t ClassifyTurn(float angle);

class Route {
 public:
  Route();
  virtual ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  // Empties the route for reuse: points, manoeuvres, names, geometries.
  // Name, level, tolerances, indexes and the cell index's sizes stay.
  virtual void Clear();
  // Segment lengths, times and totals from the points, then BuildCellIndex.
  virtual void ComputeManoeuvres();
  virtual void BuildCellIndex();
  // Frees everything the route owns (the destructor does it as well).
  void Destroy();

  void SetName(const char16_t* name);
  // Makes the route from a polyline (a recorded track), which the route takes over.
  void SetGeometry(std::unique_ptr<MapPolyline> source, float thinningTolerance);
  // Null for an empty name; the pointer stays valid until the points are cleared.
  const std::u16string* InternStreetName(std::u16string_view name);
  void PrependRoadPiece(const ValuePointArray& piece, std::u16string_view name, int32_t roadId,
                        uint8_t roundabout, uint8_t speed, uint8_t roadClass,
                        RoutePointArray& target);
  void AppendRoadPiece(const ValuePointArray& piece, std::u16string_view name, int32_t roadId,
                       uint8_t roundabout, uint8_t speed, uint8_t roadClass,
                       RoutePointArray& target);
  // Call only on routes of at least two points.
  ManoeuvreInfo FindNextManoeuvre(uint32_t start, uint32_t* index) const;
  ManoeuvreInfo FindPreviousManoeuvre(uint32_t start, uint32_t* index) const;
  // The segments' lengths and times are computed for the points as they stand (a route of at
  // least two points): what guidance and the demo need.
  bool HasFigures() const { return points.count() >= 2 && manoeuvres.count() >= points.count(); }
  // Drives the route the other way: toggles `reversed` and reverses points and segments.
  void Reverse();
  void ReversePoints();
  // Nearest route point to a tap (the first of equal distances); false without points.
  bool FindNearestPoint(MapPoint tap, uint32_t* index, MapPoint* position) const;
  void ThinGeometryToPoints(const PointArray& source);

  float FindNearestOnRoute(MapPoint position, const MapPoint* direction, float radius,
                           ValuePoint* nearest, SegmentRecord* segment) const;
  // True when a via point lies on the way from point `from` to the segment ending at `to`.
  virtual bool SkipsViaPoint(uint32_t from, uint32_t to) const;
  // True when the segment ending at point `index` lies on a straight start, no road (a reroute
  // that finds none lays one from where the car is): back on it, the car is still away.
  bool InStraightStart(uint32_t index) const {
    return straightStartEnd > 0 && index <= straightStartEnd;
  }

  // ---- cell index ------------------------------------------------------------------------------
  void InitCellIndex(const std::vector<uint32_t>& squareSizes);
  const RouteCellMap* CellIndexFor(uint32_t squareSize) const;
  void PointBendAngles(std::vector<int32_t>& out) const;
  // Whether the segment from point `start` meets the cells of `cells` (columns and rows of the
  // finest size): how the search finds one of the long segments.
  bool LongSegmentMeets(uint32_t start, const RectI& cells) const;

  // ---- fields ----------------------------------------------------------------------------------
  uint32_t totalTime = 0;    // s
  uint32_t totalLength = 0;  // m
  uint8_t level = kUnitLevel;
  std::unique_ptr<std::u16string> name;
  std::unique_ptr<MapPolyline> thinnedGeometry;
  std::unique_ptr<MapPolyline> sourceGeometry;
  uint32_t reversed = 0;  // direction in which the source geometry is followed
  float onRouteTolerance = 70.0f;  // m
  ManoeuvreArray manoeuvres{16};
  RoutePointArray points{16};
  std::map<uint32_t, uint32_t> nodeLinks;  // created, cleared and freed here; filled by others
  RectI bounds;
  uint32_t progressMode = 0;  // 0 follows the source geometry, 1 the route points
  float thinningTolerance = 12.0f;  // m
  // The last point of a first leg that follows no road; 0 when the first leg follows roads.
  uint32_t straightStartEnd = 0;
  // Counts the changes of the points: a progress made on the route holds while it stands.
  uint32_t revision = 0;
  StreetNameSet streetNames;
  RouteCellIndex cellIndex;
  // The start points of the segments that cross too many cells of the finest size to enter
  // them (one far point would cost its whole way round the world): searched besides the cells.
  std::vector<uint32_t> longSegments;

 private:
  // The exits counted into the manoeuvre records of the roundabouts the route enters.
  void MarkRoundaboutExits();
  void WritePiecePoints(const ValuePointArray& piece, uint32_t at, const std::u16string* name,
                        int32_t roadId, uint8_t roundabout, uint8_t speed, uint8_t roadClass,
                        RoutePointArray& target);
};

}  // namespace nivalo
