/*
 * Passes a position on to the hook's virtual OnPosition, whose default ignores it; a null hook is
 * skipped.
 */
#include "mapdata/map_view_hook.h"

namespace nivalo {

void MapViewHook::OnPosition(double, double, float, float) {}

int32_t MapViewHook::NotifyPosition(MapViewHook* hook, double longitude, double latitude,
                                    float speed, float heading) {
  if (hook) hook->OnPosition(longitude, latitude, speed, heading);
  return 1;
}

}  // namespace nivalo
