// The car as guidance and the route jobs take it: where it is, where the receiver put it, the
// way it drives and the way it faces.
#pragma once
#include <cstdint>

#include "mapdata/map_types.h"

namespace nivalo {

struct CarPosition {
  MapPoint at{0, 0};
  // Where the receiver put it: `at` runs ahead of it along the way driven before.
  MapPoint fix{0, 0};
  MapPoint way{0, 0};     // the way it drives, map units; {0, 0}: none known
  MapPoint facing{0, 0};  // the way it last drove, kept while it stands; {0, 0}: not driven yet
  bool settled = false;   // the way comes from more than the first fixes
  int32_t speed = 0;      // km/h
};

}  // namespace nivalo
