// Fixture maps written with ndmwrite: two maps of one file at two levels, roads crossing square
// borders, POIs and polygons with Cyrillic names, and a routing section with variants, aliases
// and turn restrictions.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mapdata/map_file.h"
#include "ndmwrite/ndm_writer.h"
#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "mapdata/map_types.h"

namespace nivalo {

namespace fixture {

constexpr int32_t kDeg = 186413;  // about one degree in units (a multiple of 1, not of 4)

// Level-24 coordinates must be multiples of 4.
inline MapPoint P(int32_t x, int32_t y) { return {x & ~3, y & ~3}; }

// Map 0: level 24, 1-degree squares, a 2 x 2 grid around 37E 55N.
// Map 1: level 25, quarter-degree squares, 3 x 2; road 1 runs from node 100 across the border
// between squares (150, 220) and (151, 220) to node 101; road 2 joins 101 and 102, road 3 joins
// 100 and 102. File node 102 has two graph variants (2 and 3).
inline ndm::FileSpec TwoLevelFile() {
  ndm::FileSpec f;
  f.fileId = 42;
  {
    ndm::MapSpec m;
    m.level = 24;
    m.squareSize = 3600;
    m.mapByte = 3;
    for (int c = 37; c <= 38; ++c)
      for (int r = 55; r <= 56; ++r) {
        auto& sq = m.Square(c, r);
        int32_t x = c * kDeg + 1000, y = r * kDeg + 1000;
        sq.pois.push_back({0x2a, P(x + 40, y + 40), u"Кафе №" + std::u16string(1, char16_t(u'0' + c - 30))});
        ndm::Polyline street;
        street.type = 0x05;
        street.points = {P(x, y), P(x + 400, y + 800), P(x + 1200, y + 800)};
        street.name = u"Тверская улица";
        sq.polylines.push_back(street);
        sq.polygons.push_back({0x50, {P(x, y), P(x + 4000, y), P(x + 4000, y + 4000)}, u"Парк Горького"});
        ndm::Polygon building{0x13, {P(x + 8, y + 8), P(x + 80, y + 8), P(x + 80, y + 80), P(x + 8, y + 80)}, u"", true, -12};
        sq.polygons.push_back(building);
      }
    f.maps.push_back(std::move(m));
  }
  {
    ndm::MapSpec m;
    m.level = 25;
    m.squareSize = 900;
    // Quarter-degree squares: perRow 1440, units per square 46603.4.
    const double u = double(1 << 26) / 1440.0;
    auto at = [&](int col, int row, double fx, double fy) {
      return MapPoint{int32_t((col + fx) * u) & ~1, int32_t((row + fy) * u) & ~1};
    };
    for (int c = 150; c <= 152; ++c)
      for (int r = 220; r <= 221; ++r) m.Square(c, r);
    MapPoint n100 = at(150, 220, 0.5, 0.5), border = {(int32_t(151 * u) + 2) & ~1, n100.y},
             n101 = at(151, 220, 0.5, 0.5), n102 = at(150, 221, 0.5, 0.5);
    auto& a = m.Square(150, 220);
    ndm::Polyline road1a{0x10, {n100, at(150, 220, 0.8, 0.5), border}, {5, 7, -2}, u"Ленинский проспект", true, 1, {{0, 9, 100}}};
    a.polylines.push_back(road1a);
    ndm::Polyline road3{0x11, {n100, n102}, {}, u"", true, 3, {{0, 0, 100}, {1, 0, 102}}};
    a.polylines.push_back(road3);
    a.pois.push_back({0x2b, at(150, 220, 0.3, 0.3), u"Аптека"});
    auto& b = m.Square(151, 220);
    ndm::Polyline road1b{0x10, {border, n101}, {-2, 0}, u"Ленинский проспект", true, 1, {{1, 0, 101}}};
    b.polylines.push_back(road1b);
    ndm::Polyline road2{0x12, {n101, at(151, 220, 0.5, 0.9), n102}, {}, u"Улица Вавилова", true, 2, {{0, 0, 101}, {2, 7, 102}}};
    b.polylines.push_back(road2);
    b.polygons.push_back({0x60, {at(151, 220, 0.1, 0.1), at(151, 220, 0.2, 0.1), at(151, 220, 0.2, 0.2)}, u"Озеро"});

    ndm::Routing& g = m.routing;
    g.roads = {{5, 1, 0, 0}, {3, 0, 1, 4}, {8, 2, 0, 0}};
    g.adjacency = {{{1, 1, 500}, {3, 3, 900}},
                   {{1, 0, 500}, {2, 2, 700}},
                   {{2, 1, 700}},
                   {{3, 0, 900}}};
    g.aliases = {{0, {100}}, {1, {101}}, {2, {102}}, {3, {102}}};
    g.variants = {{102, {{2, 101, 0, 1, 2}, {3, 100, 0, 0, 3}}}};
    g.restrictions = {{1, 0, 3, 1, 3}, {0, 1, 2, 1, 2}};
    g.borderNodes = {{100, n100.x, n100.y}, {101, n101.x, n101.y}};
    g.borderLinks = {{100, {{5, 900, 77}, {6, 901, 78}}}, {101, {{1, 902, 3}}}};
    g.word40 = 1234;
    ndm::Address addr;
    addr.countries = {{u"Россия", {{u"Москва", {{u"Москва", {{4, u"", n100.x, n100.y}}, {{u"Тверская", {0, u"", n101.x, n101.y}, {{0, u"7", n101.x, n101.y}}}}}}}}}};
    m.address = addr;
    f.maps.push_back(std::move(m));
  }
  return f;
}

// Writes the FileSpec into the folder and opens it; the maps keep the handle alive.
struct OpenedFile {
  std::vector<uint8_t> bytes;
  ndm::Layout layout;
  MapFileContents contents;
  bool accepted = false;
};

inline std::u16string WriteBytes(const testing_support::TempFolder& dir, const std::string& name,
                                 const std::vector<uint8_t>& bytes) {
  dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  return dir.device() + std::u16string(name.begin(), name.end());
}

// Writes the FileSpec into the folder and reads it; the maps keep the file open.
inline void WriteAndOpen(const testing_support::TempFolder& dir, const ndm::FileSpec& spec,
                         MapFileContents& file, uint32_t indexMode = 1, const std::string& name = "m.ndm") {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ndm::Write(spec, bytes, &error)) << error;
  MapLoadOptions options;
  options.indexMode = indexMode;
  ASSERT_TRUE(ReadMapFile(WriteBytes(dir, name, bytes), options, file));
}

}  // namespace fixture

}  // namespace nivalo
