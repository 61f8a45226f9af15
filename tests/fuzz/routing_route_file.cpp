// Route files: parsed from the bytes, and a parsed route laid out from its node positions as
// straight legs, indexed, guided and driven by the demo for a few steps.
#include <cstdint>
#include <vector>

#include "routing/manual_route.h"
#include "routing/route_demo.h"
#include "routing/route_progress.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<RouteNode> nodes;
  if (!ManualRoute::ParseFile(data, size, nodes)) return 0;
  ManualRoute route;
  RouteProgress progress{route};
  route.InitCellIndex({360, 3600});
  for (size_t i = 0; i < nodes.size() && i < 8; ++i) {
    RouteNode n = nodes[i];
    n.legState = 0;
    n.attached = 0;
    route.AppendNode(n, RoutePointArray{});
  }
  ValuePoint start;
  if (!progress.StartGuidance(&start, nullptr, nullptr)) return 0;
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(route);
  if (!demo) return 0;
  for (int step = 0; step < 16; ++step) {
    RouteDemoStep s = demo->Step();
    if (s.state == RouteDemoStep::kNone) break;
    progress.MatchAndCheckReroute({s.position.x, s.position.y}, {0, 0}, &s.speed);
  }
  route.RemoveNode();
  route.RemoveFirstNode();
  return 0;
}
