/*
 * Checks what a hook list answers when nothing is set up in it, and that NotifyPosition hands a
 * position to the hook's OnPosition unchanged.
 */
#include "mapdata/map_view_hook.h"

#include <gtest/gtest.h>

namespace nivalo {

namespace {

struct RecordingHook : MapViewHook {
  void OnPosition(double lon, double lat, float speed, float heading) override {
    calls++;
    last = {lon, lat, speed, heading};
  }
  int calls = 0;
  struct {
    double lon, lat;
    float speed, heading;
  } last{};
};

}  // namespace

TEST(MapViewHook, DefaultsDoNothing) {
  MapViewHookList list;
  EXPECT_FALSE(list.IsEnabled());
  EXPECT_EQ(list.QueryFirst(), 0);
  EXPECT_EQ(list.QuerySecond(), 0);
  EXPECT_EQ(list.QueryThird(), 0);
  EXPECT_EQ(list.QueryFourth(), 1);
  EXPECT_EQ(MapViewHook::NotifyPosition(&list, 37.6, 55.75, 50, 90), 1);
  // A null hook is accepted and gives the same 1 as a real one.
  EXPECT_EQ(MapViewHook::NotifyPosition(nullptr, 0, 0, 0, 0), 1);
}

TEST(MapViewHook, NotifyPassesTheArgumentsOn) {
  RecordingHook hook;
  EXPECT_EQ(MapViewHook::NotifyPosition(&hook, 37.6, 55.75, 50.5f, 12.0f), 1);
  EXPECT_EQ(hook.calls, 1);
  // Compared exactly: 37.6 has no exact float form, so a coordinate narrowed to float on the way
  // would fail here.
  EXPECT_EQ(hook.last.lon, 37.6);
  EXPECT_EQ(hook.last.lat, 55.75);
  EXPECT_EQ(hook.last.speed, 50.5f);
  EXPECT_EQ(hook.last.heading, 12.0f);
}

}  // namespace nivalo
