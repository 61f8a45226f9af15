// Road geometry of a node path: from a path of graph steps {road, node} (as left by the path
// search, node ids being the ids map polylines carry in their links) to the points of the
// roads between the nodes, followed polyline by polyline and square by square.
//
// Squares come from the command's square cache; without one a cache local to the call is used,
// so every square read is freed when the call ends.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"
#include "mapdata/map_object.h"
#include "routing/route_endpoint.h"
#include "mapdata/routing_graph.h"
#include "routing/route_point.h"

namespace nivalo {

class MapFile;


// Appends the route points of `path` to `points` (street names stored in `names`); squareId is the square holding the first node.
bool RouteFromNodeX(MapFile& map, uint32_t squareId, const std::vector<GraphEdge>& path,
                    RoutePointArray& points, StreetNameSet& names, SquareCache* cache);

// The section of road `step.road` from the current node to `step.node`; square and current
// link move on to where it ends.
bool FindRoadSection(MapFile& map, Square*& square, NodeLinkState& current, RoadNode step,
                     ValuePointArray& out, SquareCache& cache);
// 1 found, 0 go on in the square it moved to, -1 not found.
int FindSectionInSquare(MapFile& map, Square*& square, MapPoint& entry, RoadNode step,
                        ValuePointArray& out, SquareCache& cache);
Square* FindSectionForward(MapFile& map, Square* square, const MapPolyline& source, RoadNode step,
                           int64_t start, ValuePointArray& out, SquareCache& cache);
Square* FindSectionBackward(MapFile& map, Square* square, const MapPolyline& source, RoadNode step,
                            int64_t start, ValuePointArray& out, SquareCache& cache);

// Map units in 1e-5 degrees at the map's level, rounded half up: how near two ends must be.
int32_t RoadTolerance(int level);

}  // namespace nivalo
