/*
 * Writes small map files, reads them back through ReadMapFile and the maps it returns, and
 * compares objects, routing tables and border links with the specification they came from. The
 * damage tests patch or cut a copy of the written bytes, mostly at offsets from the writer's
 * layout, then check which maps and squares survive and which messages are recorded. Squares are
 * loaded on request through a map and belong to the caller, so the MapFileContents has to stay
 * alive while its maps are used. Further tests cover locking between threads, the text dump, the
 * specifications the writer refuses and the address section.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixture_maps.h"
#include "mapdata/map_reader.h"
#include "ndmwrite/demo_town.h"
#include "ndmwrite/ndm_dump.h"
#include "platform/text.h"
#include "support/message_recorder.h"

namespace nivalo {

namespace {

using fixture::TwoLevelFile;

// A map file on disk together with its bytes and the offsets of its blocks. Damage tests copy
// bytes, patch the copy at an offset from layout and store it with Rewrite, so the intact file at
// path stays available for comparison.
struct Written {
  testing_support::TempFolder dir;
  std::vector<uint8_t> bytes;
  ndm::Layout layout;
  std::u16string path;

  // EXPECT is used because the ASSERT macros return from the function, which a constructor doesn't
  // allow. A failed write is reported, but the test goes on.
  explicit Written(const ndm::FileSpec& spec = TwoLevelFile()) {
    std::string error;
    EXPECT_TRUE(ndm::Write(spec, bytes, &error, &layout)) << error;
    path = fixture::WriteBytes(dir, "map.ndm", bytes);
  }
  // Writes beside the intact file under a different name. Repeated calls with the default name
  // reuse the same path.
  std::u16string Rewrite(const std::vector<uint8_t>& b, const std::string& name = "bad.ndm") {
    return fixture::WriteBytes(dir, name, b);
  }
};

// Stores the low byte first, as ReadLe32 reads it. There is no bounds check, so at + 3 must lie
// inside the buffer.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A missing name is null in the object read back but empty in the specification; mapping null to
// empty lets the two compare equal.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Every object of the FileSpec's square is in the square read back, in order, exactly.
void ExpectSquareEquals(const ndm::SquareData& want, const Square& got, uint8_t mask) {
  // The counts are asserted before the loops index into the lists. A failed ASSERT leaves only
  // this helper, so the calling test continues with its next square.
  ASSERT_EQ(int32_t(want.polylines.size()), got.polylines.count());
  for (size_t i = 0; i < want.polylines.size(); ++i) {
    const ndm::Polyline& w = want.polylines[i];
    const MapPolyline& g = *got.polylines[int32_t(i)];
    EXPECT_EQ(w.type, g.type);
    EXPECT_EQ(w.name, Text(g.Name()));
    ASSERT_EQ(w.points.size(), g.points.count());
    for (size_t k = 0; k < w.points.size(); ++k) EXPECT_EQ(w.points[k], g.points[uint32_t(k)]);
    EXPECT_EQ(w.values, g.values);
    EXPECT_EQ(w.roadId, g.roadId);
    EXPECT_EQ(w.links, g.links);
  }
  // A load restricted to polylines must leave the other lists empty, even when the square in the
  // file has POIs and polygons.
  if (mask == kMaskPolylines) {
    EXPECT_EQ(0, got.pois.count());
    EXPECT_EQ(0, got.polygons.count() + got.polygonsExtra.count());
    return;
  }
  ASSERT_EQ(int32_t(want.pois.size()), got.pois.count());
  for (size_t i = 0; i < want.pois.size(); ++i) {
    EXPECT_EQ(want.pois[i].point, got.pois[int32_t(i)]->points[0]);
    EXPECT_EQ(want.pois[i].name, Text(got.pois[int32_t(i)]->Name()));
    EXPECT_EQ(want.pois[i].type, got.pois[int32_t(i)]->type);
  }
  // The specification keeps all polygons in one list, while the reader splits them by hasExtra.
  // Each target list gets its own index: plain, extra, plain is checked against polygons[0],
  // polygonsExtra[0], polygons[1]. The final values of both indexes are then the expected counts.
  int32_t plain = 0, extra = 0;
  for (const ndm::Polygon& w : want.polygons) {
    const MapPolygon* g = w.hasExtra ? got.polygonsExtra[extra++] : got.polygons[plain++];
    EXPECT_EQ(w.type, g->type);
    EXPECT_EQ(w.name, Text(g->Name()));
    EXPECT_EQ(w.extra, g->extra);
    ASSERT_EQ(w.points.size(), g->points.count());
    for (size_t k = 0; k < w.points.size(); ++k) EXPECT_EQ(w.points[k], g->points[uint32_t(k)]);
  }
  EXPECT_EQ(plain, got.polygons.count());
  EXPECT_EQ(extra, got.polygonsExtra.count());
}

TEST(MapFileRead, ReadsBackExactlyWhatWasWrittenInBothIndexModes) {
  ndm::FileSpec spec = TwoLevelFile();
  Written w(spec);
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    MapFileContents file;
    MapLoadOptions options;
    options.indexMode = mode;
    ASSERT_TRUE(ReadMapFile(w.path, options, file));
    ASSERT_TRUE(file.handle);
    EXPECT_EQ(42u, file.fileId);
    EXPECT_NE(std::u16string::npos, file.charset.find(u'Т'));
    ASSERT_EQ(2u, file.maps.size());
    for (size_t mi = 0; mi < 2; ++mi) {
      MapFile& m = *file.maps[mi];
      const ndm::MapSpec& ms = spec.maps[mi];
      EXPECT_EQ(ms.level, m.fileLevel);
      EXPECT_EQ(ms.squareSize, m.squareSize);
      EXPECT_EQ(ms.mapByte, m.mapByte);
      // The map's name is the file name without its folder.
      EXPECT_EQ(u"map.ndm", m.name);
      for (const auto& [cell, data] : ms.squares) {
        uint32_t id = ndm::CellId(cell.first, cell.second, ms.PerRow());
        for (uint8_t mask : {kMaskPolylines, kMaskAll}) {
          // LoadSquareById hands over a new square that the caller must delete, or null when the
          // id isn't there. Loading each square with both masks shows that leaving out objects
          // doesn't disturb the polylines.
          std::unique_ptr<Square> sq(m.LoadSquareById(id, mask));
          ASSERT_TRUE(sq) << cell.first << "," << cell.second;
          EXPECT_EQ(id, sq->squareId);
          ExpectSquareEquals(data, *sq, mask);
        }
      }
      // Absent ids are not found, below, between and above the records.
      EXPECT_FALSE(m.LoadSquareById(0, kMaskAll));
      EXPECT_FALSE(m.LoadSquareById(0x7FFFFFFF, kMaskAll));
    }
    uint32_t address = 0;
    // Only the second map has an address section, so the first call must report false.
    EXPECT_FALSE(file.maps[0]->GetAddressSection(&address));
    EXPECT_TRUE(file.maps[1]->GetAddressSection(&address));
    EXPECT_EQ(w.layout.maps[1].address, address);
  }
}

TEST(MapFileRead, RoutingSectionReadsBackWithGuarantees) {
  Written w;
  MapFileContents file;
  ASSERT_TRUE(ReadMapFile(w.path, MapLoadOptions{}, file));
  MapFile& m = *file.maps[1];
  // The flags choose which tables to read, and a table already in memory isn't read again. Asking
  // for road parameters a second time therefore returns false, which here means nothing new was
  // read.
  EXPECT_TRUE(m.ReadRoutingInfo(RO_ROADPARAM | RO_EXTNODES, false));
  EXPECT_FALSE(m.ReadRoutingInfo(RO_ROADPARAM, false));  // read once
  // Roads are numbered from 1, so three roads need four entries, and entry 0 holds the default
  // parameters.
  ASSERT_EQ(4u, m.graph.roadParams.size());
  EXPECT_EQ(RoadParam{}.speed, m.graph.roadParams[0].speed);
  EXPECT_EQ(90, m.graph.roadParams[1].speed);
  EXPECT_EQ(86u, m.graph.roadParams[1].factor);  // 1024 / (1.5 * 7.255 + 1)
  EXPECT_EQ(50, m.graph.roadParams[3].speed);     // class 8
  EXPECT_EQ(1, m.graph.roadParams[2].flags);
  EXPECT_EQ(2u, m.graph.borderNodes.size());
  EXPECT_TRUE(m.ProbeRoutingGraph());
  // Two of these tables were read above, but the call still returns true because the others are
  // new.
  EXPECT_TRUE(m.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));
  const RoutingGraph& g = m.graph;
  ASSERT_EQ(4u, g.NodeCount());
  EXPECT_EQ((std::vector<GraphEdge>{{1, 1, 500}, {3, 3, 900}}),
            std::vector<GraphEdge>(g.AdjacencyAt(0).begin(), g.AdjacencyAt(0).end()));
  // Edges of node k lie from offset k up to, but not including, offset k + 1. Four nodes need five
  // offsets: nodes 0 and 1 have two edges each, nodes 2 and 3 one each, six in total.
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 4, 5, 6}), g.EdgeOffsets());
  ASSERT_EQ(1u, g.variants.count(102));
  EXPECT_EQ(2u, g.variants.at(102).size());
  EXPECT_EQ(3u, g.variants.at(102).begin()->graphNode);  // ordered by key b: 100 before 101
  EXPECT_EQ((std::vector<uint32_t>{102}), g.aliases.at(3));
  ASSERT_EQ(2u, g.turnRestrictions.size());
  EXPECT_TRUE(std::is_sorted(g.turnRestrictions.begin(), g.turnRestrictions.end(), TurnRestrictionLess));
  EXPECT_EQ(1234u, m.GetBrifWord40());
  // Code that walks the graph can index nodes and roads by what an edge holds only if the reader
  // keeps both in range.
  for (const GraphEdge& e : g.Edges()) {
    EXPECT_LT(e.node, g.NodeCount());
    EXPECT_TRUE(g.RoadParamAt(e.road));
  }
  // Clearing drops the adjacency but keeps the border nodes. It also makes the tables readable
  // again, so the next read returns true.
  m.graph.ClearRoutingInfo();
  EXPECT_FALSE(m.graph.HasAdjacency());
  EXPECT_TRUE(m.graph.Edges().empty());
  EXPECT_EQ(2u, m.graph.borderNodes.size());
  EXPECT_TRUE(m.ReadRoutingInfo(15, false));
  EXPECT_EQ(4u, m.graph.NodeCount());
}

TEST(MapFileRead, BorderLinkReaderReleasesTheLockOnEveryPath) {
  Written w;
  MapFileContents file;
  ASSERT_TRUE(ReadMapFile(w.path, MapLoadOptions{}, file));
  MapFile& m = *file.maps[1];
  // The attempt is made on another thread because a thread can't learn from try_lock whether it
  // holds a lock itself. If the attempt succeeds, the lock is given back at once so the probe
  // changes nothing. The join comes before free is read, so there is no race on it.
  auto lockIsFree = [&] {
    bool free = false;
    std::thread t([&] {
      free = m.Handle()->lock->try_lock();
      if (free) m.Handle()->lock->unlock();
    });
    t.join();
    return free;
  };
  std::vector<std::pair<uint32_t, std::vector<AdjNodeLink>>> all;
  ASSERT_TRUE(m.ReadAllAdjNodes(&all));
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(100u, all[0].first);
  EXPECT_EQ((std::vector<AdjNodeLink>{{5, 900, 77}, {6, 901, 78}}), all[0].second);
  EXPECT_TRUE(lockIsFree());

  // A successful begin keeps the lock held between calls, so a caller that stops early must abort.
  // Otherwise other reads of the file would wait for it.
  ASSERT_TRUE(m.BeginReadAdjNodes());
  EXPECT_FALSE(lockIsFree());
  m.AbortReadAdjNodes();
  EXPECT_TRUE(lockIsFree());

  // Map 0 has no border links: false and the lock stays free.
  EXPECT_FALSE(file.maps[0]->BeginReadAdjNodes());
  EXPECT_TRUE(lockIsFree());

  // A record cut short fails and releases the lock.
  std::vector<uint8_t> b = w.bytes;
  uint32_t brif = w.layout.maps[1].routing;
  // Offsets in the routing section count from the end of its 44-byte header. The word at +4 leads
  // to the border links, the one at +8 to the adjacency.
  uint32_t adjStart = brif + 44 + ReadLe32(&b[brif + 4]);
  b[adjStart + 4] = 0xFF;  // link count 255: beyond the file
  b.resize(adjStart + 40);
  MapFileContents bad;
  ASSERT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, bad));
  ASSERT_EQ(2u, bad.maps.size());
  MapFile& bm = *bad.maps[1];
  // Either outcome is accepted: the damage may be found at the beginning or while reading the
  // first record. What counts is that the lock is free afterwards.
  bool started = bm.BeginReadAdjNodes();
  if (started) {
    uint32_t id;
    std::vector<AdjNodeLink> links;
    EXPECT_FALSE(bm.ReadNextAdjNode(&id, &links));
  }
  bool free = false;
  std::thread([&] {
    free = bm.Handle()->lock->try_lock();
    if (free) bm.Handle()->lock->unlock();
  }).join();
  EXPECT_TRUE(free);
}

// Both maps come from one file, so reads from two threads would disturb each other's file position
// if the lock didn't cover a whole read.
TEST(MapFileRead, TwoThreadsReadDifferentSquaresOfOneFile) {
  ndm::FileSpec spec = TwoLevelFile();
  Written w(spec);
  MapFileContents file;
  ASSERT_TRUE(ReadMapFile(w.path, MapLoadOptions{}, file));  // index mode 1: searches read too
  MapFile& m0 = *file.maps[0];
  MapFile& m1 = *file.maps[1];
  std::atomic<int> failures{0};
  auto reader = [&](MapFile& m, const ndm::MapSpec& ms) {
    for (int round = 0; round < 150; ++round)
      for (const auto& [cell, data] : ms.squares) {
        std::unique_ptr<Square> sq(m.LoadSquareById(ndm::CellId(cell.first, cell.second, ms.PerRow()), kMaskAll));
        // The null test comes first so that the later conditions can use the square. Point 0 is
        // compared only when the square should have a polyline; a read from the wrong position
        // would change it or the counts.
        if (!sq || sq->polylines.count() != int32_t(data.polylines.size()) ||
            sq->pois.count() != int32_t(data.pois.size()) ||
            (data.polylines.size() && sq->polylines[0]->points[0] != data.polylines[0].points[0]))
          ++failures;
      }
  };
  // std::thread copies its arguments, and a copy can't bind to the reader's MapFile reference.
  // std::ref passes the map itself, and it must outlive the join.
  std::thread a(reader, std::ref(m0), std::cref(spec.maps[0]));
  std::thread b(reader, std::ref(m1), std::cref(spec.maps[1]));
  a.join();
  b.join();
  EXPECT_EQ(0, failures.load());
}

// ---- damaged files ----------------------------------------------------------------------------

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const ndm::Layout&)> apply;
  const char16_t* message;  // expected message when maps and squares are read; null: none
};

// The offset of the first record head of map 1's square (150, 220).
uint32_t FirstRecord(const ndm::Layout& l) { return l.maps[1].blocks[0].second + 28; }

TEST(MapFileDamage, EachFieldMadeWrongGivesTheMessageAndNoCrash) {
  Written w;
  // Each entry spoils one field and names the complaint it should cause. Faults in an index block,
  // a square block, an object or the routing section give different messages, so the text shows
  // how far the reader got before it noticed.
  const std::vector<Damage> cases = {
      {"second index block magic", [](auto& b, auto& l) { b[l.maps[1].indexBlock] = 'X'; },
       u"Error in .ndm - wrong index block position"},
      {"level above 26", [](auto& b, auto& l) { b[l.maps[0].indexBlock + 5] = 27; },
       u"Error in .ndm - wrong index block position"},
      {"square size 0", [](auto& b, auto& l) { Put32(b, l.maps[0].indexBlock + 12, 0); },
       u"Error in .ndm - wrong index block position"},
      {"square size 1001", [](auto& b, auto& l) { Put32(b, l.maps[0].indexBlock + 12, 1001); },
       u"Error in .ndm - wrong index block position"},
      {"record count beyond the file", [](auto& b, auto& l) { Put32(b, l.maps[1].indexBlock + 8, 0x10000000); },
       u"Error in .ndm - wrong index block position"},
      {"block magic", [](auto& b, auto& l) { b[l.maps[1].blocks[0].second] = 'X'; },
       u"Error in .ndm - wrong block position"},
      {"block offset beyond the file", [](auto& b, auto& l) { Put32(b, l.maps[1].firstRecord + 4, 0x7FFFFFF0); },
       u"Error in .ndm - wrong block position"},
      {"polyline kind", [](auto& b, auto& l) { b[FirstRecord(l)] = 0x61; },
       u"Error in .ndm - wrong PolyLine data"},
      {"polyline point count", [](auto& b, auto& l) { b[FirstRecord(l) + 4] = 0xFF; b[FirstRecord(l) + 5] = 0xFF; },
       u"Error in .ndm - wrong PolyLine data"},
      {"polyline count", [](auto& b, auto& l) { Put32(b, l.maps[1].blocks[0].second + 8, 0xFFFFFFF); },
       u"Error in .ndm - wrong PolyLine data"},
      {"poi kind", [](auto& b, auto& l) {
         // Square (150, 220) of map 1 holds 2 polylines then its POI; find the POI head by kind.
         size_t at = FirstRecord(l);
         // The POI's offset isn't in the layout, so its head is searched by kind 1 and the two
         // bytes at +2. Only the first match is changed, to a kind that isn't accepted for a POI.
         for (size_t i = at; i + 4 < b.size(); ++i)
           if (b[i] == 1 && b[i + 2] == 0x2b && b[i + 3] == 0) { b[i] = 4; break; }
       },
       u"Error in .ndm - wrong POI data"},
      {"polygon kind", [](auto& b, auto& l) {
         // The polygon is in the second square's block. The search starts 28 bytes in, past the
         // block's head, so the head can't match by chance.
         size_t at = l.maps[1].blocks[1].second;
         for (size_t i = at + 28; i + 4 < b.size(); ++i)
           if (b[i] == 3 && b[i + 2] == 0x60 && b[i + 3] == 0) { b[i] = 1; break; }
       },
       u"Error in .ndm - wrong polygon data"},
      {"routing magic", [](auto& b, auto& l) { b[l.maps[1].routing] = 'X'; },
       u"Error in .ndm - wrong block route position"},
      {"routing node count", [](auto& b, auto& l) { Put32(b, l.maps[1].routing + 16, 0x40000000); },
       u"Error in .ndm - wrong block route position"},
      {"routing road count", [](auto& b, auto& l) { Put32(b, l.maps[1].routing + 12, 0x40000000); },
       u"Error in .ndm - wrong block route position"},
      {"edge target", [](auto& b, auto& l) {
         // A node's record is one byte for its edge count followed by 12 bytes per edge, with the
         // road at +0 and the target node at +4. The first target therefore lies at adj + 1 + 4,
         // and node 4 is the first value out of range.
         uint32_t adj = l.maps[1].routing + 44 + ReadLe32(&b[l.maps[1].routing + 8]);
         Put32(b, adj + 1 + 4, 4);  // first edge of node 0 leads to node 4 of 4
       },
       u"Error in .ndm - wrong block route position"},
      {"edge road", [](auto& b, auto& l) {
         uint32_t adj = l.maps[1].routing + 44 + ReadLe32(&b[l.maps[1].routing + 8]);
         Put32(b, adj + 1, 4);  // road 4 of 3
       },
       u"Error in .ndm - wrong block route position"},
      {"variant graph node", [](auto& b, auto& l) {
         uint32_t adj = l.maps[1].routing + 44 + ReadLe32(&b[l.maps[1].routing + 8]);
         // The four node records have 2, 2, 1 and 1 edges, so they take 25 + 25 + 13 + 13 = 76
         // bytes, and the variants follow. If the fixture's graph changes, this sum must change
         // with it.
         uint32_t variants = adj + (1 + 24) + (1 + 24) + (1 + 12) + (1 + 12);
         Put32(b, variants + 6 + 16, 9);
       },
       u"Error in .ndm - wrong block route position"},
      {"alias node", [](auto& b, auto& l) {
         uint32_t adj = l.maps[1].routing + 44 + ReadLe32(&b[l.maps[1].routing + 8]);
         // The variants of the fixture take 6 bytes and then two entries of 20 bytes each, which
         // puts the aliases 46 bytes further on.
         uint32_t aliases = adj + (1 + 24) + (1 + 24) + (1 + 12) + (1 + 12) + 6 + 40;
         Put32(b, aliases, 77);
       },
       u"Error in .ndm - wrong block route position"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> b = w.bytes;
    d.apply(b, w.layout);
    testing_support::MessageRecorder recorder;
    const std::u16string path = w.Rewrite(b);
    // Both index modes must cope with the damage. The messages of both go to one recorder, and the
    // first one is compared.
    for (uint32_t mode : {0u, 1u}) {
      MapFileContents file;
      MapLoadOptions options;
      options.indexMode = mode;
      if (!ReadMapFile(path, options, file)) continue;
      for (auto& m : file.maps) {
        // Every cell within the map's bounds is requested, including cells without a square, for
        // which the result is null and delete does nothing. Negative rows wrap as unsigned, which
        // gives the same ids as in the file.
        for (int32_t r = m->squareBounds.y0; r <= m->squareBounds.y1; ++r)
          for (int32_t c = m->squareBounds.x0; c <= m->squareBounds.x1; ++c)
            delete m->LoadSquareById(uint32_t(c) + uint32_t(r) * m->squaresPerRow, kMaskAll);
        m->ReadRoutingInfo(31, false);
        const RoutingGraph& g = m->graph;
        // Holds after a refused read as well: an empty edge list passes, but a half-checked one
        // with a target out of range does not.
        for (const GraphEdge& e : g.Edges()) EXPECT_LT(e.node, g.NodeCount());
      }
    }
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(u"Error", recorder.messages[0].caption);
    EXPECT_EQ(path + u": " + d.message, recorder.messages[0].text);
  }
}

// A map of the demo town cut short or garbled, as a card copy or a bad sector leaves it: every
// message about it names the file.
TEST(MapFileDamage, CutOrGarbledMapsAreNamedInEveryMessage) {
  Written w(ndm::BuildDemoTown().maps[0].second);
  const size_t size = w.bytes.size();
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (int eighth = 1; eighth < 8; ++eighth)
    cases.push_back({"cut at " + std::to_string(eighth) + "/8",
                     std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + long(size * eighth / 8))});
  for (int eighth = 1; eighth < 8; ++eighth) {
    std::vector<uint8_t> b = w.bytes;
    // XOR with a nonzero value changes each of the 64 bytes, whatever it held, so the garbling
    // can't leave the file as it was.
    for (size_t i = size * eighth / 8; i < std::min(size, size * eighth / 8 + 64); ++i) b[i] ^= 0x5A;
    cases.push_back({"garbled at " + std::to_string(eighth) + "/8", b});
  }
  int named = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::MessageRecorder recorder;
    const std::u16string path = w.Rewrite(c.bytes, "nivalsk.ndm");
    MapFileContents file;
    if (ReadMapFile(path, MapLoadOptions{}, file)) {
      for (auto& m : file.maps) {
        for (int32_t r = m->squareBounds.y0; r <= m->squareBounds.y1; ++r)
          for (int32_t col = m->squareBounds.x0; col <= m->squareBounds.x1; ++col)
            delete m->LoadSquareById(uint32_t(col) + uint32_t(r) * m->squaresPerRow, kMaskAll);
        m->ReadRoutingInfo(31, false);
      }
    }
    for (const auto& message : recorder.messages) {
      // rfind with position 0 looks for the prefix at the start only, so a path further inside the
      // text doesn't count.
      EXPECT_EQ(message.text.rfind(path + u": Error in .ndm - ", 0), 0u)
          << platform::Utf16ToUtf8(message.text);
      ++named;
    }
  }
  // This counts messages and not cases, so one damaged file can add several, and a case without a
  // message is no failure by itself.
  EXPECT_GE(named, 7);  // most damages are found
}

TEST(MapFileDamage, RefusedIndexBlockSkipsItsRecordsAndTheNextMapIsRead) {
  Written w;
  std::vector<uint8_t> b = w.bytes;
  // A level of 30 is above the limit of 26. The reader must still step over this block's records
  // to find the next index block, so the 900 map becomes maps[0].
  b[w.layout.maps[0].indexBlock + 5] = 30;
  testing_support::MessageRecorder recorder;
  MapFileContents file;
  ASSERT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
  ASSERT_EQ(1u, file.maps.size());
  EXPECT_EQ(900u, file.maps[0]->squareSize);
  // 1440 is the number of squares per row at size 900: 1296000 / 900.
  std::unique_ptr<Square> sq(file.maps[0]->LoadSquareById(ndm::CellId(150, 220, 1440), kMaskAll));
  EXPECT_TRUE(sq);
}

// A square raster wider than the world (a square of more than 720 degrees) drops its map
// without a message; the file stays recorded even when no map is left, so its id still counts
// in the map set's identity.
TEST(MapFileDamage, TooWideSquareRasterDropsTheMapSilently) {
  Written w;
  const uint32_t tooWide = 2592000 * 2;  // 1440 degrees per square
  {
    testing_support::MessageRecorder recorder;
    std::vector<uint8_t> b = w.bytes;
    Put32(b, w.layout.maps[0].indexBlock + 12, tooWide);
    MapFileContents file;
    ASSERT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
    ASSERT_EQ(1u, file.maps.size());
    EXPECT_EQ(900u, file.maps[0]->squareSize);
    std::unique_ptr<Square> sq(file.maps[0]->LoadSquareById(ndm::CellId(150, 220, 1440), kMaskAll));
    EXPECT_TRUE(sq);
    EXPECT_TRUE(recorder.messages.empty());
  }
  {
    testing_support::MessageRecorder recorder;
    std::vector<uint8_t> b = w.bytes;
    for (const auto& m : w.layout.maps) Put32(b, m.indexBlock + 12, tooWide);
    MapFileContents file;
    ASSERT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
    EXPECT_TRUE(file.maps.empty());
    EXPECT_TRUE(file.handle);  // recorded
    // The file id is the 32-bit word at offset 4 of the header, and it is available even though no
    // map was kept.
    EXPECT_EQ(ReadLe32(&w.bytes[4]), file.fileId);
    EXPECT_TRUE(recorder.messages.empty());
  }
}

TEST(MapFileDamage, HeaderFaultsAndTooManyLinks) {
  Written w;
  {
    testing_support::MessageRecorder recorder;
    std::vector<uint8_t> b = w.bytes;
    b[3] = 0x1B;  // "NDM" followed by another byte: skipped silently
    MapFileContents file;
    EXPECT_FALSE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
    EXPECT_TRUE(recorder.messages.empty());
  }
  {
    testing_support::MessageRecorder recorder;
    std::vector<uint8_t> b = w.bytes;
    // A broken first block still returns true, unlike the unrecognised header above, but the
    // handle stays empty and one message is shown.
    b[w.layout.maps[0].indexBlock] = 'b';  // first block: no map holds the file
    MapFileContents file;
    EXPECT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
    EXPECT_TRUE(file.maps.empty());
    EXPECT_FALSE(file.handle);
    EXPECT_EQ(1u, recorder.messages.size());
  }
  {
    // Zero index blocks: no map, but the file is recorded.
    std::vector<uint8_t> b = w.bytes;
    // The number of index blocks is stored at offset 444. Zero is a valid count, so the file is
    // kept open here, in contrast to the broken block before.
    Put32(b, 444, 0);
    MapFileContents file;
    EXPECT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
    EXPECT_TRUE(file.maps.empty());
    EXPECT_TRUE(file.handle);
  }
  for (int which : {0, 1}) {
    // Square (151, 220): road1b then road2. More links than points on road2: the square keeps
    // the polylines before it, and nothing is shown. A link point outside road2 is no reason
    // to drop anything: the whole square is read.
    testing_support::MessageRecorder recorder;
    std::vector<uint8_t> b = w.bytes;
    uint32_t block = w.layout.maps[1].blocks[1].second;
    // Find road2's link count: road id 2 followed by count 2.
    for (size_t i = block + 28; i + 8 < b.size(); ++i)
      if (ReadLe32(&b[i]) == 2 && ReadLe32(&b[i + 4]) == 2) {
        if (which == 0) Put32(b, i + 4, 9);
        else b[i + 8 + 8] = 3;  // second link's point index 3 of 3 points
        break;
      }
    MapFileContents file;
    ASSERT_TRUE(ReadMapFile(w.Rewrite(b), MapLoadOptions{}, file));
    std::unique_ptr<Square> sq(file.maps[1]->LoadSquareById(ndm::CellId(151, 220, 1440), kMaskAll));
    ASSERT_TRUE(sq);
    if (which == 0) {
      // Reading stops at the bad polyline, so road1b stays while road2 and the polygons after it
      // are left out.
      EXPECT_EQ(1, sq->polylines.count());
      EXPECT_EQ(0, sq->polygons.count());
    } else {
      // The intact file supplies the expected counts, so the test needn't repeat the fixture's
      // numbers.
      MapFileContents intact;
      ASSERT_TRUE(ReadMapFile(w.path, MapLoadOptions{}, intact));
      std::unique_ptr<Square> good(intact.maps[1]->LoadSquareById(ndm::CellId(151, 220, 1440), kMaskAll));
      ASSERT_TRUE(good);
      ASSERT_EQ(2, sq->polylines.count());
      EXPECT_EQ(good->polygons.count(), sq->polygons.count());
      EXPECT_EQ(good->pois.count(), sq->pois.count());
      const MapPolyline& road2 = *sq->polylines[1];
      EXPECT_EQ(3u, road2.links[1].pointIndex);
      // The bad index is kept in the link, and LinkPoint answers with the first point when the
      // index is out of range. Code that uses pointIndex directly must check it against the number
      // of points.
      const ValuePoint p = road2.LinkPoint(road2.links[1]);
      EXPECT_EQ(road2.points[0].x, p.x);
      EXPECT_EQ(road2.points[0].y, p.y);
    }
    EXPECT_TRUE(recorder.messages.empty());
  }
}

TEST(MapFileDamage, TruncatedFilesNeverCrash) {
  Written w;
  testing_support::MessageRecorder recorder;
  // Both steps are odd, so the parity of the length changes each time and the two index modes take
  // turns. The step is finer after the first 600 bytes.
  for (size_t len = 0; len < w.bytes.size(); len += (len < 600 ? 13 : 5)) {
    std::vector<uint8_t> b(w.bytes.begin(), w.bytes.begin() + long(len));
    MapFileContents file;
    MapLoadOptions options;
    options.indexMode = len % 2;
    if (!ReadMapFile(w.Rewrite(b), options, file)) continue;
    for (auto& m : file.maps) {
      // A cut file may have lost a map, so a map's place in the list doesn't identify it. Its
      // square size selects the matching layout entry instead.
      for (const auto& [id, offset] : w.layout.maps[m->squareSize == 900 ? 1 : 0].blocks)
        delete m->LoadSquareById(id, kMaskAll);
      m->ReadRoutingInfo(31, false);
      m->ReadAllAdjNodes(nullptr);
      // This thread has finished its reads, so the lock must be free however they ended. It is
      // released again at once, or the next map of the same file would find it taken.
      EXPECT_TRUE(m->Handle()->lock->try_lock());
      m->Handle()->lock->unlock();
    }
  }
}

TEST(MapFileDump, DumpListsObjectsAndTables) {
  Written w;
  std::string text;
  // The checks below look for single lines anywhere in the dump, so they don't fix the order of
  // its parts.
  ASSERT_TRUE(ndm::DumpMapFile(w.path, text));
  EXPECT_NE(std::string::npos, text.find("polyline type 16 name \"Ленинский проспект\" road 1 links 1"));
  EXPECT_NE(std::string::npos, text.find("poi type 42"));
  EXPECT_NE(std::string::npos, text.find("polygon type 19 extra -12"));
  EXPECT_NE(std::string::npos, text.find("variant 102: a 2 b 101 third 0 target 1 graph node 2"));
  EXPECT_NE(std::string::npos, text.find("restriction 0 1 2 roads 1 2"));
  EXPECT_NE(std::string::npos, text.find("border link 100 -> 901 first 6 cost 78"));
}

TEST(MapFileWriter, RefusesWhatTheReaderRelysOn) {
  struct Case {
    const char* what;
    std::function<void(ndm::FileSpec&)> apply;
  };
  // Each entry breaks one rule in a valid specification. Map 0 stores coordinates in steps of 4
  // units, so +1 falls off the grid, and 40000 steps exceed 32767, the largest packed value. The
  // routing cases use node 9 of 4 and road 9 of 3.
  const std::vector<Case> cases = {
      {"off grid", [](auto& f) { f.maps[0].Square(37, 55).pois[0].point.x += 1; }},
      {"packed range", [](auto& f) { f.maps[0].Square(37, 55).pois[0].point.x += 4 * 40000; }},
      {"name length", [](auto& f) { f.maps[0].Square(37, 55).pois[0].name = std::u16string(128, u'a'); }},
      {"links order", [](auto& f) { std::swap(f.maps[1].Square(151, 220).polylines[1].links[0], f.maps[1].Square(151, 220).polylines[1].links[1]); }},
      {"edge target", [](auto& f) { f.maps[1].routing.adjacency[0][0].node = 9; }},
      {"edge road", [](auto& f) { f.maps[1].routing.adjacency[0][0].road = 9; }},
      {"edge not walkable", [](auto& f) { f.maps[1].routing.adjacency[2][0].road = 3; }},
      {"level", [](auto& f) { f.maps[1].level = 27; }},
      {"square size", [](auto& f) { f.maps[1].squareSize = 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh specification for each case keeps one fault from hiding the next.
    ndm::FileSpec f = TwoLevelFile();
    c.apply(f);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ndm::Write(f, bytes, &error));
    EXPECT_FALSE(error.empty());
  }
  // Two copies of one fixture share the same file id, which the check must refuse.
  ndm::FileSpec a = TwoLevelFile(), b = TwoLevelFile();
  std::string error;
  EXPECT_FALSE(ndm::CheckUniqueFileIds({&a, &b}, &error));
}

}  // namespace

namespace {

// Walks the address section the way the address index builder reads it.
TEST(MapFileWriter, AddressSectionFollowsTheBuildersReading) {
  Written w;
  const std::vector<uint8_t>& b = w.bytes;
  // Offsets inside the section count from base, which is 36 bytes after its start, and not from
  // the start of the file.
  uint32_t start = w.layout.maps[1].address, base = start + 36;
  ASSERT_EQ(0, std::memcmp(&b[start], "BADR", 4));
  EXPECT_EQ(1, b[start + 5]);
  size_t p = base + ReadLe32(&b[start + 16]);
  // A name is one byte for its length in UTF-16 units, followed by the units, low byte first. The
  // position moves on by 1 + 2 * length, so names and words can be read one after another.
  auto name = [&](size_t& at) {
    std::u16string s;
    uint8_t n = b[at++];
    for (uint8_t i = 0; i < n; ++i, at += 2) s.push_back(char16_t(ReadLe16(&b[at])));
    return s;
  };
  auto u32 = [&](size_t& at) {
    uint32_t v = ReadLe32(&b[at]);
    at += 4;
    return v;
  };
  EXPECT_EQ(u"Россия", name(p));
  EXPECT_EQ(1u, u32(p));
  // Each level stores the number of its children and the offset of the first one, so the walk
  // descends from country to region to city.
  p = base + u32(p);
  EXPECT_EQ(u"Москва", name(p));
  EXPECT_EQ(1u, u32(p));
  p = base + u32(p);
  EXPECT_EQ(u"Москва", name(p));
  uint32_t attributes = u32(p);
  // Skips one word between the attribute count and the attributes; without this the triples below
  // would be read four bytes off.
  u32(p);
  uint32_t streets = 0, streetPoints = 0, cityPoints = 0, cityCount = 0;
  for (uint32_t i = 0; i < attributes; ++i) {
    // The declarators run from left to right, so the three words are read in file order: kind,
    // count, offset. Kind 2 leads to the streets and kind 1 to the city's own position; other
    // kinds are passed over.
    uint32_t kind = u32(p), bv = u32(p), av = u32(p);
    if (kind == 2) streets = bv, streetPoints = av;
    if (kind == 1) cityCount = bv, cityPoints = av;
  }
  uint32_t table = u32(p);
  EXPECT_EQ(1u, streets);
  EXPECT_EQ(1u, cityCount);
  size_t c = base + cityPoints;
  EXPECT_EQ(4, b[c]);  // flags 4: the city's position
  // The street's record also begins with a flag byte, so its name index starts one byte in.
  size_t s = base + streetPoints + 1;
  uint32_t nameIndex = u32(s);
  EXPECT_EQ(0u, nameIndex);
  size_t t = base + table;
  // The table holds an offset and a count of houses for each street, and its first entry belongs
  // to the only street.
  uint32_t houses = u32(t), houseCount = u32(t);
  EXPECT_EQ(1u, houseCount);
  size_t h = base + houses + 5;
  EXPECT_EQ(u"7", name(h));
  // Street names are kept apart from the streets. Index 0 is the first string, so the name can be
  // read right at the start of the string list.
  size_t strings = base + ReadLe32(&b[start + 32]);
  EXPECT_EQ(u"Тверская", name(strings));
}

}  // namespace

}  // namespace nivalo
