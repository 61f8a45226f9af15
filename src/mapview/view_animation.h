// Smooth view changes between two GPS fixes: a timeline (a clock with a list of animators) and
// animators that each move one bound member of the map view from its start value towards a
// saved target. The timeline never ends by itself: after the duration the animators go on at
// their velocity until the next fix stops and restarts them, so a late fix does not freeze the
// moving position. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "routing/position_filter.h"

namespace nivalo {

class ViewAnimator {
 public:
  virtual ~ViewAnimator() = default;

  virtual void SetDuration(float ms) = 0;
  virtual void Update(float elapsedMs) = 0;
  virtual void Step() = 0;
  virtual void StepBy(float ms) = 0;

  // The value becomes its start value and moves towards its current value (the target).
  virtual void Begin(int32_t tag) = 0;
  // Freezes the value where it is.
  virtual void Finish() = 0;
  // Unless finished, the value becomes the target at once.
  virtual void JumpToTarget() = 0;
  void ResetAccumulator() { primed = 0; }
  void SetClampEnabled(uint8_t on) { clampOn = on; }

  uint8_t finished = 1;
  uint8_t primed = 0;
  int32_t startTag = 0;
  uint32_t lastElapsed = 0;
  int32_t stepsPerSecond = 25;
  int32_t lastStep = -1;
  uint8_t maxSet = 0, minSet = 0, clampOn = 0;
};

class ScalarAnimator : public ViewAnimator {
 public:
  // Receives each increment instead of the value being written (value, increment).
  using ApplyFn = std::function<void(float* value, float increment)>;

  void Bind(float* value, const float* start, ApplyFn apply);
  void SetLimits(float lower, float upper);

  void SetDuration(float ms) override;
  void Update(float elapsedMs) override;
  void Step() override;
  void StepBy(float ms) override;
  void Begin(int32_t tag) override;
  void Finish() override;
  void JumpToTarget() override;

  float target = 0;
  float velocity = 0;  // per ms
  float stepInterval = 0;
  float lower = 0, upper = 0;
  float previous = 0;

 private:
  void Add(float increment);
  void Clamp();
  float* value_ = nullptr;
  const float* start_ = nullptr;
  ApplyFn apply_;
};

class PointAnimator : public ViewAnimator {
 public:
  void Bind(Vector3i* value, const Vector3i* start);

  void SetDuration(float ms) override;
  void Update(float elapsedMs) override;
  void Step() override;
  void StepBy(float ms) override;
  void Begin(int32_t tag) override;
  void Finish() override;
  void JumpToTarget() override;

  Vector3i target;
  float stepInterval = 0;
  double velocity[3] = {};  // units per ms
  double accumulator[3] = {};

 private:
  Vector3i* value_ = nullptr;
  const Vector3i* start_ = nullptr;
};

class AnimationTimeline {
 public:
  void Reset();
  void Start(uint32_t durationMs);
  // Moves every animator to the elapsed time; returns the active byte.
  uint8_t Tick();
  void Stop();
  void SetDuration(uint32_t ms);
  void UpdateAll(float elapsedMs);
  void AddAnimator(ViewAnimator* a) { animators_.push_back(a); }
  void ClearAnimators() { animators_.clear(); }
  // Called by Start instead of beginning every animator.
  void SetStartHook(std::function<void()> hook) { startHook_ = std::move(hook); }
  void SetFramePeriod(uint32_t ms) { framePeriod = ms; }
  // Frames per second the period allows: 1 above 1000 ms, 1000 for 0.
  int32_t GetMaxFps() const;

  uint32_t running = 0;
  uint8_t active = 0;
  uint32_t startTick = 0;
  uint32_t lastTick = 0;
  uint32_t framePeriod = 40;
  uint32_t duration = 1000;
  uint32_t lastInterval = 0;
  uint8_t ticked = 0;
  uint32_t frameCount = 0;
  float framesPerSecond = 0;

 private:
  std::vector<ViewAnimator*> animators_;
  std::function<void()> startHook_;
};

}  // namespace nivalo
