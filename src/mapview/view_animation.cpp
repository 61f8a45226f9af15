/*
 * Moves bound values from a start to a target at constant velocity, driven by the milliseconds
 * since the timeline started. The caller first stores the old value in the start and the new one
 * in the bound value; Begin then takes the new value as the target and puts the old one back.
 * SetDuration derives the velocity from the two, so it has to follow Begin, and Start keeps that
 * order. Each Tick then passes the elapsed time to every animator's Update.
 */
#include "mapview/view_animation.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace nivalo {

namespace {

// The step interval for a duration: the movement is quantised to `steps` jumps a second.
float StepIntervalFor(int32_t steps, float d) {
  // With 25 steps a second, 1000 ms give 25 steps of 40 ms and 100 ms give 2 steps of 50 ms. At 30
  // ms n is 0, and the whole duration becomes one step instead of a division by zero.
  int32_t n = static_cast<int32_t>(static_cast<float>(steps) * d * 0.001f);
  return n != 0 ? d / static_cast<float>(n) : d;
}

int32_t RoundToInt(double v) { return static_cast<int32_t>(std::round(v)); }

}  // namespace

// ---- ScalarAnimator ------------------------------------------------------------------------

void ScalarAnimator::Bind(float* value, const float* start, ApplyFn apply) {
  value_ = value;
  start_ = start;
  apply_ = std::move(apply);
}

void ScalarAnimator::SetLimits(float lo, float hi) {
  if (lo >= hi) return;
  if (!(maxSet && lo > upper)) {
    lower = lo;
    minSet = 1;
  }
  if (!(minSet && hi <= lower)) {
    upper = hi;
    maxSet = 1;
  }
  clampOn = 1;
}

void ScalarAnimator::Begin(int32_t tag) {
  // The target must be read before the next line overwrites the bound value, which until now holds
  // the wanted result.
  target = *value_;
  *value_ = *start_;
  lastStep = -1;
  finished = 0;
  lastElapsed = 0;
  startTag = tag;
}

void ScalarAnimator::Finish() {
  finished = 1;
  // With the target equal to the value, a SetDuration that follows computes a velocity of 0.
  target = *value_;
}

void ScalarAnimator::JumpToTarget() {
  if (!finished) *value_ = target;
}

void ScalarAnimator::SetDuration(float d) {
  velocity = d != 0 ? (target - *value_) / d : 0.0f;
  if (stepsPerSecond != 0) stepInterval = StepIntervalFor(stepsPerSecond, d);
}

void ScalarAnimator::Clamp() {
  if (!clampOn) return;
  if (minSet && *value_ < lower) *value_ = lower;
  if (maxSet && *value_ > upper) *value_ = upper;
}

void ScalarAnimator::Add(float increment) {
  previous = *value_;
  if (apply_) {
    apply_(value_, increment);
  } else {
    *value_ += increment;
  }
  Clamp();
}

void ScalarAnimator::Update(float t) {
  if (finished) return;
  previous = *value_;
  if (apply_) {
    // The callback gets only the share since the last update, so lastElapsed must be 0 at the
    // start. Without a callback the value is computed afresh from the start, and rounding errors
    // do not add up.
    apply_(value_, (t - static_cast<float>(lastElapsed)) * velocity);
  } else {
    *value_ = *start_ + t * velocity;
  }
  Clamp();
  if (stepsPerSecond != 0 && stepInterval > 0)
    lastStep = std::max(lastStep, static_cast<int32_t>(t / stepInterval));
  lastElapsed = static_cast<uint32_t>(t);
}

void ScalarAnimator::Step() {
  if (!finished) Add(velocity);
}

void ScalarAnimator::StepBy(float dt) {
  if (!finished) Add(dt * velocity);
}

// ---- PointAnimator -------------------------------------------------------------------------

void PointAnimator::Bind(Vector3i* value, const Vector3i* start) {
  value_ = value;
  start_ = start;
  accumulator[0] = value->x, accumulator[1] = value->y, accumulator[2] = value->z;
}

void PointAnimator::Begin(int32_t tag) {
  target = *value_;
  *value_ = *start_;
  lastStep = -1;
  finished = 0;
  lastElapsed = 0;
  startTag = tag;
  // The accumulator keeps the fractions that integer coordinates lose. It restarts from the start
  // point only after ResetAccumulator or the first time; otherwise Step and StepBy carry on from
  // where they were.
  if (!primed) accumulator[0] = start_->x, accumulator[1] = start_->y, accumulator[2] = start_->z;
  primed = 1;
}

void PointAnimator::Finish() {
  finished = 1;
  target = *value_;
}

