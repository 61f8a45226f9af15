/*
 * Exercises the loading and searching of map squares on small maps that are written to a temporary
 * folder and opened again. The cache tests move a view, given as four corners in degrees, and
 * watch which squares are loaded, kept or deleted. The search tests then look for roads,
 * neighbouring squares, nodes and objects. The last test repeats the loading where square ids turn
 * negative.
 */
#include <gtest/gtest.h>

#include "fixture_maps.h"
#include "ndmwrite/synthetic.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"

namespace nivalo {

namespace {

// Writes the spec as a file, opens it and points at its first map. The folder is declared before
// the file, so the opened file is destroyed first and the folder last; map is borrowed from file.
struct GridMap {
  testing_support::TempFolder dir;
  MapFileContents file;
  MapFile* map = nullptr;

  explicit GridMap(const ndm::FileSpec& spec, uint32_t indexMode = 1) {
    fixture::WriteAndOpen(dir, spec, file, indexMode, "grid.ndm");
    map = file.maps.at(0).get();
  }
};

// The corners go around the box from (x0, y0), with x as longitude and y as latitude.
void Box(PointF out[4], float x0, float y0, float x1, float y1) {
  out[0] = {x0, y0};
  out[1] = {x1, y0};
  out[2] = {x1, y1};
  out[3] = {x0, y1};
}

TEST(ViewCache, UnchangedViewLoadsAndAgesNothing) {
  GridMap g(ndm::SyntheticGrid(200, 20));
  PointF view[4];
  Box(view, 37.601f, 55.701f, 37.609f, 55.709f);
  g.map->UpdateSquaresForView(view);
  ASSERT_EQ(1u, g.map->loadedSquares.size());
  EXPECT_EQ(1u, g.map->newSquares.size());
  EXPECT_EQ(1u, g.map->inViewCount);
  g.map->UpdateSquaresForView(view);
  // newSquares holds what the latest update loaded, not a running total, so repeating the same
  // view leaves it empty.
  EXPECT_EQ(0u, g.map->newSquares.size());
  EXPECT_EQ(1u, g.map->loadedSquares.size());
  EXPECT_EQ(0u, g.map->loadedSquares[0]->age);
  EXPECT_EQ(1u, g.map->inViewCount);
  EXPECT_FALSE(g.map->loadedSquares[0]->polylines.count() == 0);
}

TEST(ViewCache, SquareLeftBehindIsDeletedBySeventhLoadingUpdate) {
  GridMap g(ndm::SyntheticGrid(200, 20));
  PointF view[4];
  Box(view, 37.601f, 55.701f, 37.609f, 55.709f);
  g.map->UpdateSquaresForView(view);
  ASSERT_EQ(1u, g.map->loadedSquares.size());
  uint32_t first = g.map->loadedSquares[0]->squareId;
  for (int k = 1; k <= 7; ++k) {
    Box(view, 37.601f + 0.01f * float(k), 55.701f, 37.609f + 0.01f * float(k), 55.709f);
    g.map->UpdateSquaresForView(view);
    ASSERT_EQ(1u, g.map->newSquares.size()) << k;
    bool present = g.map->FindLoadedSquare(first) != nullptr;
    // Each step of 0.01 degrees brings in one new square, and the first one outlives six such
    // updates: it is still found at k = 6 and gone at k = 7.
    EXPECT_EQ(k < 7, present) << "update " << k;
  }
  EXPECT_EQ(1u, g.map->inViewCount);
  // A view outside the map's bounds deletes every square.
  Box(view, 10.0f, 10.0f, 10.01f, 10.01f);
  g.map->UpdateSquaresForView(view);
  EXPECT_TRUE(g.map->loadedSquares.empty());
}

TEST(ViewCache, CoverageOfAWideViewIsWhole) {
  GridMap g(ndm::SyntheticGrid(20, 20));
  PointF view[4];
  Box(view, 37.0f, 55.0f, 38.0f, 56.0f);
  float share = 0;
  EXPECT_TRUE(g.map->ViewCoverage(view, 1.0f, 0.5f, &share, nullptr));
  EXPECT_FLOAT_EQ(1.0f, share);
  Box(view, 10.0f, 10.0f, 10.01f, 10.01f);
  EXPECT_FALSE(g.map->ViewCoverage(view, 1.0f, 0.5f, &share, nullptr));
}

TEST(MapSearches, NearestRoadFindsTheStreetAndOneWayFlag) {
  ndm::FileSpec spec = ndm::SyntheticGrid(30, 30);
  spec.maps[0].routing.roads[0].flags = 1;  // street 1 (row 0) is one-way
  GridMap g(spec, 0);
  ASSERT_TRUE(g.map->ReadRoutingInfo(RO_ROADPARAM | RO_EXTNODES, false));
  ndm::GridOptions o;
  MapPoint p{o.originX + 5 * o.spacing + 30, o.originY + 12};  // 12 units north of row 0
  NearestRoadQuery q;
  RoadCandidateList list;
  ASSERT_TRUE(g.map->FindNearestRoad(p, {400, 400}, {1024, 10}, 400, q, list));
  ASSERT_FALSE(list.empty());
  // The point is 12 units from row 0 but 30 from the crossing street, so row 0 comes first: 12 *
  // 12 = 144 against 30 * 30 = 900.
  EXPECT_EQ(144, list[0].squaredDistance);
  EXPECT_EQ(1u, list[0].roadId);
  EXPECT_TRUE(list[0].flags & kCandidateOneWay);
  EXPECT_EQ((MapPoint{p.x, o.originY}), list[0].nearest);
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].squaredDistance, list[i].squaredDistance);
  EXPECT_TRUE(g.map->loadedSquares.empty());  // temporary squares are gone
}

