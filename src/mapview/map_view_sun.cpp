/*
 * Chooses the day or night skin from the sun's altitude and draws the sun's disc into the sky of
 * the tilted view. The timer tick drives both: it asks for a repaint when the sun has a screen
 * point, and runs the skin check. Drawing restarts the refresh timer, so that interval counts from
 * the last drawn frame, while each completed skin check restarts its own timer.
 */
#include <algorithm>

#include "app/tracer.h"
#include "draw/surface_canvas.h"
#include "mapview/map_view.h"

namespace nivalo {

bool MapView::OnTimer(uint32_t tick) {
  bool repaint = false;
  if (refreshTimer.IsDue(tick)) {
    POINT p;
    repaint = GetSunScreenPoint(&p, nullptr);
  }
  // The skin check stands left of the || so that it runs even when a repaint is already due.
  return UpdateDayNightSkin(tick) != 0 || repaint;
}

int MapView::UpdateDayNightSkin(uint32_t tick) {
  if (!skin || !skin->autoChange) return 0;
  bool check;
  if (tracker_.TakeFirstFix()) {
    TracerWrite(1, "First GPS DATA\n");
    check = true;
  } else {
    // Tick 0 forces a check at once, whatever the timer says.
    check = tick == 0 || dayNightTimer.IsDue(tick);
  }
  if (!check) return 0;
  const GpsFix& lastFix = tracker_.LastFix();
  const bool validFix = lastFix.fix != 0;
  // A timed check without a fix keeps the present skin and waits another period; only a forced one
  // goes on, with the configured position.
  if (tick != 0 && !validFix) {
    dayNightTimer.Reset();
    return 0;
  }
  if (validFix) {
    dayNightTimer.ComputeSun(lastFix.longitude, lastFix.latitude, &lastFix, nullptr);
  } else {
    dayNightTimer.ComputeSun(dayNightPositionDeg.x, dayNightPositionDeg.y, nullptr, nullptr);
  }
  // No hysteresis: the threshold holds at every check, at most every two minutes.
  const bool day = dayNightTimer.sun.horizon.altitude > -3.0;
  const int switched = skin->Select(day ? MapSkin::kDay : MapSkin::kNight);
  TracerWrite(1, day ? "DaySkin CurrentTime\n" : "NightSkin CurrentTime\n");
  if (switched) {
    if (skinChangedCallback) skinChangedCallback(skin->Current());
    ApplySkinColours();
  }
  dayNightTimer.Reset();
  return switched;
}

void MapView::DrawSun(const FixedMatrix3& m) {
  if (Cam().projectionMode == ProjectionMode::kTilted && camera && canvas &&
      Cam().farRow > Cam().viewRect.top) {
    const int32_t e = camera->eyeDistance;
    // The radius spans 0.533 degrees at the eye distance: 2000 gives 18 pixels, and small
    // distances stop at 10.
    const int32_t r = std::max(10, static_cast<int32_t>(float(e) * (3.14159265f / 180.0f) * 0.533f));
    const float far = static_cast<float>(Cam().farPlane);
    const int64_t x = static_cast<int32_t>(far * sunDirection[0]);
    const int64_t y = -static_cast<int32_t>(far * sunDirection[1]);
    const int64_t z = e - static_cast<int32_t>(far * sunDirection[2]);
    // The matrix carries 10 fraction bits, so 1024 stands for 1.0; the 64-bit operands keep the
    // products from overflowing before the shift.
    const Point3 q{static_cast<int32_t>((x * m.m00 + y * m.m01 + z * m.m02) >> 10),
                   static_cast<int32_t>((x * m.m10 + y * m.m11 + z * m.m12) >> 10),
                   static_cast<int32_t>((x * m.m20 + y * m.m21 + z * m.m22) >> 10)};
    POINT p;
    if (camera->ProjectPoint(&q, &p)) {
      canvas->SetBrushColor(sunColour);
      const RECT saved = canvas->GetClipRect();
      // Ending the band at the far row lets a low sun sink behind the horizon instead of covering
      // the map.
      const RECT band{Cam().skyRect.left, Cam().skyRect.top, Cam().skyRect.right, Cam().farRow};
      canvas->SetClipRect(&band);
      canvas->FillCircle(p, r);
      canvas->SetClipRect(&saved);
    }
  }
  refreshTimer.Reset();
}

}  // namespace nivalo
