#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "map_set_fixture.h"
#include "support/log_capture.h"
#include "mapdata/address_builder.h"
#include "mapdata/map_reader.h"
#include "mapset/map_set.h"

namespace nivalo {

namespace {

using setfix::kBlockCost;
using setfix::kColumns;
using setfix::kRows;

MapLoadProgress Quiet() {
  MapLoadProgress p;
  p.percent = [](uint32_t) {};
  return p;
}

struct Loaded {
  testing_support::TempFolder dir;
  std::unique_ptr<MapSet> set;

  void Load() {
    set = std::make_unique<MapSet>();
    RectF start;
    ASSERT_TRUE(set->LoadMaps(dir.device(), &start, 6, RoutingParams{}, Quiet()));
  }
  MapFile* MapOf(uint32_t fileId) const {
    for (const auto& layer : set->Layers())
      for (const auto& map : layer->maps)
        if (map->fileId == fileId) return map.get();
    return nullptr;
  }
  std::string GraphBytes() const { return dir.ReadFile("globadj.idx"); }
};

void WriteThree(const testing_support::TempFolder& dir) {
  setfix::WriteMap(dir, "a.ndm", setfix::MapA());
  setfix::WriteMap(dir, "b.ndm", setfix::MapB());
  setfix::WriteMap(dir, "c.ndm", setfix::MapC());
}

uint32_t GridCost(int c0, int r0, int c1, int r1) {
  return kBlockCost * uint32_t(std::abs(c0 - c1) + std::abs(r0 - r1));
}

// Start entries from grid node (c, r) of a map to each of its border nodes that has a
// cross-map node, costed by the grid distance inside the map.
std::vector<BorderEntry> Entries(const MapFile& map, int c, int r) {
  std::vector<BorderEntry> out;
  for (const auto& [id, node] : map.graph.crossMapIndex) {
    int bc = int(id) % kColumns, br = int(id) / kColumns;
    out.push_back({0, id, GridCost(c, r, bc, br)});
  }
  return out;
}

TEST(MapSetLoad, LayersIdentityAndFolderForms) {
  for (const char16_t* suffix : {u"", u"\\"}) {
    Loaded l;
    WriteThree(l.dir);
    setfix::GridMap coarse{14, 20, {}, 72};
    setfix::WriteMap(l.dir, "d.ndm", coarse);
    l.set = std::make_unique<MapSet>();
    std::u16string folder = l.dir.device();
    folder.pop_back();
    RectF start{};
    ASSERT_TRUE(l.set->LoadMaps(folder + suffix, &start, 6, RoutingParams{}, Quiet()));
    ASSERT_EQ(l.set->Layers().size(), 2u);
    EXPECT_EQ(l.set->RouteMapIds(), (std::vector<uint32_t>{36, 72}));
    EXPECT_EQ(l.set->Layers()[0]->maps.size(), 3u);
    // Files in name order: 11, 12, 13, 14.
    uint32_t v = 0;
    for (uint32_t id : {11u, 12u, 13u, 14u}) v = ChecksumStep(v, id);
    EXPECT_EQ(l.set->Identity(), v);
    EXPECT_TRUE(l.set->IsFinestLayerSize(36));
    EXPECT_FALSE(l.set->IsFinestLayerSize(72));
    EXPECT_TRUE(l.set->IsFinestLayerMap(l.MapOf(12)));
    EXPECT_FALSE(l.set->IsFinestLayerMap(l.MapOf(14)));
    // Four squares around the centre of the finest layer's first map.
    float d = 36 * kDegreesPerArcSecond;
    EXPECT_NEAR(start.x1 - start.x0, 4 * d, 1e-5);
    EXPECT_TRUE(std::filesystem::exists(l.dir.Path("globadj.idx")));
  }
}

// Damaged map files among good ones: each is skipped with a log line naming it, the good maps
// are loaded.
TEST(MapSetLoad, ADamagedMapAmongGoodOnesIsSkippedAndNamed) {
  Loaded l;
  WriteThree(l.dir);
  const std::string good = l.dir.ReadFile("b.ndm");
  std::string badMagic = good;
  badMagic[0] = 'X';
  l.dir.WriteFile("b.ndm", badMagic);
  l.dir.WriteFile("cut.ndm", good.substr(0, 20));
  testing_support::LogCapture log;
  l.Load();
  ASSERT_EQ(l.set->Layers().size(), 1u);
  EXPECT_EQ(l.set->Layers()[0]->maps.size(), 2u);
  EXPECT_NE(l.MapOf(11), nullptr);
  EXPECT_NE(l.MapOf(13), nullptr);
  EXPECT_TRUE(log.Contains("b.ndm is no map file: skipped\n")) << log.Text();
  EXPECT_TRUE(log.Contains("cut.ndm is no map file: skipped\n")) << log.Text();
  EXPECT_EQ(log.Count("is no map file"), 2u) << log.Text();
}

TEST(MapSetLoad, AnEmptyFolderGivesASetWithoutLayers) {
  Loaded l;
  l.Load();
  EXPECT_TRUE(l.set->Layers().empty());
  RouteEndpoint e;
  EXPECT_FALSE(l.set->AttachPointToRoads(setfix::NodePoint(1, 1), {}, 100, e, nullptr));
}

// The map folder is a setting and may name any folder: one that gives no map gets neither the
// address index nor the cross-map cache, and files of those names there are left as they are.
TEST(MapSetLoad, AFolderWithoutMapsGetsNoIndexFiles) {
  struct Case {
    const char* what;
    std::function<void(const testing_support::TempFolder&)> fill;
  } cases[] = {
      {"empty", [](const auto&) {}},
      {"other files", [](const auto& d) { d.WriteFile("notes.txt", "not a map\n"); }},
      {"no readable map", [](const auto& d) { d.WriteFile("cut.ndm", std::string(20, 'N')); }},
      {"old index files",
       [](const auto& d) {
         d.WriteFile("address.idx", "ADDR old");
         d.WriteFile("globadj.idx", "GLOB old");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l;
    c.fill(l.dir);
    const bool old = std::filesystem::exists(l.dir.Path("address.idx"));
    l.Load();
    EXPECT_TRUE(l.set->Layers().empty());
    EXPECT_FALSE(l.set->Address().SelectCountry(0));
    if (old) {
      EXPECT_EQ(l.dir.ReadFile("address.idx"), "ADDR old");
      EXPECT_EQ(l.dir.ReadFile("globadj.idx"), "GLOB old");
    } else {
      EXPECT_FALSE(std::filesystem::exists(l.dir.Path("address.idx")));
      EXPECT_FALSE(std::filesystem::exists(l.dir.Path("globadj.idx")));
    }
  }
  // With a map in the folder both are written there.
  Loaded l;
  setfix::WriteMap(l.dir, "a.ndm", setfix::MapA());
  l.Load();
  EXPECT_TRUE(std::filesystem::exists(l.dir.Path("address.idx")));
  EXPECT_TRUE(std::filesystem::exists(l.dir.Path("globadj.idx")));
}

TEST(MapSetLoad, RoutingParamsReachEveryMapAndAnUnknownModeIsZero) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  l.set->SetRoutingParams(7, 0.5f, 0.0695f, 100, 0, 0);
  EXPECT_EQ(l.set->RouteContextWord(), 0u);
  for (const auto& map : l.set->Layers()[0]->maps) EXPECT_EQ(map->graph.costMode, 0u);
  l.set->SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  EXPECT_EQ(l.set->RouteContextWord(), 2u);
}

TEST(MapSetAttach, APointJoinsTheMapItLiesIn) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  RouteEndpoint e;
  MapPoint p = setfix::NodePoint(4, 1);  // inside B only
  p.y += 20;
  ASSERT_TRUE(l.set->AttachPointToRoads(p, {}, 100, e, nullptr));
  ASSERT_NE(e.map, nullptr);
  EXPECT_EQ(e.map->fileId, 12u);
  EXPECT_EQ(l.set->RoutingBlock(), e.map);
  RouteEndpoint far;
  EXPECT_FALSE(l.set->AttachPointToRoads({p.x + 2000000, p.y}, {}, 200, far, nullptr));

  RouteEndpoint viaEndpoint;
  viaEndpoint.legs.emplace_back();  // left over from an earlier use: cleared first
  ASSERT_TRUE(viaEndpoint.AttachPoint(*l.set, p, {}, 100, nullptr));
  EXPECT_EQ(viaEndpoint.point, (ValuePoint{p.x, p.y, 0}));
  EXPECT_EQ(viaEndpoint.map, e.map);
  EXPECT_EQ(viaEndpoint.legs.size(), e.legs.size());
}

TEST(CrossMapGraph, BorderNodesWithoutACounterpartArePruned) {
  Loaded l;
  setfix::GridMap a = setfix::MapA();
  a.strayBorderNode = true;
  setfix::WriteMap(l.dir, "a.ndm", a);
  setfix::WriteMap(l.dir, "b.ndm", setfix::MapB());
  setfix::WriteMap(l.dir, "c.ndm", setfix::MapC());
  l.Load();
  GlobalGraph& g = l.set->Graph();
  EXPECT_EQ(g.NodeCount(), 12u);  // A east 3, B both sides 6, C west 3
  EXPECT_EQ(l.MapOf(11)->graph.crossMapIndex.count(ndm::GridNode(kColumns, 1, 1)), 0u);
  for (uint32_t id : {11u, 12u, 13u}) EXPECT_EQ(l.MapOf(id)->GetGraphFlag(), 1) << id;
}

// Every start node of A to every end node of C: the search over the cross-map graph (run to
// the end) gives the grid distance over the merged grid, and the route (stopping at the
// target's first discovery) has that cost and runs A, B, B, C.
TEST(CrossMapGraph, RoutesAcrossThreeMapsEqualTheMergedGrid) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  GlobalGraph& g = l.set->Graph();
  ASSERT_EQ(g.FileMode(), 1u);
  MapFile* a = l.MapOf(11);
  MapFile* c = l.MapOf(13);
  for (int sc = 0; sc < kColumns; ++sc) {
    for (int sr = 0; sr < kRows; ++sr) {
      for (int ec = 0; ec < kColumns; ++ec) {
        for (int er = 0; er < kRows; ++er) {
          SCOPED_TRACE(::testing::Message() << "from " << sc << "," << sr << " to " << ec << "," << er);
          uint32_t reference = GridCost(sc, sr, 6 + ec, er);
          auto start = Entries(*a, sc, sr), end = Entries(*c, ec, er);
          ASSERT_TRUE(g.AttachEndpoints(start, a, end, c));
          ASSERT_TRUE(g.Dijkstra(g.Source(), g.Target(), true));
          EXPECT_EQ(g.DistanceOf(g.Target()), reference);
          g.DetachEndpoints();

          std::vector<CrossLeg> legs;
          ASSERT_TRUE(g.CalcRoute(start, a, end, c, legs));
          ASSERT_EQ(legs.size(), 1u);
          EXPECT_EQ(legs[0].cost, reference);
          ASSERT_GE(legs[0].path.size(), 4u);
          EXPECT_EQ(legs[0].path.front().map, a);
          EXPECT_EQ(legs[0].path.back().map, c);
        }
      }
    }
  }
}

TEST(CrossMapGraph, WithoutAnEndEveryBorderNodeOfTheEndMapGetsALeg) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  GlobalGraph& g = l.set->Graph();
  MapFile* a = l.MapOf(11);
  MapFile* c = l.MapOf(13);
  std::vector<CrossLeg> legs;
  ASSERT_TRUE(g.CalcRoute(Entries(*a, 0, 0), a, {}, c, legs));
  ASSERT_EQ(legs.size(), 3u);
  for (int r = 0; r < kRows; ++r) EXPECT_EQ(legs[r].cost, GridCost(0, 0, 6, r)) << r;
}