TEST(MapSearches, AdjacentSquareAcrossTheBorder) {
  testing_support::TempFolder dir;
  MapFileContents file;
  fixture::WriteAndOpen(dir, fixture::TwoLevelFile(), file);
  ASSERT_EQ(2u, file.maps.size());
  MapFile& m = *file.maps[1];
  // With 1440 columns a square is a quarter of a degree wide, so column 150 starts at 37.5 E and
  // row 220 at 55 N; the id is 220 * 1440 + 150 = 316950.
  std::unique_ptr<Square> a(m.LoadSquareById(ndm::CellId(150, 220, 1440), kMaskPolylines));
  ASSERT_TRUE(a);
  MapPolyline* road1a = a->polylines[0];
  MapPoint border = road1a->points[road1a->points.count() - 1];
  AdjacentLink link;
  link.polyline = road1a;
  // The link goes in naming the line to follow and comes back naming its continuation in the next
  // square. That line belongs to b, so b must live as long as the link is used.
  std::unique_ptr<Square> b(GetAdjSquare(&m, a.get(), border, 1, nullptr, nullptr, &link));
  ASSERT_TRUE(b);
  EXPECT_EQ(ndm::CellId(151, 220, 1440), b->squareId);
  ASSERT_TRUE(link.polyline);
  EXPECT_EQ(1u, link.polyline->roadId);
  EXPECT_EQ(0, link.pointIndex);

  // A point well inside the square is near no side.
  MapPoint inside = a->polylines[0]->points[0];
  EXPECT_EQ(nullptr, GetAdjSquare(&m, a.get(), inside, 1, nullptr, nullptr, nullptr));

  SquareCache cache;
  MapPolyline* current = road1a;
  MapPoint end;
  int32_t direction = 0;
  Square* c = m.FindContinuation(a.get(), border, 1, cache, &current, &end, &direction);
  ASSERT_TRUE(c);
  // Here the cache keeps the square, so c stays a plain pointer that the test does not delete.
  EXPECT_EQ(c, cache.Find(c->squareId, &m));
  EXPECT_EQ(border, end);
  EXPECT_EQ(-1, direction);

  ValuePoint node;
  ASSERT_TRUE(m.FindNodePoint(ndm::CellId(151, 220, 1440), 101, &node));
  EXPECT_EQ(link.polyline->points[1].x, node.x);
  EXPECT_FALSE(m.FindNodePoint(ndm::CellId(151, 220, 1440), 555, &node));
}

