// A map view on the map files of a test folder, following its own position: the prime peer is
// the cursor's marker. The route building tests write their maps, then open them.
#pragma once
#include <gtest/gtest.h>

#include "mapdata/peer_marker.h"
#include "support/loaded_view.h"

namespace nivalo {

struct RouteViewTest : ::testing::Test, testing_support::LoadedView {
  PeerMarkerSet peers;

  void OpenMaps() {
    ASSERT_TRUE(Load());
    view.LendPeers(&peers);
    peers.AddMarker(true);
    peers.SelectPrime();
  }
};

}  // namespace nivalo