TEST(CrossMapGraph, AStartMapWithoutBorderNodesGivesNoRoute) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  GlobalGraph& g = l.set->Graph();
  std::vector<CrossLeg> legs;
  EXPECT_FALSE(g.CalcRoute({{0, 999, 0}}, l.MapOf(11), {}, l.MapOf(13), legs));
  EXPECT_FALSE(g.CalcRoute({}, l.MapOf(11), {}, l.MapOf(13), legs));
}

TEST(CrossMapGraph, LayerBasesFollowTheLargestBoundOfEachLayer) {
  Loaded l;
  WriteThree(l.dir);
  setfix::GridMap coarse{14, 20, {}, 72};
  setfix::WriteMap(l.dir, "d.ndm", coarse);
  l.Load();
  const auto& layers = l.set->Graph().LayerTable();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].base, 0u);
  // Layer 36's largest border-link bound is B's: 3 columns + 2 rows of blocks.
  EXPECT_EQ(layers[1].base, 5 * kBlockCost + 1);
}

// ---- globadj.idx -------------------------------------------------------------------------------

uint32_t Le32(const std::string& b, size_t at) {
  return ReadLe32(reinterpret_cast<const uint8_t*>(b.data()) + at);
}

TEST(GlobadjFile, ByteLayoutOfTwoMaps) {
  Loaded l;
  setfix::WriteMap(l.dir, "a.ndm", setfix::MapA());
  setfix::WriteMap(l.dir, "b.ndm", setfix::MapB());
  l.Load();
  std::string f = l.GraphBytes();
  ASSERT_EQ(f.size(), 360u);
  EXPECT_EQ(f.substr(0, 4), "GLOB");
  EXPECT_EQ(Le32(f, 4), 0u);
  EXPECT_EQ(Le32(f, 8), ChecksumStep(ChecksumStep(0, 11), 12));
  EXPECT_EQ(Le32(f, 12), 0u);
  EXPECT_EQ(Le32(f, 16), 17u);
  EXPECT_EQ(Le32(f, 20), 6u);   // A's east column and B's west column; B's east side pruned
  EXPECT_EQ(Le32(f, 24), 3u);   // two border links and one identity edge per node
  EXPECT_EQ(Le32(f, 28), 31u);  // 9 x 3 + 4
  EXPECT_EQ(Le32(f, 32), 2u);
  EXPECT_EQ(Le32(f, 36), 288u);
  EXPECT_EQ(Le32(f, 40), 234u);
  EXPECT_EQ(Le32(f, 44), 0u);
  // Record 0: A's node (3, 0) links to (3, 1) and (3, 2) and meets B's node (0, 0).
  struct Slot {
    uint32_t target, cost;
    uint8_t layer;
  };
  auto slot = [&](uint32_t record, uint32_t i) {
    size_t at = 48 + record * 31 + 4 + i * 9;
    return Slot{Le32(f, at), Le32(f, at + 4), uint8_t(f[at + 8])};
  };
  EXPECT_EQ(Le32(f, 48), 3u);
  Slot expected[3] = {{1, 100, 0}, {2, 200, 0}, {3, 0, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    Slot s = slot(0, i);
    EXPECT_EQ(s.target, expected[i].target) << i;
    EXPECT_EQ(s.cost, expected[i].cost) << i;
    EXPECT_EQ(s.layer, expected[i].layer) << i;
  }
  // Node table: border id, layer, graph index of the map.
  uint32_t ids[6] = {3, 7, 11, 0, 4, 8};
  for (uint32_t i = 0; i < 6; ++i) {
    size_t at = 234 + i * 9;
    EXPECT_EQ(Le32(f, at), ids[i]) << i;
    EXPECT_EQ(uint8_t(f[at + 4]), 0) << i;
    EXPECT_EQ(Le32(f, at + 5), i < 3 ? 0u : 1u) << i;
  }
  // Map tables, then their offsets.
  EXPECT_EQ(Le32(f, 288), 0u);
  EXPECT_EQ(Le32(f, 292), 3u);
  EXPECT_EQ(Le32(f, 296), 3u);
  EXPECT_EQ(Le32(f, 300), 0u);
  EXPECT_EQ(Le32(f, 320), 1u);
  EXPECT_EQ(Le32(f, 324), 3u);
  EXPECT_EQ(Le32(f, 328), 0u);
  EXPECT_EQ(Le32(f, 332), 3u);
  EXPECT_EQ(Le32(f, 352), 288u);
  EXPECT_EQ(Le32(f, 356), 320u);
}

TEST(GlobadjFile, ReusedOnTheSecondLoadAndRebuiltWhenTheMapsChange) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  EXPECT_TRUE(l.set->Graph().WasRebuilt());
  std::string first = l.GraphBytes();

  l.Load();
  EXPECT_FALSE(l.set->Graph().WasRebuilt());
  EXPECT_EQ(l.GraphBytes(), first);

  setfix::GridMap d{14, 9, {0}};  // a fourth map east of C
  setfix::WriteMap(l.dir, "d.ndm", d);
  l.Load();
  EXPECT_TRUE(l.set->Graph().WasRebuilt());

  std::filesystem::remove(l.dir.Path("d.ndm"));
  l.Load();
  EXPECT_TRUE(l.set->Graph().WasRebuilt());
  EXPECT_EQ(l.GraphBytes(), first);

  setfix::GridMap changed = setfix::MapC();
  changed.fileId = 23;
  setfix::WriteMap(l.dir, "c.ndm", changed);
  l.Load();
  EXPECT_TRUE(l.set->Graph().WasRebuilt());
}

