// Joining a route point to the road graph of one map: the nearest road is found, the point is
// projected onto it and the road is followed both ways to the first polyline point linked to a
// routing node. The result, a RouteEndpoint, has one leg per usable direction. Two endpoints
// then make a route inside the map (along one road section directly, or by the path search),
// and one endpoint makes routes to the map's border nodes.
//
// Ownership. A leg points at the polyline it ends on. Squares read for the attachment belong to
// the caller's square cache when one is given; otherwise the endpoint keeps the squares its legs
// point into (keepAlive), so a leg's polyline stays valid as long as the endpoint or a copy.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"
#include "mapdata/square_raster.h"
#include "mapdata/map_object.h"
#include "routing/path_search.h"
#include "mapdata/routing_graph.h"

namespace nivalo {

class MapFile;
class MapSet;

// Where a road reaches a routing node: the link record that road following reads and writes.
struct NodeLinkState {
  uint32_t linkWord = 0;  // point index | extra word << 16
  uint32_t nodeId = 0;
  uint32_t squareId = 0;
  float distance = -1.0f;  // angle from the requested point to the road; -1 when not measured
  MapPolyline* polyline = nullptr;
  ValuePoint point;
  uint32_t roadId = 0;

  uint32_t PointIndex() const { return linkWord & 0xFFFFu; }
  void SetLink(const NodeLink& link) {
    linkWord = uint32_t(link.pointIndex) | (uint32_t(link.extra) << 16);
    nodeId = link.nodeId;
  }
};

// One direction from the projected point to a node.
struct EndpointLeg : NodeLinkState {
  EndpointLeg() = default;
  EndpointLeg(const EndpointLeg& o) : NodeLinkState(o), spare(o.spare) { points.AppendAll(o.points); }
  EndpointLeg& operator=(const EndpointLeg& o) {
    if (this != &o) {
      NodeLinkState::operator=(o);
      spare = o.spare;
      points.Free();
      points.AppendAll(o.points);
    }
    return *this;
  }
  EndpointLeg(EndpointLeg&&) noexcept = default;
  EndpointLeg& operator=(EndpointLeg&&) noexcept = default;

  bool HasNode() const { return polyline != nullptr; }
  uint32_t Node() const { return HasNode() ? nodeId : 0; }
  uint32_t Road() const { return HasNode() ? roadId : 0; }

  uint32_t spare = 0;
  ValuePointArray points{16};  // projected point to node (node to point for an end, role 1)
};

// A node bounding the road section around the projection.
struct SectionEnd {
  uint32_t road = 0;
  uint32_t node = 0;
  uint32_t zero = 0;
  friend bool operator==(const SectionEnd&, const SectionEnd&) = default;
};

struct RoadNode {
  uint32_t road = 0;
  uint32_t node = 0;
};

// A polyline point with its value (0 without values).
inline ValuePoint PolylinePoint(const MapPolyline& line, uint32_t i) {
  return {line.points[i].x, line.points[i].y, i < line.values.size() ? uint32_t(line.values[i]) : 0u};
}
// Points first, first + 1, ..., last; nothing when first > last or out of range.
inline void AppendUp(ValuePointArray& out, const MapPolyline& line, int64_t first, int64_t last) {
  if (first < 0 || last >= int64_t(line.points.count())) return;
  for (int64_t i = first; i <= last; ++i) out.Append(PolylinePoint(line, uint32_t(i)));
}
// Points first, first - 1, ..., last; nothing when first < last or out of range.
inline void AppendDown(ValuePointArray& out, const MapPolyline& line, int64_t first, int64_t last) {
  if (last < 0 || first >= int64_t(line.points.count())) return;
  for (int64_t i = first; i >= last; --i) out.Append(PolylinePoint(line, uint32_t(i)));
}

class RouteEndpoint {
 public:
  RouteEndpoint() = default;
  RouteEndpoint(const RouteEndpoint&) = default;             // deep: legs copy their points
  RouteEndpoint& operator=(const RouteEndpoint&) = default;

  void Release();  // frees legs, section ends and name
  void Clear();    // as Release, default road parameters; role, point and map kept
  bool HasCandidates() const { return !legs.empty(); }
  bool HasNoCandidates() const { return legs.empty(); }
  bool CommonRoad(uint32_t* road) const;
  bool SameSection(const RouteEndpoint& other, int level, uint32_t squareSize) const;
  bool MatchesNode(RoadNode rn) const;
  void KeepLegsAt(uint32_t node);
  void KeepLegsMatching(RoadNode rn);
  // Keeps the legs of the candidate a search left in `list`; clears the endpoint when none.
  void KeepLegsOfCandidates(const CandidateList& list);
  // Clears the endpoint, stores P and attaches it to the roads of the set's best map within
  // `radius` metres. Defined with the map set, which sits above this library.
  bool AttachPoint(MapSet& set, MapPoint p, MapPoint heading, float radius, SquareCache* cache);

  uint32_t role = 0;  // 0 start of a leg, 1 end, other values no direction preference
  std::vector<EndpointLeg> legs;
  uint32_t vertexIndex = 0;
  uint32_t segmentIndex = 0;
  uint32_t onVertex = 0;
  int32_t dx = 0, dy = 0;
  ValuePoint point;      // requested
  ValuePoint projected;  // on the road
  std::vector<SectionEnd> sectionEnds;
  MapFile* map = nullptr;
  RoadParam road;
  uint8_t roundabout = 0;
  std::u16string name;
  std::vector<std::shared_ptr<SquareCache>> keepAlive;
};

// Attaches P to the nearest road of the map within the query's squares. heading (0, 0): none.
bool AttachPointToRoadGraph(MapFile& map, SquareGrid& query, MapPoint p, MapPoint heading,
                            RouteEndpoint& endpoint, SquareCache* cache);

// Follows polyline P's road from its last (direction 1) or first (direction 0) point across
// squares to the first linked point; appends the points passed and fills the node's link.
// On success *holder keeps the square of the node's polyline alive (null when that square is
// `square` itself).
bool RouteToFirstNodX(MapFile& map, Square* square, MapPolyline* p, int direction,
                      ValuePointArray& out, NodeLinkState* link, std::shared_ptr<SquareCache>* holder);

bool BuildCandidateList(const RouteEndpoint& endpoint, int level, CandidateList& out);
// -1 no common road, 0 solved along one section (the start's leg holds the route), 1 search.
int SolveOnSameSection(RouteEndpoint& start, RouteEndpoint& end);
// Both search with `query` (the worker's own, reused) or, when it is null, with one of their own.
bool RouteBetweenEndpoints(MapFile& map, RouteEndpoint& start, RouteEndpoint& end,
                           std::vector<GraphEdge>& path, const SearchControl& control = {},
                           PathQuery* query = nullptr);
bool RoutesToBorder(MapFile& map, RouteEndpoint& endpoint, std::vector<EdgeRoute>& routes,
                    bool dropThrough, const SearchControl& control = {}, PathQuery* query = nullptr);
bool BorderNodeSquares(MapFile& map, uint32_t nodeId, std::vector<uint32_t>& squares);

}  // namespace nivalo
