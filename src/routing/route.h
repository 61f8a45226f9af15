// A route: route points on the sphere with the length and time of every segment, the street
// names, the manoeuvres derived from turn angles and roundabout attributes, the cell index that
// guidance searches, the figures of the tracked position and the state of the route demo.
//
// Record k of the manoeuvres describes the segment that ends at point k. Coordinates are map
// units of the route's level (26 unless made from a polyline of another level).
//
// A route has no lock of its own: route building and node edits run on the route worker, guidance
// and the demo on the frame thread, and the owner serialises them.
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

  // Empties the route for reuse: points, manoeuvres, names, geometries, guidance figures.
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
  ManoeuvreInfo FindNextManoeuvre(uint32_t start, uint32_t* index);
  ManoeuvreInfo FindPreviousManoeuvre(uint32_t start, uint32_t* index) const;
  // Drives the route the other way: toggles `reversed` and reverses points and segments.
  void Reverse();
  void ReversePoints();
  // Nearest route point to a tap (the first of equal distances); false without points.
  bool FindNearestPoint(MapPoint tap, uint32_t* index, MapPoint* position) const;
  void ThinGeometryToPoints(const PointArray& source);

  // ---- guidance -------------------------------------------------------------------------------
  // Directions are {dx, dy} in map units, {0, 0} = none.
  bool StartGuidance(ValuePoint* start, float* speed, float* viewAngle);
  bool UpdateProgress(MapPoint position, MapPoint direction, ValuePoint* matched, float* speed,
                      float* bearing);
  // Guidance begins on this route (just planned, planned again, or its start reached): the
  // position is placed on it where the car is on it, or, while the car is not (away from it, or
  // driving against it), at its start and off the route, with the figures counted from there.
  bool FollowFrom(MapPoint position, MapPoint direction);
  GuidanceState* MatchAndCheckReroute(MapPoint position, MapPoint direction,
                                      const int32_t* speed);
  float Relocate(MapPoint position, MapPoint direction, float* bearing);
  // Whether the position is on the route, by the one test both the on-route and the off-route
  // check use: the nearest segment running along the travel direction (any segment for a car
  // that stands) within the tolerance. A car coming back (`returning`) must be nearer and drive
  // along the segment, so that one at the edge of the tolerance or crossing the route does not
  // go on and off it at every check.
  struct OnRouteMatch {
    bool on = false;
    uint32_t index = 0;   // end point of the segment found; the current index when none
    float distance = 0;   // m
    ValuePoint nearest;   // on that segment
  };
  OnRouteMatch MatchOnRoute(MapPoint position, MapPoint direction, bool returning) const;
  // True when a via point lies on the way from point `from` to the segment ending at `to`.
  virtual bool SkipsViaPoint(uint32_t from, uint32_t to) const;
  // True when the segment ending at point `index` is a straight start, no road (a reroute that
  // finds none lays one from where the car is): back on it, the car is still away.
  virtual bool IsStraightStart(uint32_t index) const;
  float FindNearestOnRoute(MapPoint position, const MapPoint* direction, float radius,
                           ValuePoint* nearest, SegmentRecord* segment) const;
  void PublishGuidance(MapPoint position, const int32_t* speed);
  bool MatchPosition(MapPoint position, float xScale, NearestRoadQuery& query) const;
  bool LocatePosition(MapPoint position, const MapPoint* direction, int32_t* speed,
                      float* bearing);
  int32_t ApproachSpeed(int32_t distance, uint32_t type) const;
  const std::u16string* CurrentStreetName() const;
  // The street the next manoeuvre leads onto (at the finish, the finish's own street); null
  // when the route has no such point or the point has no name.
  const std::u16string* NextStreetName() const;

  // ---- voice phrases --------------------------------------------------------------------------
  void BuildVoicePhrase();
  void SetReroutePhrase();
  // A new route was built for the car off the route: true for the first in this time off the
  // route, whose prompt is due; the later ones change the route silently.
  bool AnnounceNewRoute();

  // ---- cell index ------------------------------------------------------------------------------
  void InitCellIndex(const std::vector<uint32_t>& squareSizes);
  const RouteCellMap* CellIndexFor(uint32_t squareSize) const;
  void PointBendAngles(std::vector<int32_t>& out) const;
  // Whether the segment from point `start` meets the cells of `cells` (columns and rows of the
  // finest size): how the search finds one of the long segments.
  bool LongSegmentMeets(uint32_t start, const RectI& cells) const;

  // ---- demo ------------------------------------------------------------------------------------
  void DemoStep(RouteDemoStep& out, MapPoint direction);
  void DemoStepAlongRoute(RouteDemoStep& out);
  void DemoStepAlongSource(RouteDemoStep& out, MapPoint direction);
  void SetDemoStep(ValuePoint from, ValuePoint to, float distance, int32_t speed);

  // ---- fields ----------------------------------------------------------------------------------
  float distanceToNextPoint = -1.0f;  // m; -1 when not known
  uint32_t totalTime = 0;             // s
  uint32_t totalLength = 0;           // m
  uint32_t remainingLength = 0;       // from the current point on, including its segment
  uint32_t remainingTime = 0;         // segments after the current one
  // Measured from and to the start point of the current segment.
  int32_t distanceToNext = 0;
  int32_t distanceFromPrevious = 0;
  int32_t distanceNextToFollowing = 0;
  int32_t cruiseDemoSpeed = 400;     // km/h
  int32_t manoeuvreDemoSpeed = 300;  // km/h
  uint8_t level = kUnitLevel;
  std::unique_ptr<std::u16string> name;
  std::unique_ptr<MapPolyline> thinnedGeometry;
  std::unique_ptr<MapPolyline> sourceGeometry;
  uint32_t reversed = 0;  // direction in which the source geometry is followed
  uint8_t demoRepeat = 0;
  uint32_t demoIndex = 0;  // into the source geometry
  uint32_t currentIndex = 0;  // end point of the segment the position is on
  uint32_t previousIndex = 0, nextIndex = 0, followingIndex = 0;
  uint32_t previousType = kManoeuvreNone, nextType = kManoeuvreNone,
           followingType = kManoeuvreNone;
  float currentBearing = 0;
  float bearingAfterNext = 0, bearingAfterFollowing = 0;
  float turnAngleNext = 0, turnAngleFollowing = 0;
  uint8_t offRoute = 0;
  // The rerouting prompt, and the one of a new route, were given since the position last was on
  // the route: each is given once in a time off the route.
  uint8_t rerouteAnnounced = 0;
  uint8_t newRouteAnnounced = 0;
  uint8_t arrived = 0;
  float onRouteTolerance = 70.0f;  // m
  ManoeuvreArray manoeuvres{16};
  RoutePointArray points{16};
  std::map<uint32_t, uint32_t> nodeLinks;  // created, cleared and freed here; filled by others
  RectI bounds;
  uint32_t progressMode = 0;  // 0 follows the source geometry, 1 the route points
  double demoX = 0, demoY = 0, demoValue = 0;
  double demoStepX = 0, demoStepY = 0, demoStepValue = 0;
  uint32_t demoStepsLeft = 0;
  float thinningTolerance = 12.0f;  // m
  uint32_t stage = 0;  // announcement: 1 far, 2 approach, 3 immediate, 0 announced
  GuidanceState guidance;
  uint32_t started = 0;
  StreetNameSet streetNames;
  RouteCellIndex cellIndex;
  // The start points of the segments that cross too many cells of the finest size to enter
  // them (one far point would cost its whole way round the world): searched besides the cells.
  std::vector<uint32_t> longSegments;

 protected:
  // All figures for a position on the segment s -> s + 1: current index, bearing, previous,
  // next and following manoeuvre, remaining length and time; the announcement starts again.
  void MoveToSegment(uint32_t s);

 private:
  // Next and following manoeuvre from point 0, as at the start of guidance and of the demo.
  void FindManoeuvresFromStart();
  // The following manoeuvre becomes the next one (reached by the position or the demo).
  void AdvanceToFollowingManoeuvre();
  void ResetGuidanceFigures();
  void WritePiecePoints(const ValuePointArray& piece, uint32_t at, const std::u16string* name,
                        int32_t roadId, uint8_t roundabout, uint8_t speed, uint8_t roadClass,
                        RoutePointArray& target);
};

}  // namespace nivalo
