// The guide's frame step as the frame tick makes it, for tests that drive a map view.
#pragma once
#include "mapview/map_view.h"
#include "routing/route_guide.h"

namespace nivalo::testing_support {

// A frame that made no position step: the position taken on along the route, then the route
// check.
inline GuideStep CheckRoute(MapView& view, const float* speed = nullptr) {
  GuideFrame frame;
  frame.check = true;
  return view.Guide(frame, speed);
}

}  // namespace nivalo::testing_support
