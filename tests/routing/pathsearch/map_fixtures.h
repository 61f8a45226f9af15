// Map files written with ndmwrite for the routing tests, opened through the map reader.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "mapdata/map_file.h"
#include "ndmwrite/ndm_writer.h"
#include "support/temp_folder.h"
#include "mapdata/map_types.h"
#include "mapdata/square_raster.h"

namespace nivalo {

namespace mapfix {

struct OpenMap {
  testing_support::TempFolder dir;
  MapFileContents contents;
  MapFile& map() { return *contents.maps.at(0); }
};

inline std::unique_ptr<OpenMap> Open(const ndm::FileSpec& spec) {
  auto m = std::make_unique<OpenMap>();
  std::string error;
  EXPECT_TRUE(ndm::WriteFile(spec, m->dir.Path("routing.ndm"), &error)) << error;
  EXPECT_TRUE(ReadMapFile(m->dir.device() + u"routing.ndm", MapLoadOptions{}, m->contents));
  EXPECT_FALSE(m->contents.maps.empty());
  return m;
}

// 36-arc-second squares at level 26: about 1864 units a side.
constexpr uint32_t kSquareSize = 36;
constexpr int32_t kCol = 3760, kRow = 5570;  // near 37.6 E 55.7 N
inline double UnitsPerSquare() { return double(1u << 26) / (1296000.0 / kSquareSize); }
// First unit of a column or row.
inline int32_t Corner(int32_t cell) { return int32_t(std::ceil(cell * UnitsPerSquare())); }
inline MapPoint At(int32_t dx, int32_t dy) { return {Corner(kCol) + dx, Corner(kRow) + dy}; }

// An empty level-26 map of the fixture's squares.
inline ndm::MapSpec Level26Map() {
  ndm::MapSpec m;
  m.level = 26;
  m.squareSize = kSquareSize;
  return m;
}
// x of the border between the fixture's column and the next, relative to At().
inline int32_t BorderX() { return Corner(kCol + 1) - Corner(kCol); }

// The query window a map set would use around P.
inline void Window(SquareGrid& q, MapPoint p, int32_t radius = 3000) {
  ASSERT_TRUE(q.SetSquareSize(kSquareSize));
  ASSERT_TRUE(q.SetAroundPointRadius(p, 26, radius, radius));
}

}  // namespace mapfix

}  // namespace nivalo
