// The demo street grid of the map writer: it starts in the middle of a square, so every street
// begins with a whole block instead of a one-unit piece up to the square's edge.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ndmwrite/synthetic.h"

namespace nivalo {

namespace {

TEST(SyntheticGrid, CentredGridStartsEveryStreetWithAWholeBlock) {
  const ndm::GridOptions centred = ndm::CentredInSquare(ndm::GridOptions{});
  ndm::FileSpec spec = ndm::SyntheticGrid(8, 8, centred);
  ASSERT_EQ(spec.maps.size(), 1u);
  int starts = 0;
  for (const auto& [cell, square] : spec.maps[0].squares) {
    for (const ndm::Polyline& line : square.polylines) {
      ASSERT_GE(line.points.size(), 2u);
      const auto& a = line.points[0];
      const auto& b = line.points[1];
      // Pieces after a square border start at the border, not at a node.
      if (line.links.empty() || line.links[0].pointIndex != 0) continue;
      ++starts;
      EXPECT_EQ(std::abs(b.x - a.x) + std::abs(b.y - a.y), centred.spacing)
          << "road " << line.roadId << " starts with a short piece";
    }
  }
  EXPECT_EQ(starts, 16);  // 8 east-west and 8 north-south streets

  // The plain options keep their origin one unit before a square edge, which other tests use.
  const ndm::GridOptions plain;
  EXPECT_LT(std::abs(centred.originX - plain.originX), 1864);
  EXPECT_NE(centred.originX, plain.originX);
}

}  // namespace

}  // namespace nivalo
