// The demo town of the program folder: its maps load as one map set with an address index and
// routes across them, its cameras stand on its streets, its houses beside their own streets on
// the side their numbers say, and its drive reads as a track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/numbers.h"
#include "mapset/map_set.h"
#include "ndmwrite/demo_town.h"
#include "platform/files.h"
#include "platform/text.h"
#include "routing/manual_route.h"
#include "routing/path_search.h"
#include "routing/route_endpoint.h"
#include "routing/track.h"
#include "support/loaded_view.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

namespace fs = std::filesystem;

const std::string kProgramFolder = std::string(NIVALO_PROGRAM_DIR) + "/";

// The bundled maps, in a folder of the test's own.
struct DemoMaps : testing_support::LoadedView {
  DemoMaps() { EXPECT_TRUE(LoadDemoMaps()); }
  MapFile* Map(uint32_t fileId) {
    for (const auto& layer : set.Layers())
      for (const auto& map : layer->maps)
        if (map->fileId == fileId) return map.get();
    return nullptr;
  }
};

TEST(DemoTown, MapsLoadWithTheirAddressIndex) {
  DemoMaps maps;
  ASSERT_EQ(maps.set.Layers().size(), 1u);
  EXPECT_EQ(maps.set.Layers()[0]->maps.size(), 3u);
  EXPECT_TRUE(fs::exists(maps.dir.Path("address.idx")));
  AddressIndex& index = maps.set.Address();
  ASSERT_TRUE(index.SelectCountryByName(u"Россия"));
  ASSERT_EQ(index.GetCityCount(), 3u);
  for (const char16_t* town : {u"Нивальск", u"Заречный", u"Озёрск"}) {
    ASSERT_TRUE(index.SelectCityByName(town, u"Демонстрационный район"));
    EXPECT_EQ(index.GetStreetCount(), 9u);
    NameList* streets = index.LoadStreetNames();
    ASSERT_NE(streets, nullptr);
    ASSERT_EQ(streets->size(), 9u);
    ASSERT_NE(index.SelectStreetHouses(0), nullptr);
    NameList* houses = index.LoadHouseNames();
    ASSERT_NE(houses, nullptr);
    EXPECT_GE(houses->size(), 8u);
    index.ReleaseNameList();
  }
}

TEST(DemoTown, MapsMeetAtBorderNodesAndRoutesCrossThem) {
  DemoMaps maps;
  GlobalGraph& g = maps.set.Graph();
  EXPECT_EQ(g.NodeCount(), 16u);  // four crossings on each side of the two seams
  MapFile* west = maps.Map(21);
  MapFile* east = maps.Map(23);
  ASSERT_NE(west, nullptr);
  ASSERT_NE(east, nullptr);
  std::vector<BorderEntry> start, end;
  for (const auto& [id, node] : west->graph.crossMapIndex) start.push_back({0, id, 100});
  for (const auto& [id, node] : east->graph.crossMapIndex) end.push_back({0, id, 100});
  ASSERT_EQ(start.size(), 4u);
  std::vector<CrossLeg> legs;
  ASSERT_TRUE(g.CalcRoute(start, west, end, east, legs));
  ASSERT_EQ(legs.size(), 1u);
  EXPECT_EQ(legs[0].path.front().map, west);
  EXPECT_EQ(legs[0].path.back().map, east);
  // Straight through the centre town: its width in metres between the two entries.
  EXPECT_GT(legs[0].cost, 1000u);
  EXPECT_LT(legs[0].cost, 1300u);
}

// Graph nodes of the maps' 5 x 4 grids; the ring of the roundabout follows them.
uint32_t Node(int c, int r) { return uint32_t(r * 5 + c); }

std::vector<uint32_t> InMapRoute(MapFile& map, uint32_t from, uint32_t to) {
  if (!map.graph.HasAdjacency()) {
    EXPECT_TRUE(map.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));
  }
  RoutingGraph& g = map.graph;
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);  // shortest
  g.ComputeCostFactors();
  CandidateList s, e;
  s.items.push_back({0, from, 0, 0, 0, 0});
  e.items.push_back({0, to, 0, 0, 0, 0});
  s.anyVariant = e.anyVariant = 1;
  std::vector<GraphEdge> path;
  std::vector<uint32_t> nodes;
  if (!RouteBetween(g, s, e, true, path)) return nodes;
  for (const GraphEdge& edge : path) nodes.push_back(edge.node);
  return nodes;
}

