/*
 * Builds an in-memory map of a rectangular street grid: polylines sorted into squares, plus a road
 * graph whose node numbers match the links on those polylines. One lambda serves both street
 * directions, with nodeAt turning a step along the street into column and row. It walks the nodes
 * once to cut and store the pieces, then again to add the edges.
 */
#include "ndmwrite/synthetic.h"

#include <cmath>
#include "mapdata/map_types.h"

namespace nivalo::ndm {

GridOptions CentredInSquare(GridOptions o) {
  double u = double(1u << 26) / double(kArcSecondsPerCircle / o.squareSize);
  auto centre = [&](int32_t v) { return int32_t((std::floor(v / u) + 0.5) * u); };
  o.originX = centre(o.originX);
  o.originY = centre(o.originY);
  return o;
}

FileSpec SyntheticGrid(int columns, int rows, const GridOptions& o) {
  FileSpec spec;
  spec.fileId = 7;
  spec.maps.emplace_back();
  MapSpec& m = spec.maps.back();
  m.squareSize = o.squareSize;
  m.level = 26;
  double u = double(1u << 26) / double(m.PerRow());
  // The cast truncates towards zero, so negative coordinates need one less: -1 gives 0, then cell
  // -1.
  auto cellOf = [&](int32_t v) { return int32_t(v / u) - (v < 0 ? 1 : 0); };
  auto point = [&](int c, int r) { return MapPoint{o.originX + c * o.spacing, o.originY + r * o.spacing}; };
  Routing& g = m.routing;
  g.adjacency.resize(size_t(columns) * size_t(rows));
  // Roads 1..rows are the east-west streets, rows+1..rows+columns the north-south ones.
  g.roads.assign(size_t(rows + columns), RoadRecord{4, 1, 0, 0});
  uint32_t length = 100;
  // Pieces are cut where the street crosses a square border: the piece ends at the first unit
  // of the next square and the next piece starts there (the border point is not a node).
  auto street = [&](uint32_t road, int count, auto nodeAt) {
    Polyline line;
    std::pair<int32_t, int32_t> cell;
    auto begin = [&](MapPoint p) {
      line = Polyline{};
      line.type = 0x10;
      line.hasLinks = true;
      line.roadId = road;
      line.points.push_back(p);
      cell = {cellOf(p.x), cellOf(p.y)};
    };
    auto flush = [&]() {
      // A street with a single node never gets a second point, so it leaves no polyline.
      if (line.points.size() >= 2) m.Square(cell.first, cell.second).polylines.push_back(std::move(line));
    };
    for (int i = 0; i < count; ++i) {
      auto [c, r] = nodeAt(i);
      MapPoint p = point(c, r);
      if (i == 0) {
        begin(p);
        line.links.push_back({0, 0, GridNode(columns, c, r)});
        continue;
      }
      std::pair<int32_t, int32_t> next{cellOf(p.x), cellOf(p.y)};
      if (next != cell) {
        // Counting upwards needs a positive spacing. With the default origin, x 7009148 lies in
        // column 3759 and the next node in 3760, so v stops at 7009149 and the first piece is one
        // unit long.
        MapPoint prev = line.points.back(), border = prev;
        bool alongX = p.x != prev.x;
        int32_t v = alongX ? prev.x : prev.y;
        int32_t target = alongX ? next.first : next.second;
        while (cellOf(v) != target) ++v;
        (alongX ? border.x : border.y) = v;
        line.points.push_back(border);
        flush();
        begin(border);
      }
      // Taken before the push, the size is the index this node's point will get: 1 straight after
      // a cut, as the border point holds 0.
      line.links.push_back({uint16_t(line.points.size()), 0, GridNode(columns, c, r)});
      line.points.push_back(p);
    }
    flush();
    for (int k = 0; k + 1 < count; ++k) {
      auto [c0, r0] = nodeAt(k);
      auto [c1, r1] = nodeAt(k + 1);
      uint32_t a = GridNode(columns, c0, r0), b = GridNode(columns, c1, r1);
      // Both directions are stored, since adjacency holds out-edges only.
      g.adjacency[a].push_back({road, b, length});
      g.adjacency[b].push_back({road, a, length});
    }
  };
  for (int r = 0; r < rows; ++r)
    street(uint32_t(1 + r), columns, [&](int i) { return std::pair<int, int>{i, r}; });
  for (int c = 0; c < columns; ++c)
    street(uint32_t(1 + rows + c), rows, [&](int i) { return std::pair<int, int>{c, i}; });
  return spec;
}

}  // namespace nivalo::ndm