void PointAnimator::JumpToTarget() {
  if (!finished) *value_ = target;
}

void PointAnimator::SetDuration(float d) {
  if (d != 0) {
    velocity[0] = (double(target.x) - value_->x) / d;
    velocity[1] = (double(target.y) - value_->y) / d;
    velocity[2] = (double(target.z) - value_->z) / d;
  } else {
    velocity[0] = velocity[1] = velocity[2] = 0;
  }
  if (stepsPerSecond != 0) stepInterval = StepIntervalFor(stepsPerSecond, d);
}

void PointAnimator::Update(float t) {
  if (finished) return;
  double elapsed = t;
  if (stepsPerSecond != 0 && stepInterval > 0) {
    // The point moves only when a new step is reached. With a 40 ms interval, t = 95 gives step 2
    // and a position for 80 ms; t = 110 is still step 2 and changes nothing. lastStep starts at -1
    // so that step 0 counts.
    int32_t k = static_cast<int32_t>(t / stepInterval);
    lastElapsed = static_cast<uint32_t>(t);
    if (k <= lastStep) return;
    lastStep = k;
    elapsed = double(k) * stepInterval;
  }
  value_->x = start_->x + RoundToInt(velocity[0] * elapsed);
  value_->y = start_->y + RoundToInt(velocity[1] * elapsed);
  value_->z = start_->z + RoundToInt(velocity[2] * elapsed);
  lastElapsed = static_cast<uint32_t>(t);
}

void PointAnimator::Step() {
  if (finished) return;
  for (int i = 0; i < 3; ++i) accumulator[i] += velocity[i];
  *value_ = Vector3i{static_cast<int32_t>(accumulator[0]), static_cast<int32_t>(accumulator[1]),
                     static_cast<int32_t>(accumulator[2])};
}

void PointAnimator::StepBy(float dt) {
  if (finished) return;
  for (int i = 0; i < 3; ++i) accumulator[i] += velocity[i] * dt;
  *value_ = Vector3i{RoundToInt(accumulator[0]), RoundToInt(accumulator[1]),
                     RoundToInt(accumulator[2])};
}

// ---- AnimationTimeline ---------------------------------------------------------------------

void AnimationTimeline::Reset() {
  running = 0;
  active = 0;
  startTick = 0;
}

void AnimationTimeline::Start(uint32_t durationMs) {
  if (startTick != 0) {
    // A start since the last stop: the new animation continues from the last frame.
    frameCount = 1;
    // Time since the last frame counts for the new animation: with the last frame at 5000 and a
    // start at 5030, the Tick below already moves the values by 30 ms.
    startTick = lastTick;
  } else {
    startTick = lastTick = platform::TickCount();
    frameCount = 0;
  }
  running = 1;
  active = 1;
  ticked = 0;
  // A hook takes over the whole loop, so it has to begin or finish the animators itself before the
  // velocities are set.
  if (startHook_) {
    startHook_();
  } else {
    for (ViewAnimator* a : animators_) a->Begin(0);
  }
  SetDuration(durationMs);
  if (frameCount > 0 && active) Tick();
}

uint8_t AnimationTimeline::Tick() {
  if (!active) return 0;
  const uint32_t now = platform::TickCount();
  const uint32_t interval = now - lastTick;
  lastInterval = interval <= 2 * duration ? interval : duration;
  running = active = ticked = 1;
  lastTick = now;
  ++frameCount;
  UpdateAll(static_cast<float>(now - startTick));
  return active;
}

void AnimationTimeline::Stop() {
  if (!active) return;
  // No frame has been computed since Start, so the values still stand at their start; the jump
  // keeps the requested change from being lost.
  if (!ticked) {
    for (ViewAnimator* a : animators_) a->JumpToTarget();
    frameCount = 1;
  }
  const uint32_t span = lastTick - startTick;
  framesPerSecond = span != 0 && lastTick > startTick
                        ? static_cast<float>(frameCount) * 1000.0f / static_cast<float>(span)
                        : 0.0f;
  Reset();
}

void AnimationTimeline::SetDuration(uint32_t ms) {
  duration = ms != 0 ? ms : 1000;
  for (ViewAnimator* a : animators_) a->SetDuration(static_cast<float>(duration));
}

void AnimationTimeline::UpdateAll(float elapsedMs) {
  for (ViewAnimator* a : animators_) a->Update(elapsedMs);
}

int32_t AnimationTimeline::GetMaxFps() const {
  if (framePeriod == 0) return 1000;
  if (framePeriod > 1000) return 1;
  return static_cast<int32_t>(1000 / framePeriod);
}

}  // namespace nivalo
