// The published guidance record: its figures and flags back to nothing known.
#include "routing/guidance_state.h"

namespace nivalo {

void GuidanceState::Reset() {
  announcedDistance = 0;
  timeOfWholeSegments = 0;
  currentIndex = 0;
  manoeuvreIndex = 0;
  timeToManoeuvre = 0;
  timeToDestination = 0;
  speed = 0;
  type = kManoeuvreNone;
  followUpType = kManoeuvreNone;
  valid = 0;
  rerouteRequested = 0;
  ClearPhrase();
}

void GuidanceState::ClearPhrase() {
  phrase.resize(kPhraseSlots);
  for (std::u16string& s : phrase) s.clear();
}

}  // namespace nivalo
