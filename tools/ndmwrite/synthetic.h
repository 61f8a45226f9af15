// A synthetic street grid: columns x rows road nodes `spacing` units apart, each street one
// two-way road, cut into one polyline per street and square (each ending at the first node of
// the next square, so roads cross square borders), with the matching road graph.
#pragma once
#include "ndmwrite/ndm_writer.h"

namespace nivalo::ndm {

struct GridOptions {
  int32_t originX = 7009148;   // 37.6 E
  int32_t originY = 10383233;  // 55.7 N
  int32_t spacing = 160;       // about 100 m of latitude
  uint32_t squareSize = 36;    // arc-seconds
};

FileSpec SyntheticGrid(int columns, int rows, const GridOptions& options = {});
// `options` with the origin moved to the middle of the square that holds it. The default origin
// lies one unit before a square edge, which the tests rely on; the demo map starts mid-square so
// its first street pieces have their full length.
GridOptions CentredInSquare(GridOptions options);
// The graph node of grid node (c, r) (also its file node id).
inline uint32_t GridNode(int columns, int c, int r) { return uint32_t(r) * uint32_t(columns) + uint32_t(c); }

}  // namespace nivalo::ndm
