// What guidance reads of a route: the nearest point of the route to a position, by the cell
// index; and the published guidance record.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_units.h"
#include "routing/route.h"
#include "mapdata/square_raster.h"
#include "mapdata/spherical_geometry.h"
#include "routing/route_geometry.h"

namespace nivalo {

// With valid at zero, RouteGuide::Figures returns nothing until PublishGuidance runs again. Fields
// not listed, such as matchedPosition, keep their values; ResetGuidanceFigures saves
// announcedDistance around this call.
void GuidanceState::Reset() {
  announcedDistance = 0;
  timeOfWholeSegments = 0;
  currentIndex = 0;
  manoeuvreIndex = 0;
  timeToManoeuvre = 0;
  timeToDestination = 0;
  speed = 0;
  type = kManoeuvreNone;
  followUpType = kManoeuvreNone;
  valid = 0;
  rerouteRequested = 0;
  ClearPhrase();
}

void GuidanceState::ClearPhrase() {
  // MatchAndCheckReroute can leave an extra slot after putting a prompt in front, so the size is
  // restored too.
  phrase.resize(kPhraseSlots);
  for (std::u16string& s : phrase) s.clear();
}

// Measures runs of points listed in the grid cells around p and keeps the smallest angle, turned
// into metres at the end. With no match, nearest and segment stay as the caller set them, so
// Relocate tests sr.first and not the distance.
float Route::FindNearestOnRoute(MapPoint p, const MapPoint* direction, float radius,
                                ValuePoint* nearest, SegmentRecord* segment) const {
  if (cellIndex.empty()) return 20000000.0f;
  const double scale = std::ldexp(1.0, level);
  // Half the radius in map units; the factor is one over the earth's circumference in metres. At
  // level 26 a radius of 40 gives 33, and at 60 degrees latitude hx widens to about 66.
  const auto hy = int32_t(scale * (double(radius) * 0.5) * 2.4985079e-8);
  auto hx = int32_t(std::ldexp(1.0, level - 1));
  const double c = std::cos(p.y * 2.0 * 3.14159265358979323846 / scale);
  if (c > 0) {
    const double wide = hy / c;
    if (wide < hx) hx = int32_t(wide);
  }
  const auto& [squareSize, cells] = *cellIndex.begin();
  SquareGrid grid;
  if (!grid.SetSquareSize(squareSize) || !grid.SetAroundPointRadius(p, level, hx, hy))
    return float(3.14159265358979323846 * kEarthRadius);
  const MapPoint* dir = direction ? AsDirection(*direction) : nullptr;
  const GeoReference g = GeoReference::FromPoint(p);
  const uint32_t n = points.count();
  const uint32_t perRow = kArcSecondsPerCircle / squareSize;
  float best = 3.14159265f;
  auto examine = [&](uint32_t from, uint32_t to) {
    ValuePoint np;
    SegmentRecord sr;
    const float d = DistanceToRoutePolyline(&points[from], to - from + 1, false, g, dir, &np, &sr);
    if (d < best) {
      best = d;
      if (nearest) {
        nearest->x = np.x;
        nearest->y = np.y;
      }
      // The record counts from points[from]; the offset turns it into route indices.
      if (segment) *segment = {sr.first + int32_t(from), sr.second + int32_t(from), sr.flag};
    }
  };
  for (int32_t r = 0; r < grid.rectCount; ++r) {
    const RectI& rect = grid.rects[r];
    for (int32_t row = rect.y0; row <= rect.y1; ++row) {
      for (int32_t col = rect.x0; col <= rect.x1; ++col) {
        const uint32_t id = uint32_t(col) + uint32_t(row) * perRow;
        auto cell = cells.find(id);
        if (cell == cells.end()) continue;
        for (const std::vector<uint32_t>& list : cell->second) {
          // Runs of consecutive indices are measured together: {4, 5, 6, 9} gives 4 to 6, then 9.
          for (size_t at = 0; at < list.size();) {
            size_t end = at;
            while (end + 1 < list.size() && list[end + 1] == list[end] + 1) ++end;
            const uint32_t first = list[at], last = list[end];
            at = end + 1;
            if (last >= n) continue;
            uint32_t to = last;
            if (last + 1 < n && !RegionListContainsPoint(grid, points[last + 1].Xy(), level))
              to = last + 1;
            // Segment i ends at point i, so the run 4 to 6 starts at point 3 to include the way
            // into it, and reaches 7 if that point lies outside the searched area.
            examine(first > 0 ? first - 1 : first, to);
          }
        }
      }
    }
  }
  // A long segment is looked at as a cell of its way would show it: from the point before it.
  for (uint32_t start : longSegments) {
    bool meets = false;
    for (int32_t r = 0; r < grid.rectCount && !meets; ++r)
      meets = LongSegmentMeets(start, grid.rects[r]);
    if (meets) examine(start > 0 ? start - 1 : start, start + 1);
  }
  return float(double(best) * kEarthRadius);
}

bool Route::SkipsViaPoint(uint32_t, uint32_t) const { return false; }

}  // namespace nivalo
