/*
 * Ties the scale, rotation, tilt and position animators to one timeline and decides when they may
 * run. BindAnimators registers them and hands over BeginViewAnimators as the start hook, so it has
 * to come before StartViewAnimation. Starting and ticking both ask the tracker for leave to
 * animate and reset the timeline when it is refused.
 */
#include <cmath>

#include "mapview/map_view.h"

namespace nivalo {

void MapView::BindAnimators() {
  scaleAnimator.Bind(&autoScale, &previousScale,
                     [this](float* value, float increment) { ApplyScaleDelta(value, increment); });
  // Scale is the reciprocal of distance, so the largest distance gives the lower limit.
  scaleAnimator.SetLimits(1.0f / maxMetresAcross, 1.0f / minMetresPerPixel);
  rotationAnimator.Bind(&rotation, &rotationFrom, nullptr);
  tiltAnimator.Bind(&tilt, &tiltFrom, nullptr);
  tiltAnimator.SetLimits(0.0f, maxTilt);
  tracker_.BindPositionAnimator(positionAnimator);
  maxRotationStep = 90.0f;
  // Clearing first keeps a repeated bind from registering the animators twice.
  timeline.ClearAnimators();
  timeline.AddAnimator(&scaleAnimator);
  timeline.AddAnimator(&rotationAnimator);
  timeline.AddAnimator(&tiltAnimator);
  timeline.AddAnimator(&positionAnimator);
  timeline.SetStartHook([this] { BeginViewAnimators(); });
}

void MapView::BeginViewAnimators() {
  rotationAnimator.Begin(0);
  // The map turns by at most maxRotationStep in one animation; the next fix does the rest.
  float d = rotationAnimator.target - rotationFrom;
  // From 30 towards 200, d is 170 and is cut to 90, so the target becomes 120.
  if (std::fabs(d) > maxRotationStep) d = d < 0 ? -maxRotationStep : maxRotationStep;
  rotationAnimator.target = rotationFrom + d;
  tiltAnimator.Begin(0);
  if (followMode == FollowMode::kFollow) {
    scaleAnimator.Begin(0);
  } else {
    scaleAnimator.Finish();
  }
  positionAnimator.Begin(0);
}

void MapView::ApplyScaleDelta(float* value, float increment) const {
  // Outside follow mode the increment is dropped and the scale stays put.
  if (followMode == FollowMode::kFollow) *value += increment;
}

// True means a position exists and the tracker is idle, even if the timeline was only reset.
bool MapView::StartViewAnimation(uint32_t durationMs, int32_t /*flag*/) {
  if (tracker_.HasPosition() && !tracker_.IsBusy()) {
    if (tracker_.MayAnimate() && projectionMode == ProjectionMode::kTilted) {
      timeline.Start(durationMs);
    } else {
      timeline.Reset();
    }
    return true;
  }
  timeline.Reset();
  return false;
}

uint8_t MapView::TickAnimation() {
  if (tracker_.MayAnimate()) return timeline.Tick();
  timeline.Reset();
  return timeline.active;
}

void MapView::ResetPosition(const GpsFix& fix) {
  tracker_.ResetPosition(fix);
  for (ViewAnimator* a : std::initializer_list<ViewAnimator*>{
           &scaleAnimator, &rotationAnimator, &tiltAnimator, &positionAnimator})
    a->ResetAccumulator();
}

}  // namespace nivalo
