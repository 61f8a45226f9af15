// A small town for driving tests, written with ndmwrite:
//
//   A (start) --1500 m east, Arbat-- B --400 m south, Lesnaya-- C --1000 m east, Tverskaya-- D
//
// in one 360" square just north of the equator, where a metre is 1.6767 units both ways.
// Graph nodes 0..3 are A..D; roads 1..3 are the three streets.
#pragma once
#include <cmath>
#include <utility>

#include "ndmwrite/ndm_writer.h"
#include "support/gps_fix.h"

namespace nivalo::testing_support::drivetown {

constexpr int32_t kCol = 100, kRow = 1;
constexpr uint32_t kSquareSize = 360;
inline const double kCorner = 67108864.0 / 3600;

// The point `east`, `north` metres from the town's origin.
inline MapPoint At(double east, double north) {
  return {int32_t(std::ceil(kCol * kCorner)) + 2000 + int32_t(std::lround(east * 1.6767)),
          int32_t(std::ceil(kRow * kCorner)) + 9000 + int32_t(std::lround(north * 1.6767))};
}

// A three-dimensional fix `east`, `north` metres from the town's origin.
inline testing_support::FixAt FixAt(double east, double north, float speedKmh, float course) {
  return testing_support::FixAt::Point(At(east, north)).Speed(speedKmh).Course(course).FixType(3);
}

inline ndm::FileSpec File() {
  ndm::MapSpec m;
  m.level = 26;
  m.squareSize = kSquareSize;
  auto& sq = m.Square(kCol, kRow);
  sq.polylines.push_back({3, {At(0, 0), At(500, 0), At(1500, 0)}, {}, u"Arbat", true, 1, {{0, 0, 0}, {2, 0, 1}}});
  sq.polylines.push_back({3, {At(1500, 0), At(1500, -400)}, {}, u"Lesnaya", true, 2, {{0, 0, 1}, {1, 0, 2}}});
  sq.polylines.push_back({3, {At(1500, -400), At(2500, -400)}, {}, u"Tverskaya", true, 3, {{0, 0, 2}, {1, 0, 3}}});
  m.routing.roads = {{4, 1, 0, 0}, {4, 1, 0, 0}, {4, 1, 0, 0}};
  m.routing.adjacency = {{{1, 1, 1500}},
                         {{1, 0, 1500}, {2, 2, 400}},
                         {{2, 1, 400}, {3, 3, 1000}},
                         {{3, 2, 1000}}};
  ndm::FileSpec f;
  f.maps.push_back(std::move(m));
  return f;
}

}  // namespace nivalo::testing_support::drivetown