TEST(DemoTown, InMapRoutesKeepTheRulesOfTheRoad) {
  DemoMaps maps;
  // Across the roundabout of the east town: in at its west node, anticlockwise by the south
  // node, out at its east node (the ring is 20..23: east, north, west, south).
  std::vector<uint32_t> across = InMapRoute(*maps.Map(23), Node(1, 1), Node(3, 1));
  EXPECT_EQ(across, (std::vector<uint32_t>{Node(1, 1), 22, 23, 20, Node(3, 1)}));
  // The forest street of the east town runs westbound only: eastward the way goes round.
  std::vector<uint32_t> east = InMapRoute(*maps.Map(23), Node(0, 3), Node(1, 3));
  ASSERT_FALSE(east.empty());
  EXPECT_GT(east.size(), 2u);
  EXPECT_EQ(InMapRoute(*maps.Map(23), Node(1, 3), Node(0, 3)), (std::vector<uint32_t>{Node(1, 3), Node(0, 3)}));
  // No left turn from the garden street into the park street in the centre town: the way
  // round by the next block is as long, and the search takes it.
  std::vector<uint32_t> left = InMapRoute(*maps.Map(22), Node(1, 1), Node(2, 2));
  ASSERT_FALSE(left.empty());
  EXPECT_NE(left, (std::vector<uint32_t>{Node(1, 1), Node(2, 1), Node(2, 2)}));
}

TEST(DemoTown, CamerasStandOnStreetsWhereTheFileSays) {
  DemoMaps maps;
  ndm::DemoTown town = ndm::BuildDemoTown();
  std::ifstream in(kProgramFolder + "speedcam.txt", std::ios::binary);
  std::string line;
  std::getline(in, line);  // header
  size_t i = 0;
  for (; std::getline(in, line); ++i) {
    ASSERT_LT(i, town.cameras.size());
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, ',');) f.push_back(field);
    ASSERT_GE(f.size(), 6u) << line;
    const ndm::DemoCamera& c = town.cameras[i];
    // The reader's conversion of the degrees back to map units.
    EXPECT_NEAR(std::trunc(ParseDoubleA(f[0]) * 186413.52), c.x, 1.0);
    EXPECT_NEAR(std::trunc(ParseDoubleA(f[1]) * 186413.52), c.y, 1.0);
    EXPECT_EQ(std::atoi(f[2].c_str()), c.type);
    EXPECT_EQ(std::atoi(f[3].c_str()), c.speed);
    RouteEndpoint e;
    EXPECT_TRUE(maps.set.AttachPointToRoads({c.x, c.y}, {}, 10, e, nullptr)) << line;
  }
  EXPECT_EQ(i, town.cameras.size());
}

TEST(DemoTown, DriveReadsAsATrackAtTownSpeed) {
  Track track;
  ASSERT_TRUE(track.Load(platform::DevicePath(kProgramFolder + "demo.plt")));
  ndm::DemoTown town = ndm::BuildDemoTown();
  ASSERT_EQ(track.Count(), town.drive.size());
  DemoMaps maps;
  GpsFix fix;
  uint32_t atSpeed = 0;
  for (uint32_t i = 0; track.NextPoint(&fix); ++i) {
    // Points around a corner cut it, so the speed measured there is lower.
    if (std::abs(fix.speed - 40.0f) < 3.0f) ++atSpeed;  // float positions jitter a little
    EXPECT_LE(fix.speed, 45.0f) << i;
    if (i % 25 == 0) {
      MapPoint p{int32_t(fix.longitude * 186413.52f), int32_t(fix.latitude * 186413.52f)};
      RouteEndpoint e;
      EXPECT_TRUE(maps.set.AttachPointToRoads(p, {}, 10, e, nullptr)) << i;
    }
  }
  EXPECT_GT(atSpeed, track.Count() * 95 / 100);
}

// A found house is where a route to it ends: every house of the bundled maps, read from the
// address index as the search screens read it, lies nearer its own street than any other road.
TEST(DemoTown, EveryHouseIsBesideItsOwnStreet) {
  DemoMaps maps;
  AddressIndex& index = maps.set.Address();
  ASSERT_TRUE(index.SelectCountryByName(u"Россия"));
  int houses = 0;
  for (const char16_t* town : {u"Нивальск", u"Заречный", u"Озёрск"}) {
    ASSERT_TRUE(index.SelectCityByName(town, u"Демонстрационный район"));
    std::vector<std::u16string> streets;
    NameList* names = index.LoadStreetNames();
    ASSERT_NE(names, nullptr);
    for (const auto& n : *names) streets.push_back(n ? n->name : u"");
    index.ReleaseNameList();
    for (uint32_t s = 0; s < streets.size(); ++s) {
      NameList* list = index.SelectStreetHouses(s);
      ASSERT_NE(list, nullptr);
      std::vector<std::u16string> numbers;
      for (const auto& n : *list) numbers.push_back(n ? n->name : u"");
      for (uint32_t h = 0; h < numbers.size(); ++h) {
        SCOPED_TRACE(platform::Utf16ToUtf8(std::u16string(town) + u", " + streets[s] + u" " + numbers[h]));
        const int32_t* at = index.GetHousePosition(h);
        ASSERT_NE(at, nullptr);
        RouteEndpoint e;
        ASSERT_TRUE(maps.set.AttachPointToRoads({at[0], at[1]}, {}, 2000, e, nullptr));
        EXPECT_TRUE(e.name == streets[s]) << "the nearest road is " << platform::Utf16ToUtf8(e.name);
        ++houses;
      }
      index.ReleaseNameList();
    }
  }
  EXPECT_GT(houses, 200);
}

