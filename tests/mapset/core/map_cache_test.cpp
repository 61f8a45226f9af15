// Map cache files built byte by byte: a header, a block table, a pair table and framed blocks
// whose bodies are empty "BLCK" square blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mapdata/map_cache_file.h"
#include "mapdata/map_reader.h"
#include "mapset/cached_map_list.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

// A list entry such as {7} keeps level 26, while {3, 27} overrides it.
struct CacheBlock {
  uint32_t squareId;
  uint32_t level = 26;
};

// Appends the low byte first whatever the host's byte order: 900 (0x384) becomes 84 03 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
// Overwrites four bytes in place, so the length and all other offsets stay as they were. The
// caller must keep at + 4 within the string.
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// An empty square block: "BLCK", no POIs, polylines or polygons, base (0, 0).
std::string EmptyBody() {
  std::string b = "BLCK";
  // Six zero words after the tag make the body 28 bytes long.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  return b;
}

// Lays out a 28-byte header, 16 bytes per block row, 8 per pair, then the frames. With two blocks
// and two pairs the pair table starts at 60, the first frame at 76, the second at 124, and the
// file ends at 172.
std::string CacheBytes(uint32_t squareSize, const std::vector<CacheBlock>& blocks,
                       const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  std::string body = EmptyBody();
  uint32_t table = 28;
  uint32_t pairTable = table + 16 * uint32_t(blocks.size());
  uint32_t firstBlock = pairTable + 8 * uint32_t(pairs.size());
  std::string f = "CNDM";
  Put32(f, 8);
  Put32(f, squareSize);
  Put32(f, table);
  Put32(f, uint32_t(blocks.size()));
  Put32(f, pairTable);
  Put32(f, uint32_t(pairs.size()));
  // A 16-byte frame head, the body and the 4-byte end tag: 48 bytes here. It must match what the
  // last loop writes, or the offsets in the block table go wrong.
  uint32_t frame = 16 + uint32_t(body.size()) + 4;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // The offset is that of the "BBSD" tag, so the body lies 16 bytes further on.
    Put32(f, firstBlock + uint32_t(i) * frame);
    Put32(f, uint32_t(body.size()));
    Put32(f, blocks[i].squareId);
    // The level sits in the top five bits: 26 gives 0xD0000000 and 27 gives 0xD8000000.
    Put32(f, blocks[i].level << 27);
  }
  for (auto [k, v] : pairs) {
    Put32(f, k);
    Put32(f, v);
  }
  for (const CacheBlock& b : blocks) {
    f += "BBSD";
    Put32(f, uint32_t(body.size()));
    Put32(f, b.squareId);
    Put32(f, 0);
    f += body;
    f += "EBSD";
  }
  return f;
}

TEST(MapCacheFile, OpensValidFilesAndRefusesDamagedOnes) {
  std::string good = CacheBytes(900, {{7}, {3}}, {{5, 10}, {2, 20}});
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  // Works on a copy of the good file, so each case carries only its own damage.
  auto with = [&](const std::function<void(std::string&)>& f) {
    std::string b = good;
    f(b);
    return b;
  };
  // The patched offsets follow the layout above: 4 is the version, 16 the block count, 20 the pair
  // table's offset (60 when valid), 24 the pair count and 28 the first block row. A block count of
  // 0x10000000 times 16 bytes is 2^32, which wraps to 0 in 32-bit arithmetic.
  std::vector<Case> cases = {
      {"valid", good, true},
      {"no blocks, no pairs", CacheBytes(900, {}, {}), true},
      {"version 7", with([](std::string& b) { Set32(b, 4, 7); }), false},
      {"magic", with([](std::string& b) { b[0] = 'X'; }), false},
      {"header cut", good.substr(0, 20), false},
      {"pair table not after the block table", with([](std::string& b) { Set32(b, 20, 64); }), false},
      {"block count beyond the file", with([](std::string& b) { Set32(b, 16, 0x10000000); }), false},
      {"pair count beyond the file", with([](std::string& b) { Set32(b, 24, 0x10000000); }), false},
      {"trailing tag", with([](std::string& b) { b[b.size() - 1] = 'X'; }), false},
      {"block size differs from the frame", with([](std::string& b) { Set32(b, 28 + 4, 5); }), false},
      {"block offset beyond the file", with([](std::string& b) { Set32(b, 28, 0xFFFFFFF0); }), false},
      {"body is not a square block", with([](std::string& b) { b[ReadLe32(reinterpret_cast<const uint8_t*>(b.data()) + 28) + 16] = 'X'; }), false},
      {"cut inside the last block", good.substr(0, good.size() - 6), false},
  };
  testing_support::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("x.cash", c.bytes);
    MapCacheFile f;
    EXPECT_EQ(f.Open(dir.device() + u"x.cash"), c.opens);
    if (!c.opens) continue;
    EXPECT_EQ(f.squareSize, 900u);
  }
  dir.WriteFile("x.cash", good);
  MapCacheFile f;
  ASSERT_TRUE(f.Open(dir.device() + u"x.cash"));
  ASSERT_EQ(f.blocks.size(), 2u);
  // The file lists square 7 before square 3, so this order comes from opening it.
  EXPECT_EQ(f.blocks[0].squareId, 3u);  // sorted by square id
  ASSERT_NE(f.FindBlock(7), nullptr);
  EXPECT_EQ(f.FindBlock(7)->squareId, 7u);
  EXPECT_EQ(f.FindBlock(5), nullptr);
  EXPECT_EQ(f.pairs[0].key, 2u);
  EXPECT_EQ(f.pairValueSum, 30u);
}