// A damaged file is rebuilt, never read; routes are found afterwards.
TEST(GlobadjFile, DamagedFilesAreRebuilt) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  auto put = [](std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
  };
  std::vector<Case> cases = {
      {"cut short", [](std::string& f) { f.resize(100); }},
      {"header only", [](std::string& f) { f.resize(48); }},
      {"magic", [](std::string& f) { f[3] = 'X'; }},
      {"version", [&](std::string& f) { put(f, 16, 16); }},
      {"identity", [&](std::string& f) { put(f, 8, 0x12345678); }},
      {"node count beyond the file", [&](std::string& f) { put(f, 20, 0x0FFFFFFF); }},
      {"record size", [&](std::string& f) { put(f, 28, 30); }},
      {"edges per record", [&](std::string& f) { put(f, 24, 0x40000000); }},
      {"map count", [&](std::string& f) { put(f, 32, 7); }},
      {"node table beyond the file", [&](std::string& f) { put(f, 40, 0xFFFFFF00); }},
      {"map tables beyond the file", [&](std::string& f) { put(f, 36, 0xFFFFFF00); }},
      {"node of an unknown map", [&](std::string& f) { put(f, Le32(f, 40) + 5, 9); }},
      {"map table node out of range", [&](std::string& f) { put(f, Le32(f, 36) + 12, 999); }},
      {"map table with a huge count", [&](std::string& f) { put(f, Le32(f, 36) + 4, 0x7FFFFFFF); }},
      {"map table naming a foreign border id", [&](std::string& f) { put(f, Le32(f, 36) + 8, 77); }},
      {"map tables inside the node table", [&](std::string& f) { put(f, 36, Le32(f, 40)); }},
      {"map tables inside the records", [&](std::string& f) { put(f, 36, 48); }},
      {"map table leaving a node out",
       [&](std::string& f) {  // the table's second pair repeats its first
         size_t pairs = Le32(f, 36) + 8;
         f.replace(pairs + 8, 8, f.substr(pairs, 8));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l;
    WriteThree(l.dir);
    l.Load();
    std::string good = l.GraphBytes();
    std::string bad = good;
    c.damage(bad);
    l.dir.WriteFile("globadj.idx", bad);
    {
      testing_support::LogCapture log;
      l.Load();
      if (std::string(c.name) != "identity") {  // another set's file is replaced quietly
        EXPECT_TRUE(log.Contains("globadj.idx is damaged or does not fit the maps: rebuilding"))
            << log.Text();
      }
    }
    EXPECT_TRUE(l.set->Graph().WasRebuilt());
    EXPECT_EQ(l.GraphBytes(), good);
    std::vector<CrossLeg> legs;
    EXPECT_TRUE(l.set->Graph().CalcRoute(Entries(*l.MapOf(11), 0, 0), l.MapOf(11),
                                         Entries(*l.MapOf(13), 3, 2), l.MapOf(13), legs));
  }
}

// ---- each rule of the globadj.idx check on its own ----------------------------------------------

std::string Le32Bytes(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
  return b;
}

void Put32(std::string& f, size_t at, uint32_t v) { f.replace(at, 4, Le32Bytes(v)); }

// The map tables of a file as written, each {graph index, k, k pairs {border id, node}}.
std::vector<std::string> MapTables(const std::string& f) {
  std::vector<std::string> out;
  size_t at = Le32(f, 36);
  for (uint32_t t = 0; t < Le32(f, 32); ++t) {
    size_t size = 8 + 8 * size_t(Le32(f, at + 4));
    out.push_back(f.substr(at, size));
    at += size;
  }
  return out;
}

// The map-table section laid at `at`: the tables, then one offset per table.
std::string TableSection(const std::vector<std::string>& tables, uint32_t at) {
  std::string section, offsets;
  for (const std::string& t : tables) {
    offsets += Le32Bytes(at + uint32_t(section.size()));
    section += t;
  }
  return section + offsets;
}

// The file with its map-table section replaced by `tables` at `at`; the bytes from `at` on are
// dropped.
std::string MovedTables(std::string f, uint32_t at, const std::vector<std::string>& tables) {
  f.resize(at);
  f += TableSection(tables, at);
  Put32(f, 32, uint32_t(tables.size()));
  Put32(f, 36, at);
  return f;
}

std::string WithPair(std::string table, uint32_t borderId, uint32_t node) {
  Put32(table, 4, Le32(table, 4) + 1);
  return table + Le32Bytes(borderId) + Le32Bytes(node);
}

// Each case breaks one rule of the globadj.idx check and keeps every other: the file reads
// through to the end and every other count, offset and node agrees, so the case is refused only
// while its own rule holds. (The rules of the header's own fields, the table leaving a node out
// and the node of an unknown map are the single cases of DamagedFilesAreRebuilt.)
TEST(GlobadjFile, EachRuleRefusesADamagedFileOnItsOwn) {
  // A's west column is a border column too, without a counterpart: its border ids (0, 4, 8) are
  // A's but no cross node's of A. B's west column has the same ids, as cross nodes.
  static constexpr uint32_t kWestId = 0;
  struct Case {
    const char* rule;
    bool oneMap;  // map A alone: a file without nodes
    std::function<std::string(const std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"the map count is the number of maps loaded", false,
       [](const std::string& f) {  // a fourth table, of a map not loaded, is read and dropped
         std::vector<std::string> tables = MapTables(f);
         tables.push_back(Le32Bytes(3) + Le32Bytes(0));
         return MovedTables(f, Le32(f, 36), tables);
       }},
      {"the records end before the node table", false,
       [](const std::string& f) {  // the node table moved 9 bytes into the last record
         uint32_t nodes = Le32(f, 40), tables = Le32(f, 36);
         std::string g = f.substr(0, nodes - 9) + f.substr(nodes, tables - nodes);
         Put32(g, 40, nodes - 9);
         return MovedTables(g, tables - 9, MapTables(f));
       }},
      {"a table names border ids of its own map", false,
       [](const std::string& f) {  // A's first node renamed 77 in its table and the node table
         std::string g = f;
         uint32_t node = Le32(f, Le32(f, 36) + 12);
         Put32(g, Le32(f, 36) + 8, 77);
         Put32(g, Le32(f, 40) + 9 * node, 77);
         return g;
       }},
      {"the table offsets lie inside the file", false,
       [](const std::string& f) { return f.substr(0, f.size() - 4); }},
      {"the map tables do not overlap the records", false,
       [](const std::string& f) {  // a copy of the tables over the first records
         std::string g = f, section = TableSection(MapTables(f), 57);
         EXPECT_LT(57 + section.size(), 48 + size_t(Le32(f, 20)) * Le32(f, 28));
         g.replace(57, section.size(), section);
         Put32(g, 36, 57);
         return g;
       }},
      {"the map tables do not overlap the header", true,
       [](const std::string& f) {  // at the header's last word, which reads as graph index 0;
         EXPECT_EQ(Le32(f, 20), 0u);  // the empty node table moved to the end
         EXPECT_EQ(Le32(f, 44), 0u);
         std::string g = MovedTables(f, 44, MapTables(f));
         Put32(g, 40, uint32_t(g.size()));
         return g;
       }},
      {"the map tables do not overlap the node table", false,
       [](const std::string& f) {  // C's table first, its graph index shared with C's last node
         std::vector<std::string> t = MapTables(f);
         uint32_t end = Le32(f, 40) + 9 * Le32(f, 20);
         EXPECT_EQ(Le32(f, end - 4), Le32(t[2], 0));
         return MovedTables(f, end - 4, {t[2], t[0], t[1]});
       }},
      {"a table names nodes of its own map", false,
       [](const std::string& f) {  // A's table names B's node of the same border id
         std::vector<std::string> t = MapTables(f);
         EXPECT_EQ(Le32(t[1], 8), kWestId);
         t[0] = WithPair(t[0], kWestId, Le32(t[1], 12));
         return MovedTables(f, Le32(f, 36), t);
       }},
      {"one border id of a map names one node", false,
       [](const std::string& f) {  // A's second node renamed as its first, in the table and the
         std::string g = f;        // node table alike: two nodes of A under one border id
         const size_t pairs = Le32(f, 36) + 8;
         EXPECT_GE(Le32(f, Le32(f, 36) + 4), 2u);
         const uint32_t id = Le32(f, pairs), second = Le32(f, pairs + 12);
         Put32(g, pairs + 8, id);
         Put32(g, Le32(f, 40) + 9 * second, id);
         return g;
       }},
      {"a table names each node by the node's border id", false,
       [](const std::string& f) {  // A's table names A's first node by another of A's ids
         std::vector<std::string> t = MapTables(f);
         t[0] = WithPair(t[0], kWestId, Le32(t[0], 12));
         return MovedTables(f, Le32(f, 36), t);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Loaded l;
    setfix::GridMap a = setfix::MapA();
    a.borderColumns.push_back(0);
    setfix::WriteMap(l.dir, "a.ndm", a);
    if (!c.oneMap) {
      setfix::WriteMap(l.dir, "b.ndm", setfix::MapB());
      setfix::WriteMap(l.dir, "c.ndm", setfix::MapC());
    }
    l.Load();
    const std::string good = l.GraphBytes();
    l.Load();
    ASSERT_FALSE(l.set->Graph().WasRebuilt());
    l.dir.WriteFile("globadj.idx", c.damage(good));
    {
      testing_support::LogCapture log;
      l.Load();
      EXPECT_TRUE(log.Contains("globadj.idx is damaged or does not fit the maps: rebuilding"))
          << log.Text();
    }
    EXPECT_TRUE(l.set->Graph().WasRebuilt());
    EXPECT_EQ(l.GraphBytes(), good);
  }
}

// Damage the checks cannot see from the header: a record's count beyond its slots and edge
// targets out of range are bounded when the record is read.
TEST(GlobadjFile, RecordsAreBoundedWhenRead) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  std::string f = l.GraphBytes();
  uint32_t r = Le32(f, 28);
  for (uint32_t i = 0; i < Le32(f, 20); ++i) {
    size_t at = 48 + i * r;
    for (int k = 0; k < 4; ++k) f[at + k] = char(0xFF);                 // count 0xFFFFFFFF
    for (int k = 0; k < 4; ++k) f[at + 4 + k] = char(k == 0 ? 0xF0 : 0x7F);  // first target far off
  }
  l.dir.WriteFile("globadj.idx", f);
  l.Load();
  EXPECT_FALSE(l.set->Graph().WasRebuilt());
  CrossEdgeSet edges;
  for (uint32_t i = 0; i < l.set->Graph().NodeCount(); ++i) {
    l.set->Graph().ReadNodeEdges(i, edges);
    EXPECT_LE(edges.size(), l.set->Graph().EdgesPerRecord());
    for (const CrossEdge& e : edges) EXPECT_LT(e.target, l.set->Graph().NodeCount());
  }
  std::vector<CrossLeg> legs;
  l.set->Graph().CalcRoute(Entries(*l.MapOf(11), 0, 0), l.MapOf(11), Entries(*l.MapOf(13), 3, 2),
                           l.MapOf(13), legs);  // must not crash; the route may be lost
}

TEST(GlobadjFile, AnUnwritableFileKeepsTheGraphInMemory) {
  Loaded l;
  WriteThree(l.dir);
  l.dir.MakeDir("globadj.idx");  // a folder where the file would go: it cannot be written
  l.Load();
  GlobalGraph& g = l.set->Graph();
  EXPECT_EQ(g.FileMode(), 0u);
  std::vector<CrossLeg> legs;
  ASSERT_TRUE(g.CalcRoute(Entries(*l.MapOf(11), 1, 1), l.MapOf(11), Entries(*l.MapOf(13), 2, 0),
                          l.MapOf(13), legs));
  EXPECT_EQ(legs[0].cost, GridCost(1, 1, 8, 0));
  // Searching again leaves the in-memory graph as it was.
  ASSERT_TRUE(g.CalcRoute(Entries(*l.MapOf(11), 1, 1), l.MapOf(11), Entries(*l.MapOf(13), 2, 0),
                          l.MapOf(13), legs));
  EXPECT_EQ(legs[0].cost, GridCost(1, 1, 8, 0));
}

TEST(CrossMapSearch, ACancelStopsTheSearch) {
  Loaded l;
  WriteThree(l.dir);
  l.Load();
  GlobalGraph& g = l.set->Graph();
  std::atomic<bool> cancel{true};
  std::vector<CrossLeg> legs;
  EXPECT_FALSE(g.CalcRoute(Entries(*l.MapOf(11), 0, 0), l.MapOf(11), Entries(*l.MapOf(13), 3, 2),
                           l.MapOf(13), legs, &cancel));
  EXPECT_TRUE(legs.empty());
}

}  // namespace

}  // namespace nivalo
