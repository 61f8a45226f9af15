// A small town square for the painting tests, written with ndmwrite into a temp folder and
// loaded through a map set: two named roads crossing, a dashed path, a railway, a bridge whose
// middle is raised, a park, a lake, a building with a height, and a few named POIs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mapset/map_set.h"
#include "ndmwrite/ndm_writer.h"
#include "support/loaded_view.h"
#include "support/temp_folder.h"

namespace nivalo::paintfix {

// The middle of square (376, 557) of 360 arc-seconds: 37.65 E, 55.75 N.
constexpr float kLongitude = 37.65f, kLatitude = 55.75f;
constexpr uint32_t kSquareSize = 360;

inline MapPoint Centre() {
  const float units = float(int64_t(1) << 26) / 360.0f;
  return MapPoint{int32_t(kLongitude * units), int32_t(kLatitude * units)};
}

// Offsets from the centre in map units (x east, y north).
inline MapPoint At(int32_t dx, int32_t dy) { return MapPoint{Centre().x + dx, Centre().y + dy}; }

inline ndm::Polygon Box(uint16_t type, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        std::u16string name = {}) {
  ndm::Polygon p;
  p.type = type;
  p.points = {At(x0, y0), At(x1, y0), At(x1, y1), At(x0, y1)};
  p.name = std::move(name);
  return p;
}

inline ndm::Polyline Line(uint16_t type, std::vector<MapPoint> points, std::u16string name = {}) {
  ndm::Polyline l;
  l.type = type;
  l.points = std::move(points);
  l.name = std::move(name);
  return l;
}

inline ndm::FileSpec TownSquare() {
  ndm::FileSpec spec;
  spec.fileId = 31;
  spec.maps.emplace_back();
  ndm::MapSpec& m = spec.maps.back();
  m.squareSize = kSquareSize;
  ndm::SquareData& s = m.Square(int32_t(kLongitude * 10), int32_t(kLatitude * 10));
  s.polygons.push_back(Box(0x14, -350, -260, -60, -60, u"Park"));
  s.polygons.push_back(Box(0x3C, 60, 110, 360, 280, u"Lake"));
  ndm::Polygon building = Box(0x13, 90, -250, 250, -110, u"Hall");
  building.hasExtra = true;
  building.extra = 12;
  s.polygons.push_back(building);
  s.polylines.push_back(Line(0x04, {At(-600, 0), At(-100, 10), At(600, 0)}, u"Main"));
  s.polylines.push_back(Line(0x05, {At(0, -500), At(0, 500)}, u"Cross"));
  s.polylines.push_back(Line(0x10, {At(-500, -400), At(-300, -300), At(-100, -350)}));
  s.polylines.push_back(Line(0x11, {At(-600, 380), At(600, 420)}));
  ndm::Polyline bridge = Line(0x04, {At(-400, 200), At(-200, 200), At(-100, 200), At(100, 200),
                                     At(200, 200), At(400, 200)});
  bridge.values = {0, 0, 16, 16, 0, 0};
  s.polylines.push_back(bridge);
  s.pois.push_back({0x12C, At(-200, -150), u"Cafe"});
  s.pois.push_back({0x12D, At(200, 60), u"Museum"});
  s.pois.push_back({0x12E, At(-150, 120), u"Bank"});
  return spec;
}

// The town square without any names: a frame with a font then differs from one without only
// by the texts drawn over the map.
inline ndm::FileSpec UnnamedTownSquare() {
  ndm::FileSpec spec = TownSquare();
  auto& square = spec.maps[0].squares.begin()->second;
  for (auto& l : square.polylines) l.name.clear();
  for (auto& p : square.polygons) p.name.clear();
  for (auto& p : square.pois) p.name.clear();
  return spec;
}

constexpr const char* kDaySkin =
    "[COMMON]\n"
    "SkyColor=DAA353\n"
    "TextColor=000000\n"
    "GeoNetColor=808080\n"
    "[POLYLINES]\n"
    "4 0 9 404040 0 5 00C0FF\n"
    "5 0 7 505050 0 3 FFFFFF\n"
    "10 1 1 0000FF 0 0 0\n"
    "11 0 3 000000 1 1 FFFFFF\n"
    "[POLYGONS]\n"
    "4b 0 E8F0F0\n"
    "14 0 80C080\n"
    "3c 0 F0C080\n"
    "13 0 A0A0B0\n";

constexpr const char* kNightSkin =
    "[COMMON]\n"
    "SkyColor=402010\n"
    "TextColor=FFFFFF\n"
    "GeoNetColor=404040\n"
    "[POLYLINES]\n"
    "4 0 9 000000 0 5 0070A0\n"
    "5 0 7 101010 0 3 808080\n"
    "10 1 1 8080FF 0 0 0\n"
    "11 0 3 C0C0C0 1 1 202020\n"
    "[POLYGONS]\n"
    "4b 0 303030\n"
    "14 0 204020\n"
    "3c 0 603010\n"
    "13 0 505060\n";

// Writes the map and both skins into the folder and loads the map set.
inline std::unique_ptr<MapSet> LoadTown(const testing_support::TempFolder& dir,
                                        const ndm::FileSpec& spec = TownSquare()) {
  std::string error;
  EXPECT_TRUE(ndm::WriteFile(spec, dir.Path("town.ndm"), &error)) << error;
  dir.WriteFile("day.skn", kDaySkin);
  dir.WriteFile("night.skn", kNightSkin);
  auto set = std::make_unique<MapSet>();
  EXPECT_TRUE(testing_support::LoadMapSet(*set, dir.device()));
  return set;
}

}  // namespace nivalo::paintfix
