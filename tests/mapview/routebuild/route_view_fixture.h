// A map view on the map files of a test folder, following its own position: the prime peer is
// the cursor's marker. The route building tests write their maps, then open them.
#pragma once
#include <gtest/gtest.h>

#include "mapdata/peer_marker.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "support/temp_folder.h"

namespace nivalo {

struct RouteViewTest : ::testing::Test {
  testing_support::TempFolder dir;
  MapSet set;
  MapView view{nullptr, nullptr, "", u""};
  PeerMarkerSet peers;

  void OpenMaps() {
    MapLoadProgress quiet;
    quiet.percent = [](uint32_t) {};
    RectF start;
    ASSERT_TRUE(set.LoadMaps(dir.device(), &start, 6, RoutingParams{}, quiet));
    view.LendMapSet(&set);
    view.LendPeers(&peers);
    peers.AddMarker(true);
    peers.SelectPrime();
  }
};

}  // namespace nivalo
