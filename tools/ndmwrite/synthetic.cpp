#include "ndmwrite/synthetic.h"

namespace ndm {

FileSpec SyntheticGrid(int columns, int rows, const GridOptions& o) {
  FileSpec spec;
  spec.fileId = 7;
  spec.maps.emplace_back();
  MapSpec& m = spec.maps.back();
  m.squareSize = o.squareSize;
  m.level = 26;
  double u = double(1u << 26) / double(m.PerRow());
  auto cellOf = [&](int32_t v) { return int32_t(v / u) - (v < 0 ? 1 : 0); };
  auto point = [&](int c, int r) { return MapPoint{o.originX + c * o.spacing, o.originY + r * o.spacing}; };
  Routing& g = m.routing;
  g.adjacency.resize(size_t(columns) * size_t(rows));
  // Roads 1..rows are the east-west streets, rows+1..rows+columns the north-south ones.
  g.roads.assign(size_t(rows + columns), RoadRecord{4, 1, 0, 0});
  uint32_t length = 100;
  auto street = [&](uint32_t road, int count, auto nodeAt) {
    int i = 0;
    while (i < count) {
      MapPoint first = point(nodeAt(i).first, nodeAt(i).second);
      std::pair<int32_t, int32_t> cell{cellOf(first.x), cellOf(first.y)};
      Polyline line;
      line.type = 0x10;
      line.hasLinks = true;
      line.roadId = road;
      int j = i;
      for (; j < count; ++j) {
        auto [c, r] = nodeAt(j);
        MapPoint p = point(c, r);
        bool inside = cellOf(p.x) == cell.first && cellOf(p.y) == cell.second;
        line.links.push_back({uint16_t(line.points.size()), 0, GridNode(columns, c, r)});
        line.points.push_back(p);
        if (!inside) break;  // the first node of the next square closes this piece
      }
      if (line.points.size() >= 2) m.Square(cell.first, cell.second).polylines.push_back(std::move(line));
      i = j < count ? j : count;
      if (j == count) break;
    }
    for (int k = 0; k + 1 < count; ++k) {
      auto [c0, r0] = nodeAt(k);
      auto [c1, r1] = nodeAt(k + 1);
      uint32_t a = GridNode(columns, c0, r0), b = GridNode(columns, c1, r1);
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

}  // namespace ndm
