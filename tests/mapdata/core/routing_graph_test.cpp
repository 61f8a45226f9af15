/*
 * Checks how the routing graph takes its settings and how a map without roads answers when its
 * routing section is read. The first test sets parameters on a bare graph, computes the cost
 * factors from them and compares the results. The second opens a file of two maps, where the first
 * has no routing graph and the second has one.
 */
#include <gtest/gtest.h>

#include "fixture_maps.h"
#include "mapdata/routing_graph.h"
#include "support/message_recorder.h"

namespace nivalo {

namespace {

TEST(RoutingGraphSettings, CostFactorsAndFilters) {
  struct Case {
    int32_t percent;
    float fraction;
  };
  // The percentage is held within 0 to 100 before it becomes a fraction: 150 gives 1.0 and -5
  // gives 0.0.
  for (Case c : {Case{150, 1.0f}, Case{-5, 0.0f}, Case{40, 0.4f}}) {
    RoutingGraph g;
    g.SetRoutingParams(4, 0.5f, 0.0695f, c.percent, 0, 0);
    EXPECT_FLOAT_EQ(c.fraction, g.shortFastFraction);
  }
  RoutingGraph g;
  g.SetRoutingParams(7, 0.5f, 0.0695f, 0, 3, 1);
  EXPECT_EQ(0u, g.costMode);
  EXPECT_EQ(4, g.vehicleBarBit);
  EXPECT_EQ(1, g.unpavedAllowed);
  g.roadParams = {RoadParam{}, RoadParam{90, 1, 0, 0, 0}};
  g.ComputeCostFactors();
  EXPECT_EQ(512u, g.roadParams[1].factor);  // fraction 0: 1024 / 2
  g.SetRoutingParams(4, 0.5f, 0.0695f, 100, 9, 0);
  EXPECT_EQ(0, g.vehicleBarBit);
  g.ComputeCostFactors();
  EXPECT_EQ(86u, g.roadParams[1].factor);
  EXPECT_EQ(5, RoadClassSpeed(0));
  EXPECT_EQ(180, RoadClassSpeed(7));
  EXPECT_EQ(50, RoadClassSpeed(8));
  EXPECT_EQ(50, RoadClassSpeed(255));
  EXPECT_EQ(nullptr, g.RoadParamAt(2));
  EXPECT_TRUE(g.AdjacencyAt(0).empty());
}

TEST(RoutingGraphSection, MapWithoutRoadsHasAnEmptySection) {
  testing_support::TempFolder dir;
  MapFileContents file;
  fixture::WriteAndOpen(dir, fixture::TwoLevelFile(), file);
  ASSERT_EQ(2u, file.maps.size());
  MapFile& m = *file.maps[0];
  testing_support::MessageRecorder recorder;
  EXPECT_FALSE(m.ProbeRoutingGraph());
  EXPECT_FALSE(m.ReadRoutingInfo(RO_ROADPARAM, true));
  EXPECT_TRUE(m.ReadRoutingInfo(RO_ROADPARAM, false));  // a table of 0 records still counts
  // An empty table still leaves one entry in the vector, so its size is not the number of records
  // read.
  EXPECT_EQ(1u, m.graph.roadParams.size());
  EXPECT_TRUE(m.ReadRoutingInfo(RO_ADJUSTMENT, false));
  EXPECT_EQ(0u, m.graph.NodeCount());
  EXPECT_EQ(0u, m.GetBrifWord40());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_TRUE(file.maps[1]->ProbeRoutingGraph());
  EXPECT_EQ(1, file.maps[1]->hasRoutingGraph);
}

}  // namespace

}  // namespace nivalo