TEST(CachedMapList, SquareSizes) {
  CachedMapList list;
  // The expected sizes round a request up to the next known one; a request above the largest gets
  // the largest.
  EXPECT_EQ(list.FindSquareSize(100), 120u);
  EXPECT_EQ(list.FindSquareSize(108000), 108000u);
  EXPECT_EQ(list.FindSquareSize(200000), 108000u);
  EXPECT_EQ(list.FindSquareSize(1), 30u);
}

TEST(CachedMapList, ScansTheCacheFolderIntoLayersAndReadsSquares) {
  testing_support::TempFolder dir;
  dir.MakeDir("Cash");
  std::string good = CacheBytes(900, {{7}, {3, 27}}, {});
  dir.WriteFile("Cash/a.cash", good);
  dir.WriteFile("Cash/b.cash", CacheBytes(3600, {{1}}, {}));
  dir.WriteFile("Cash/c.cash", CacheBytes(900, {{9}}, {}));
  // Forty bytes hold the whole header but only 12 bytes of the first block row.
  dir.WriteFile("Cash/damaged.cash", good.substr(0, 40));
  dir.WriteFile("Cash/other.txt", good);
  CachedMapList list;
  MapLoadProgress quiet;
  quiet.percent = [](uint32_t) {};
  {
    testing_support::LogCapture log;
    // The path passed in names an entry beside the Cash folder, not the folder itself.
    ASSERT_TRUE(list.ScanCacheDir(dir.device() + u"nivalo", 6, quiet));
    // The damaged file is the one named, and the only one.
    EXPECT_TRUE(log.Contains("Cash\\damaged.cash is no valid map cache: skipped\n")) << log.Text();
    EXPECT_EQ(log.Count("is no valid map cache"), 1u) << log.Text();
  }
  ASSERT_EQ(list.Layers().size(), 2u);
  EXPECT_EQ(list.Layers()[0]->squareSize, 900u);
  // a.cash and c.cash share square size 900, and b.cash gets a layer of its own.
  EXPECT_EQ(list.Layers()[0]->maps.size(), 2u);
  EXPECT_EQ(list.Layers()[1]->squareSize, 3600u);

  // The lookups below need this to be a.cash, the only map holding squares 7 and 3.
  auto* map = static_cast<CachedMapFile*>(list.Layers()[0]->maps[0].get());
  EXPECT_TRUE(map->IsCached());
  ASSERT_EQ(map->index.size(), 1u);  // the placeholder
  // Square 7 is read at its body; square 3's level 27 cannot be read; square 5 has no block.
  uint32_t at7 = map->cache.FindBlock(7)->offset + 16;
  uint32_t at3 = map->cache.FindBlock(3)->offset + 16;
  // Offset 28 for square 5 is the start of the block table, not a body.
  map->LoadSquares({{7, at7}, {3, at3}, {5, 28}});
  ASSERT_EQ(map->newSquares.size(), 1u);
  EXPECT_EQ(map->newSquares[0]->squareId, 7u);
  EXPECT_EQ(map->newSquares[0]->inView, 1);

  EXPECT_FALSE(list.ScanCacheDir(u"nofolder", 6, quiet));
}

}  // namespace

}  // namespace nivalo
