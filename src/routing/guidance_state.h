// What guidance publishes about the followed route for the voice prompts and the map view:
// distances and times from the position to the next manoeuvre and to the destination, the
// manoeuvre itself, and the file names of the prompt that is due.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"
#include "routing/route_point.h"

namespace nivalo {

enum ManoeuvreType : uint32_t {
  kManoeuvreStraight = 0,
  kManoeuvreAheadLeft = 1,
  kManoeuvreAheadRight = 2,
  kManoeuvreKeepLeft = 3,
  kManoeuvreKeepRight = 4,
  kManoeuvreTurnLeft = 5,
  kManoeuvreTurnRight = 6,
  kManoeuvreSharpLeft = 7,
  kManoeuvreSharpRight = 8,
  kManoeuvreUTurnLeft = 9,
  kManoeuvreUTurnRight = 10,
  kManoeuvreStart = 11,
  kManoeuvreFinish = 12,
  kManoeuvreRoundaboutEnter = 13,
  kManoeuvreRoundaboutLeave = 14,
  kManoeuvreOffRoute = 15,
  kManoeuvreNone = 16,
};

struct GuidanceState {
  static constexpr size_t kPhraseSlots = 8;

  GuidanceState() : phrase(kPhraseSlots) {}

  // Figures and flags back to "nothing known"; the slots stay, emptied.
  void Reset();
  void ClearPhrase();

  int32_t distanceToManoeuvre = 0;  // m
  int32_t distanceToDestination = 0;
  uint32_t timeToManoeuvre = 0;  // s
  uint32_t timeToDestination = 0;
  int32_t announcedDistance = 0;  // what the phrase builder reads
  uint32_t timeOfWholeSegments = 0;
  float bearingAfterManoeuvre = 0;  // degrees
  float turnAngle = 0;
  uint32_t currentIndex = 0;
  uint32_t manoeuvreIndex = 0;
  uint32_t type = kManoeuvreNone;
  uint32_t followUpType = kManoeuvreNone;
  int32_t speed = 0;  // km/h
  ValuePoint matchedPosition;
  ValuePoint manoeuvrePosition;
  // Prompt file names under "sound\route\", played in slot order; empty slots are skipped.
  std::vector<std::u16string> phrase;
  uint8_t valid = 0;
  uint8_t rerouteRequested = 0;
  RoutePoint currentPoint;
  // The street the next manoeuvre leads onto, in the copies the route check hands out.
  std::u16string nextStreet;
};

}  // namespace nivalo
