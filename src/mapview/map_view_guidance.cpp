// Guidance along the followed route: the position tracker's guide, on the route the view
// follows.
#include "mapview/map_view.h"
#include "routing/guidance_state.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

GuideStep MapView::Guide(const GuideFrame& frame, const float* speed) {
  return tracker_.Guide(Tracking(), frame, speed);
}

std::optional<GuidanceState> MapView::RouteFigures() const {
  return tracker_.RouteFigures(guidance_.Followed());
}

}  // namespace nivalo
