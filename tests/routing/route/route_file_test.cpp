/*
 * Saves manual routes to disk and loads them back, checking the layout byte by byte, the round
 * trip, the refusal of damaged files and what a failed save leaves behind. Each test builds its
 * nodes in memory and goes through ManualRoute's Save and Load in a temporary folder. The damage
 * cases patch a good file at fixed offsets, so they rest on the layout that the first test spells
 * out: a 28-byte header, then 65 bytes per node. The last test swaps the process-wide file
 * operations for a wrapper that fails one chosen step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mapdata/map_file.h"
#include "platform/files.h"
#include "route_fixtures.h"
#include "routing/manual_route.h"
#include "support/temp_folder.h"

using namespace routefix;
using nivalo::testing_support::TempFolder;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Lowest byte first whatever the host's byte order: 0x0A0B0C0D is appended as 0D 0C 0B 0A.
void Le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Only the position is set. The rest keeps its defaults, including the null map that is written as
// id 0xFFFFFFFF.
RouteNode Node(int32_t x, int32_t y, uint32_t value) {
  RouteNode n;
  n.position = {x, y, value};
  return n;
}

TEST(RouteFile, BytesOfATwoNodeRoute) {
  MapFile map;
  map.SetFileId(0x0A0B0C0D);
  ManualRoute r;
  RouteNode a = Node(0x01020304, -2, 7);
  a.pointIndex = 0;
  a.legCount = 2;
  a.reserved[0] = 0x11;
  a.reserved[3] = 0x44;
  a.legState = 1;
  a.map = &map;
  a.endpointWords[0] = 0x21;
  a.endpointWords[1] = 0x22;
  a.endpointWords[2] = 0x23;
  a.endpointWords[3] = 0x24;
  a.attached = 1;
  RouteNode b = Node(5, 6, 0);
  b.pointIndex = 1;
  b.length = 1.5f;
  // Assigned directly rather than through AppendNode, so the hand-picked field values reach Save
  // as they stand.
  r.nodes = {a, b};

  TempFolder dir;
  ASSERT_TRUE(r.Save(dir.device() + u"two.route"));
  // The magic, then version 2 and node count 2 as 16-bit values, then the 32-bit offset of the
  // first record, 28. The rest of the header is zero.
  std::vector<uint8_t> expected = {'R', 'D', 'A', 'T', 2, 0, 2, 0, 28, 0, 0, 0};
  expected.resize(28, 0);
  // Node a.
  for (uint32_t v : {0u, 2u, 0x11u, 0u, 0u, 0x44u, 1u, 0x0A0B0C0Du, 0x24u, 0x01020304u,
                     uint32_t(-2), 7u, 0x21u, 0x22u, 0x23u})
    Le32(expected, v);
  // The attached flag takes a single byte, so the length after it starts at offset 60 + 1 = 61 of
  // the record, and a record is 15 * 4 + 1 + 4 = 65 bytes.
  expected.push_back(1);
  Le32(expected, 0);
  // Node b: no map (-1), length 1.5 as a single-precision float.
  for (uint32_t v : {1u, 0u, 0u, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 0u, 5u, 6u, 0u, 0u, 0u, 0u})
    Le32(expected, v);
  expected.push_back(0);
  Le32(expected, 0x3FC00000);
  ASSERT_EQ(expected.size(), 28u + 2 * 65);
  EXPECT_EQ(Bytes(dir.ReadFile("two.route")), expected);

  // Loaded back, every field but the map returns.
  ManualRoute back;
  // A selection that the file knows nothing of; a successful Load must drop it to -1.
  back.selectedNode = 5;
  ASSERT_TRUE(back.Load(dir.device() + u"two.route"));
  ASSERT_EQ(back.nodes.size(), 2u);
  const RouteNode& n = back.nodes[0];
  EXPECT_EQ(n.position, a.position);
  EXPECT_EQ(n.legCount, 2u);
  EXPECT_EQ(n.legState, 1u);
  EXPECT_EQ(n.reserved[3], 0x44u);
  EXPECT_EQ(n.endpointWords[3], 0x24u);
  EXPECT_EQ(n.endpointWords[0], 0x21u);
  EXPECT_EQ(n.attached, 1);
  EXPECT_EQ(n.map, nullptr);
  EXPECT_EQ(back.nodes[1].length, 1.5f);
  EXPECT_EQ(back.nodes[1].pointIndex, 1u);
  EXPECT_EQ(back.selectedNode, -1);
}

TEST(RouteFile, RoundTripOfAStraightRoute) {
  ManualRoute r;
  for (int i = 0; i < 5; ++i) {
    const MapPoint m = M(100.0 * i, 50.0 * (i % 2));
    // No path points are given for the legs. The lengths and point indices compared below are
    // those the route held after appending, not values set by this test.
    r.AppendNode(Node(m.x, m.y, uint32_t(i)), RoutePointArray{});
  }
  TempFolder dir;
  const std::u16string path = dir.device() + u"lastroute.idx";
  ASSERT_TRUE(r.Save(path));
  ManualRoute back;
  ASSERT_TRUE(back.Load(path));
  ASSERT_EQ(back.nodes.size(), r.nodes.size());
  for (size_t i = 0; i < r.nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.nodes[i].position, r.nodes[i].position);
    EXPECT_EQ(back.nodes[i].pointIndex, r.nodes[i].pointIndex);
    EXPECT_EQ(back.nodes[i].legCount, r.nodes[i].legCount);
    EXPECT_EQ(back.nodes[i].length, r.nodes[i].length);
  }
}

// A good three-node file, damaged in turn; each damaged file is refused and leaves the nodes.
TEST(RouteFile, DamagedFilesAreRefused) {
  ManualRoute good;
  good.nodes = {Node(1, 2, 3), Node(4, 5, 6), Node(7, 8, 9)};
  TempFolder dir;
  ASSERT_TRUE(good.Save(dir.device() + u"good"));
  const std::string bytes = dir.ReadFile("good");
  struct Case {
    const char* what;
    std::string file;
  };
  // Overwrites bytes in a copy of the good file without changing its length, so a case fails for
  // the patched field and not for a wrong size.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> v) {
    std::string s = bytes;
    size_t i = at;
    for (uint8_t b : v) s[i++] = char(b);
    return s;
  };
  // In the last two cases 28 + 65 skips the header and the first node, and 36 and 40 are the
  // offsets of x and y in the second. The patched x is 0x02000001 = 33554433, one more than half
  // of the 67108864 units round the equator. Damage in a later record shows that the nodes are not
  // replaced one by one while reading.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"short header", bytes.substr(0, 27)},
      {"magic", patched(0, {'R', 'D', 'A', 'X'})},
      {"version 1", patched(4, {1, 0})},
      {"version 3", patched(4, {3, 0})},
      {"count beyond the file", patched(6, {4, 0})},
      {"count 65535", patched(6, {0xFF, 0xFF})},
      {"last record cut", bytes.substr(0, bytes.size() - 1)},
      {"x off the globe", patched(28 + 65 + 36, {0x01, 0, 0, 0x02})},
      {"y off the globe", patched(28 + 65 + 40, {0x01, 0, 0, 0xFE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("bad", c.file);
    ManualRoute r;
    // One recognisable node, so that a refused load which cleared or partly filled the route would
    // show.
    r.nodes = {Node(10, 20, 30)};
    EXPECT_FALSE(r.Load(dir.device() + u"bad"));
    ASSERT_EQ(r.nodes.size(), 1u);
    EXPECT_EQ(r.nodes[0].position.x, 10);
  }
  ManualRoute r;
  EXPECT_FALSE(r.Load(dir.device() + u"missing"));
  // A route's start alone, or no node at all, is a route the program saves: it loads.
  for (uint8_t count : {0, 1}) {
    SCOPED_TRACE(int(count));
    // All three records stay in the file and only the count shrinks, so Load has to go by the
    // count. The same route object is loaded again and again here, so each load must also replace
    // the nodes of the one before.
    dir.WriteFile("few", patched(6, {count, 0}));
    ASSERT_TRUE(r.Load(dir.device() + u"few"));
    ASSERT_EQ(r.nodes.size(), count);
    if (count) {
      EXPECT_EQ(r.nodes[0].position.x, 1);
    }
  }
  // The offset field is not read, and bytes after the records are ignored.
  dir.WriteFile("odd", patched(8, {99, 0, 0, 0}) + "trailing");
  ASSERT_TRUE(r.Load(dir.device() + u"odd"));
  EXPECT_EQ(r.nodes.size(), 3u);
  EXPECT_EQ(r.nodes[2].position.value, 9u);
}

TEST(RouteFile, MoreNodesThanTheCountHoldsAreRefusedNotTruncated) {
  ManualRoute r;
  // 65536 nodes, one more than a 16-bit count can hold; cut to 16 bits the count would read 0.
  r.nodes.resize(ManualRoute::kMaxFileNodes + 1);
  TempFolder dir;
  dir.WriteFile("lastroute.idx", "old");
  EXPECT_FALSE(r.Save(dir.device() + u"lastroute.idx"));
  EXPECT_EQ(dir.ReadFile("lastroute.idx"), "old");
  r.nodes.resize(ManualRoute::kMaxFileNodes);
  ASSERT_TRUE(r.Save(dir.device() + u"lastroute.idx"));
  const std::string bytes = dir.ReadFile("lastroute.idx");
  EXPECT_EQ(bytes.size(), 28u + 65535u * 65u);
  EXPECT_EQ(uint8_t(bytes[6]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[7]), 0xFF);
}

// Passes file operations on to the real ones, except that the step numbered by fail reports
// failure: 0 open, 1 write, 2 sync, 3 close, 4 rename; -1 fails none. Remove is passed on in every
// case, so a save that gives up can still delete what it wrote.
class FailingOps : public platform::FileSystemOps {
 public:
  explicit FailingOps(platform::FileSystemOps& real) : real_(real) {}
  int Open(const std::string& p) override { return fail == 0 ? -1 : real_.Open(p); }
  bool Write(int fd, const void* d, size_t n) override { return fail != 1 && real_.Write(fd, d, n); }
  bool Sync(int fd) override { return fail != 2 && real_.Sync(fd); }
  // The real close runs first, so the descriptor is released even when failure is reported.
  bool Close(int fd) override { return real_.Close(fd) && fail != 3; }
  bool Rename(const std::string& a, const std::string& b) override {
    return fail != 4 && real_.Rename(a, b);
  }
  void Remove(const std::string& p) override { real_.Remove(p); }
  int fail = -1;

 private:
  platform::FileSystemOps& real_;
};

TEST(RouteFile, EveryFailedStepOfTheWriteIsReportedAndKeepsTheOldFile) {
  ManualRoute r;
  r.nodes = {Node(1, 2, 3), Node(4, 5, 6)};
  TempFolder dir;
  dir.WriteFile("lastroute.idx", "old route");
  // The current operations are fetched before the wrapper is installed; fetched afterwards they
  // would be the wrapper itself, and each call would recurse.
  FailingOps ops(platform::CurrentFileSystemOps());
  platform::SetFileSystemOpsForTesting(&ops);
  for (int step = 0; step <= 4; ++step) {
    ops.fail = step;
    EXPECT_FALSE(r.Save(dir.device() + u"lastroute.idx")) << step;
    // The old text can outlive a failed write, sync or close only if the new bytes go to another
    // name and the rename comes last.
    EXPECT_EQ(dir.ReadFile("lastroute.idx"), "old route") << step;
  }
  ops.fail = -1;
  EXPECT_TRUE(r.Save(dir.device() + u"lastroute.idx"));
  // The wrapper is a local object, so it must be uninstalled before the test returns. The checks
  // since it was installed are EXPECT, not ASSERT, so that none of them can leave early and skip
  // this.
  platform::SetFileSystemOpsForTesting(nullptr);
  EXPECT_EQ(dir.ReadFile("lastroute.idx").size(), 28u + 2 * 65u);
}

}  // namespace
