// The route of an earlier run as the program keeps it (a route file such as "lastroute.idx"):
// only the points the user chose; start-up recomputes the legs on the maps.
#pragma once
#include <initializer_list>
#include <string>

#include "routing/manual_route.h"

namespace nivalo::testing_support {

inline bool SaveRoute(const std::u16string& path, std::initializer_list<MapPoint> points) {
  ManualRoute route;
  for (MapPoint p : points) {
    RouteNode node;
    node.position = {p.x, p.y, 0};
    route.AppendNode(node, {});
  }
  return route.Save(path);
}

}  // namespace nivalo::testing_support
