/*
 * Checks the spoken prompts and stage changes that BuildVoicePhrase derives from the guidance
 * state, one table row per situation. Each row lays a fresh three-point route, writes stage,
 * distance, speed and manoeuvre types straight into the progress object through a probe, and then
 * makes a single call. The clip names, the stage left behind and the follow-up type are read back
 * from the progress object. A second test covers what a list of clips can't show: which slot each
 * one lands in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "route_fixtures.h"

using namespace routefix;

namespace {

// Rows are filled in member order, so a new member belongs at the end with a default. A row that
// stops at stageAfter gets no following manoeuvre and no exits.
struct Case {
  const char* what;
  uint32_t stage;
  int32_t distance;
  int32_t speed;
  uint32_t type;
  std::vector<std::u16string> phrase;
  uint32_t stageAfter;
  // The following manoeuvre and the exits counted at the next one.
  int32_t toFollowing = 1000;
  uint32_t following = kManoeuvreNone;
  uint8_t exits = 0;
  uint32_t followUp = kManoeuvreNone;
};

// Leaves out empty slots, so a gap between two clips goes unnoticed here.
std::vector<std::u16string> Spoken(const GuidanceState& g) {
  std::vector<std::u16string> out;
  for (const std::u16string& s : g.phrase)
    if (!s.empty()) out.push_back(s);
  return out;
}

// Stages run 1 far, 2 approach, 3 immediate, 0 announced. Many rows sit on either side of a limit:
// at 0 km/h the immediate prompt waits at 30 m and comes at 29 m. The approach distance is cut to
// whole hundreds, so 340 m is spoken as 300.
TEST(VoicePhrase, StagesAndThresholds) {
  const std::vector<Case> cases = {
      // The worked example: 50 km/h, a right turn ahead.
      {"far, 4,700 m", 1, 4700, 50, 6, {u"Follow.ogg", u"4.ogg", u"kilometers2-4.ogg"}, 2},
      {"approach, 900 m", 2, 900, 50, 6, {}, 2},
      {"approach, 340 m", 2, 340, 50, 6, {u"After.ogg", u"300.ogg", u"Meters.ogg", u"TurnRight.ogg"}, 3},
      {"immediate, 75 m, keep left 150 m later", 3, 75, 50, 6,
       {u"TurnRight.ogg", u"Then.ogg", u"KeepLeft.ogg"}, 0, 150, 3, 0, 3},
      {"immediate, the following too far", 3, 75, 50, 6, {u"TurnRight.ogg"}, 0, 200, 3},
      {"immediate, 80 m is not yet", 3, 80, 50, 6, {}, 3},
      {"far, 10,000 m", 1, 10000, 50, 6, {}, 1},
      {"far, 9,999 m", 1, 9999, 50, 6, {u"Follow.ogg", u"9.ogg", u"kilometers.ogg"}, 2},
      {"far, 1,000 m", 1, 1000, 50, 6, {u"Follow.ogg", u"1.ogg", u"kilometer.ogg"}, 2},
      {"far, 999 m", 1, 999, 50, 6, {}, 2},
      {"far, 99 m", 1, 99, 50, 6, {}, 3},
      {"approach at 0 km/h, 100 m", 2, 100, 0, 5, {}, 2},
      {"approach at 0 km/h, 99 m", 2, 99, 0, 5, {u"After.ogg", u"0.ogg", u"Meters.ogg", u"TurnLeft.ogg"}, 3},
      {"immediate at 0 km/h, 30 m", 3, 30, 0, 5, {}, 3},
      {"immediate at 0 km/h, 29 m", 3, 29, 0, 5, {u"TurnLeft.ogg"}, 0},
      {"leaving a roundabout, no approach prompt", 2, 100, 50, 14, {}, 2},
      {"leaving a roundabout, below m + 30", 2, 79, 50, 14, {}, 3},
      {"leaving a roundabout, immediate", 3, 79, 50, 14, {u"hiway_leave.ogg"}, 0},
      {"roundabout, 2nd exit", 3, 40, 50, 13, {u"CircularMotion.ogg", u"2th_exit.ogg"}, 0, 1000, 16, 2},
      {"roundabout, 12 exits counted", 3, 40, 50, 13, {u"CircularMotion.ogg", u"10th_exit.ogg"}, 0, 1000, 16, 12},
      {"finish ahead", 2, 200, 50, 12, {u"After.ogg", u"200.ogg", u"Meters.ogg", u"FinishRoute.ogg"}, 3},
      {"finish", 3, 20, 50, 12, {u"Finish.ogg"}, 0},
      {"a finish 100 m after is not announced", 3, 60, 50, 8, {u"SharpRight.ogg"}, 0, 100, 12},
      {"announced", 0, 20, 50, 6, {}, 0},
      {"no manoeuvre", 3, 20, 50, 16, {}, 3},
      {"off route", 3, 20, 50, 15, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Route r;
    RouteProgress rp{r};
    LayStraight(r, 3, 100);
    RouteProgressProbe::Next(rp).index = 1;
    // The exit count sits above three other bits: 2 exits give 2 << 3 | 5 = 21, so reading the
    // byte without the shift would not yield 2.
    r.manoeuvres[1].flags = uint8_t((c.exits & 0x1F) << 3 | 5);
    RouteProgressProbe::Stage(rp) = c.stage;
    RouteProgressProbe::Following(rp).distance = c.toFollowing;
    RouteProgressProbe::Following(rp).type = c.following;
    RouteProgressProbe::Guidance(rp).type = c.type;
    RouteProgressProbe::Guidance(rp).announcedDistance = c.distance;
    RouteProgressProbe::Guidance(rp).speed = c.speed;
    rp.BuildVoicePhrase();
    EXPECT_EQ(Spoken(rp.Guidance()), c.phrase);
    EXPECT_EQ(rp.Stage(), c.stageAfter);
    EXPECT_EQ(rp.Guidance().followUpType, c.followUp);
  }
}

TEST(VoicePhrase, WrittenFromTheFirstEmptySlotAndOverwrittenByRerouting) {
  Route r;
  RouteProgress rp{r};
  LayStraight(r, 3, 100);
  RouteProgressProbe::Stage(rp) = 1;
  RouteProgressProbe::Guidance(rp).type = 6;
  RouteProgressProbe::Guidance(rp).announcedDistance = 2500;
  RouteProgressProbe::Guidance(rp).phrase[0] = u"earlier.ogg";
  rp.BuildVoicePhrase();
  // Slot 0 was taken, so the phrase starts at slot 1.
  EXPECT_EQ(rp.Guidance().phrase[1], u"Follow.ogg");
  EXPECT_EQ(rp.Guidance().phrase[2], u"2.ogg");
  rp.SetReroutePhrase();
  // Rerouting replaces slot 0, while the clip in slot 1 stays.
  EXPECT_EQ(rp.Guidance().phrase[0], u"ReRouting.ogg");
  EXPECT_EQ(rp.Guidance().phrase[1], u"Follow.ogg");
  EXPECT_EQ(rp.Guidance().phrase.size(), GuidanceState::kPhraseSlots);
}

}  // namespace
