// PositionFix: a fix as a position source hands it to the map view, the one way the own
// position's fixes enter it (MapView::TakeFix). The receiver's and the demo track's go through
// the filter; the route demo knows its point exactly and the street it drives on, and says when
// its drive began afresh.
#pragma once
#include <cstdint>
#include <string>

#include "mapdata/map_types.h"
#include "plugin_api/plugin_api.h"

namespace nivalo {

struct PositionFix {
  PositionFix() = default;
  // The receiver's or the demo track's fix, `ms` after the last.
  PositionFix(const GpsFix& gps, uint32_t ms) : fix(gps), interval(ms) {}

  GpsFix fix{};
  uint32_t interval = 0;  // ms since the last fix
  // The route demo's: the point itself (map units), taken as it is.
  bool exact = false;
  Vector3i at;
  // The drive began again at the route's start: a fresh filter heading along the fix's course.
  bool drivesAnew = false;
  std::u16string street;
};

}  // namespace nivalo
