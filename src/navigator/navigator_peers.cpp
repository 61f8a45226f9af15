// The frame tick's side of the peers: the own position kept as a peer, and the fix of the
// peer the map follows. Until the peer collection is wired in, the own position is the only
// peer and always the followed one.
#include "navigator/navigator_app.h"

namespace nivalo {

bool NavigatorApp::ApplyOwnFix(GpsFix* fix, bool fresh, bool create, uint32_t now) {
  if (!ownPeerShown_ && create) {
    ownPeerShown_ = 1;
    peersChanged_ = 1;
  }
  if (ownPeerShown_ && fix->fix != 0) {
    ownPeerFix_ = *fix;
    ownPeerTick_ = now;
  }
  return fresh;
}

bool NavigatorApp::TakePeersChanged() {
  const bool changed = peersChanged_ != 0;
  peersChanged_ = 0;
  return changed;
}

bool NavigatorApp::IsOwnPeerCurrent() const { return true; }

bool NavigatorApp::OwnPeerFixAfter(uint32_t since, GpsFix* fix) const {
  if (!ownPeerShown_ || ownPeerTick_ <= since) return false;
  *fix = ownPeerFix_;
  return true;
}

}  // namespace nivalo
