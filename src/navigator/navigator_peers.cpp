// The frame tick's side of the peers: the own position kept as the prime peer marker, and the
// fix of the peer the map follows when that is another one.
#include "mapdata/peer_marker.h"
#include "navigator/navigator_app.h"

namespace nivalo {

namespace {

PeerMarkerSet* Peers(const MapView* view) { return view ? view->GetPeers() : nullptr; }

}  // namespace

bool NavigatorApp::ApplyOwnFix(GpsFix* fix, bool fresh, bool create, bool demo, uint32_t now) {
  PeerMarkerSet* set = Peers(mapView);
  if (!set) return fresh;
  PeerMarker* own = set->GetOwnMarker();
  if (!own && create) own = set->AddMarker(true);
  // The own marker is the current one until the user picks another; start-up may have made it
  // (the demo's start position) without choosing it.
  if (own && !set->HasCurrent()) set->SelectPrime();
  // A GPS fix is kept only when valid; a demo point always.
  if (own && create) Peer::ApplyFix(*own, *fix, mapView->Camera().ZoomExponent(), now);
  auto* current = static_cast<PeerMarker*>(set->CurrentItem());
  if (!current || current == own) return fresh;
  const bool peerNew = (current->flags & PeerMarker::kNewFix) != 0;
  current->flags &= static_cast<uint8_t>(~PeerMarker::kNewFix);
  if (peerNew || demo) *fix = current->fix;
  return peerNew;
}

bool NavigatorApp::TakePeersChanged() {
  PeerMarkerSet* set = Peers(mapView);
  return set && set->TakeChanged();
}

bool NavigatorApp::IsOwnPeerCurrent() const {
  const PeerMarkerSet* set = Peers(mapView);
  return !set || set->IsPrimeSelected();
}

bool NavigatorApp::OwnPeerFixAfter(uint32_t since, GpsFix* fix) const {
  const PeerMarkerSet* set = Peers(mapView);
  const PeerMarker* own = set ? set->GetOwnMarker() : nullptr;
  if (!own || own->fixTick <= since) return false;
  *fix = own->fix;
  return true;
}

}  // namespace nivalo