TEST(MapSearches, ObjectsAtAPoint) {
  testing_support::TempFolder dir;
  ndm::FileSpec spec = fixture::TwoLevelFile();
  MapFileContents file;
  fixture::WriteAndOpen(dir, spec, file);
  ASSERT_EQ(2u, file.maps.size());
  MapFile& m = *file.maps[1];
  PointF view[4];
  Box(view, 37.5f, 55.0f, 38.0f, 55.5f);  // columns 150..151, rows 220..221 of the quarter degrees
  m.UpdateSquaresForView(view);
  ASSERT_FALSE(m.loadedSquares.empty());
  // Nothing is drawn in this test, so it sets the shown marks itself before the search.
  for (Square* s : m.loadedSquares) {
    for (MapPolyline* l : s->polylines) l->shown = 1;
    for (MapPoi* p : s->pois) p->shown = 1;
    for (MapPolygon* p : s->polygons) p->shown = 1;
  }
  MapPoint n100 = spec.maps[1].Square(150, 220).polylines[0].points[0];
  ObjectHitList hits;
  m.FindObjectsAt(n100, &hits, kHitPolylines | kHitPois | kHitNodes | kHitPolygons);
  ASSERT_FALSE(hits.polyline.IsEmpty());
  EXPECT_FLOAT_EQ(0.0f, hits.polyline.distance);
  ASSERT_FALSE(hits.node.IsEmpty());
  EXPECT_EQ(100u, hits.node.id);
  EXPECT_EQ(1u, hits.node.roadId);
  EXPECT_EQ(9, hits.node.type);  // the link's extra word
  EXPECT_EQ(0xFFFF, hits.node.typeHigh);
  ASSERT_FALSE(hits.poi.IsEmpty());
  ASSERT_TRUE(hits.poi.name);
  EXPECT_EQ(u"Аптека", *hits.poi.name);
  EXPECT_EQ(1, hits.poi.nameChanged);
}

}  // namespace

namespace {

// A map around 0 E 0 N: columns 359 and 0, rows -1 and 0 of 1-degree squares; ids -360, -1, 0
// and 359, sorted as signed numbers.
TEST(ViewCache, MapAcrossTheSeamAndTheEquator) {
  ndm::FileSpec spec;
  spec.maps.emplace_back();
  ndm::MapSpec& m = spec.maps[0];
  m.squareSize = 3600;
  m.level = 26;
  // Positions use 186413.52 units to a degree; half of that is 93206.76, cut to 93206.
  const int32_t half = 93206;  // half a degree
  for (int col : {359, 0})
    for (int row : {-1, 0}) {
      int32_t x = col == 359 ? -half : half, y = row < 0 ? -half : half;
      m.Square(col, row).pois.push_back({7, {x, y}, u"p"});
    }
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    GridMap g(spec, mode);
    SquareIndexEntry e;
    // An id is row * 360 + column, so row -1 gives -360 for column 0 and -1 for column 359. The
    // lookup takes ids as unsigned, where a plain comparison would put the negative ones after
    // 359.
    for (int32_t id : {-360, -1, 0, 359}) EXPECT_TRUE(g.map->FindSquare(uint32_t(id), &e)) << id;
    EXPECT_FALSE(g.map->FindSquare(uint32_t(-361), &e));
    EXPECT_FALSE(g.map->FindSquare(360, &e));
    PointF view[4];
    Box(view, -0.5f, -0.5f, 0.5f, 0.5f);
    g.map->UpdateSquaresForView(view);
    EXPECT_EQ(4u, g.map->loadedSquares.size());
    for (Square* s : g.map->loadedSquares) {
      RectI b = g.map->SquareBounds(s->squareId);
      // A plain remainder would give -1 % 360 = -1, but the column of id -1 has to come out as
      // 359.
      EXPECT_EQ(s->squareId == uint32_t(-1) || s->squareId == 359 ? 359 : 0,
                SquareIdToCell(s->squareId, 360).x);
      EXPECT_LT(b.x0, b.x1);
    }
  }
  ndm::FileSpec bad = spec;
  // The square west of column 0 is column 359, so the writer must refuse a spec that names column
  // -1.
  bad.maps[0].Square(-1, 0);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(ndm::Write(bad, bytes, &error));
}

}  // namespace

}  // namespace nivalo
