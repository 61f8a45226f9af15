// Extension point that the map view owns and that the frame tick tells the own position. No
// hook does anything here: every operation keeps its default (disabled, positions ignored), so
// the map view and the position processing keep their calls to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nivalo {

class MapViewHook {
 public:
  MapViewHook() = default;
  virtual ~MapViewHook() = default;

  virtual bool IsEnabled() const { return enabled_ != 0; }
  virtual int32_t QueryFirst() const { return 0; }
  virtual int32_t QuerySecond() const { return 0; }
  virtual int32_t QueryThird() const { return 0; }
  virtual int32_t QueryFourth() const { return 1; }
  virtual void OnPosition(double longitude, double latitude, float speed, float heading);

  // Hands the position to the hook's OnPosition; always 1.
  static int32_t NotifyPosition(MapViewHook* hook, double longitude, double latitude, float speed,
                                float heading);

 protected:
  uint32_t enabled_ = 0;
  uint32_t words_[3] = {};
};

class MapViewHookList : public MapViewHook {
 public:
  MapViewHookList() = default;
  ~MapViewHookList() override = default;

 private:
  std::vector<MapViewHook*> hooks_;  // empty: no hook is ever registered
  std::string text_;
};

}  // namespace nivalo
