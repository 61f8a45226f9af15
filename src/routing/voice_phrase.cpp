// The spoken prompt of the next manoeuvre: far ("Follow 4 kilometres"), approach ("After 300
// metres turn right") and immediate ("Turn right, then keep left"), each spoken once per
// manoeuvre as the announced distance falls below the thresholds of the current speed.
#include <algorithm>
#include <string>

#include "routing/route_progress.h"

namespace nivalo {

namespace {

// By ManoeuvreType 0..14.
constexpr const char16_t* kApproachWords[] = {
    u"Direct.ogg",    u"BefLeft.ogg",   u"BefRight.ogg",   u"KeepLeft.ogg",
    u"KeepRight.ogg", u"TurnLeft.ogg",  u"TurnRight.ogg",  u"SharpLeft.ogg",
    u"SharpRight.ogg", u"UTurn.ogg",    u"UTurn.ogg",      u"Start.ogg",
    u"FinishRoute.ogg", u"CircularMotion.ogg", u"hiway_leave.ogg"};
constexpr const char16_t* kTurnWords[] = {
    u"Direct.ogg",    u"BefLeft.ogg",   u"BefRight.ogg",   u"KeepLeft.ogg",
    u"KeepRight.ogg", u"TurnLeft.ogg",  u"TurnRight.ogg",  u"SharpLeft.ogg",
    u"SharpRight.ogg", u"UTurn.ogg",    u"UTurn.ogg",      u"Start.ogg",
    u"Finish.ogg",    u"CircularMotion.ogg", u"hiway_leave.ogg"};
constexpr uint32_t kSpokenTypes = std::size(kTurnWords);

std::u16string Number(int32_t n, std::u16string_view suffix) {
  const std::string digits = std::to_string(n);
  std::u16string out(digits.begin(), digits.end());
  out += suffix;
  return out;
}

}  // namespace

void RouteProgress::BuildVoicePhrase() {
  const uint32_t t = guidance.type;
  if (t >= kSpokenTypes) return;
  std::vector<std::u16string>& slots = guidance.phrase;
  size_t s0 = 0;
  while (s0 < slots.size() && !slots[s0].empty()) ++s0;
  auto put = [&](size_t k, std::u16string text) {
    if (s0 + k < slots.size()) slots[s0 + k] = std::move(text);
  };
  const auto d = int32_t(float(guidance.announcedDistance) + 0.5f);
  const int32_t m = guidance.speed;
  switch (stage) {
    case 1:
      if (d >= 10000) return;
      if (d >= 1000) {
        const int32_t k = d / 1000;
        put(0, u"Follow.ogg");
        put(1, Number(k, u".ogg"));
        put(2, k == 1 ? u"kilometer.ogg" : (k <= 4 ? u"kilometers2-4.ogg" : u"kilometers.ogg"));
        stage = 2;
      } else {
        stage = d < 100 ? 3 : 2;
      }
      return;
    case 2:
      if (d >= 1000) return;
      if (d < (m + 20) * 5 && t != kManoeuvreRoundaboutLeave) {
        put(0, u"After.ogg");
        put(1, Number(d / 100 * 100, u".ogg"));
        put(2, u"Meters.ogg");
        put(3, kApproachWords[t]);
        stage = 3;
      } else if (d < m + 30) {
        stage = 3;
      }
      return;
    case 3: {
      if (d >= m + 30) return;
      put(0, kTurnWords[t]);
      if (t == kManoeuvreRoundaboutEnter) {
        const uint32_t exits =
            next.index < route_.manoeuvres.count()
                ? uint32_t(route_.manoeuvres[next.index].flags >> 3)
                : 0;
        put(1, Number(int32_t(std::min(exits, 10u)), u"th_exit.ogg"));
      }
      if (following.distance < 200 && following.type != kManoeuvreFinish &&
          following.type < kSpokenTypes) {
        guidance.followUpType = following.type;
        put(2, u"Then.ogg");
        put(3, kTurnWords[following.type]);
      }
      stage = 0;
      return;
    }
    default:
      return;
  }
}

void RouteProgress::SetReroutePhrase() {
  // Asked for at every check while off the route: spoken once, or the driver hears nothing
  // else until a new route is there.
  if (offRouteTime.reroutingSaid) return;
  offRouteTime.reroutingSaid = 1;
  if (guidance.phrase.empty()) guidance.phrase.resize(GuidanceState::kPhraseSlots);
  guidance.phrase[0] = u"ReRouting.ogg";
}

bool RouteProgress::AnnounceNewRoute() {
  if (offRouteTime.newRouteSaid) return false;
  offRouteTime.newRouteSaid = 1;
  offRouteTime.newRouteDue = 1;
  return true;
}

}  // namespace nivalo