// The numbering tells a driver on which side of the street a house stands: along the street the
// way its numbers rise, the odd numbers are on the left and the even ones on the right, in
// every street of the bundled maps.
TEST(DemoTown, OddHousesStandLeftOfTheirStreetAndEvenOnesRight) {
  DemoMaps maps;
  AddressIndex& index = maps.set.Address();
  ASSERT_TRUE(index.SelectCountryByName(u"Россия"));
  int odd = 0, even = 0;
  for (const char16_t* town : {u"Нивальск", u"Заречный", u"Озёрск"}) {
    ASSERT_TRUE(index.SelectCityByName(town, u"Демонстрационный район"));
    NameList* names = index.LoadStreetNames();
    ASSERT_NE(names, nullptr);
    const uint32_t streets = uint32_t(names->size());
    index.ReleaseNameList();
    for (uint32_t s = 0; s < streets; ++s) {
      struct House {
        int number;
        MapPoint at, road;  // the house and the nearest point of its street
      };
      std::vector<House> houses;
      NameList* list = index.SelectStreetHouses(s);
      ASSERT_NE(list, nullptr);
      for (uint32_t h = 0; h < list->size(); ++h) {
        const int32_t* at = index.GetHousePosition(h);
        ASSERT_TRUE((*list)[h] && at);
        RouteEndpoint e;
        ASSERT_TRUE(maps.set.AttachPointToRoads({at[0], at[1]}, {}, 2000, e, nullptr));
        houses.push_back({std::stoi(platform::Utf16ToUtf8((*list)[h]->name)), {at[0], at[1]},
                          {e.projected.x, e.projected.y}});
      }
      index.ReleaseNameList();
      ASSERT_GE(houses.size(), 4u);
      std::sort(houses.begin(), houses.end(),
                [](const House& a, const House& b) { return a.number < b.number; });
      // The way the numbers rise: map x grows east and y north, so a house on the left of
      // that way lies anticlockwise of it.
      const double wayX = houses.back().road.x - houses.front().road.x;
      const double wayY = houses.back().road.y - houses.front().road.y;
      for (const House& h : houses) {
        const double across = wayX * (h.at.y - h.road.y) - wayY * (h.at.x - h.road.x);
        const bool left = across > 0;
        EXPECT_EQ(left, h.number % 2 == 1)
            << platform::Utf16ToUtf8(town) << ", street " << s << ": " << h.number
            << " stands on the " << (left ? "left" : "right");
        (h.number % 2 ? odd : even)++;
      }
    }
  }
  EXPECT_GT(odd, 100);
  EXPECT_GT(even, 100);
}

// The address of the issue as a driver takes it: a route from the demo drive's start to
// Садовая улица 12 in Нивальск ends on Садовая улица.
TEST(DemoTown, ARouteToAFoundHouseEndsOnItsStreet) {
  DemoMaps maps;
  AddressIndex& index = maps.set.Address();
  ASSERT_TRUE(index.SelectCountryByName(u"Россия"));
  ASSERT_TRUE(index.SelectCityByName(u"Нивальск", u"Демонстрационный район"));
  NameList* names = index.LoadStreetNames();
  ASSERT_NE(names, nullptr);
  uint32_t street = uint32_t(names->size());
  for (uint32_t i = 0; i < names->size(); ++i)
    if ((*names)[i] && (*names)[i]->name == u"Садовая улица") street = i;
  index.ReleaseNameList();
  ASSERT_LT(street, 9u);
  NameList* houses = index.SelectStreetHouses(street);
  ASSERT_NE(houses, nullptr);
  uint32_t house = uint32_t(houses->size());
  for (uint32_t i = 0; i < houses->size(); ++i)
    if ((*houses)[i] && (*houses)[i]->name == u"12") house = i;
  ASSERT_LT(house, houses->size());
  const int32_t* at = index.GetHousePosition(house);
  ASSERT_NE(at, nullptr);
  const MapPoint to{at[0], at[1]};
  index.ReleaseNameList();

  const ndm::DemoTown town = ndm::BuildDemoTown();
  const RoutePlanner::Inputs in = maps.view.RouteInputs();
  maps.view.Planner().ManualRoute_New(in, town.drive.front(), u"test");
  maps.view.Planner().ManualRoute_AddNode(in, to);
  const ManualRoute& route = *maps.view.Planner().GetManualRoute();
  ASSERT_EQ(route.nodes.size(), 2u);
  ASSERT_GE(route.points.count(), 3u);
  // The last street the route runs on: the name of the last named segment.
  const std::u16string* last = nullptr;
  for (uint32_t i = route.points.count(); i-- > 0 && !last;) last = route.points[i].name;
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(*last == u"Садовая улица") << "the route ends on " << platform::Utf16ToUtf8(*last);
}

}  // namespace

}  // namespace nivalo
