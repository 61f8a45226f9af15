// Peer markers: the positions shown on the map as moving pointers, the program's own (the
// "prime" marker, id 0) first, then other participants' in order of creation. The markers live
// in one process-wide set whose cursor says which marker the view follows.
//
// Threads: the main thread creates markers, moves the cursor and applies fixes; the route worker
// reads the prime marker's position through PeerMarkerSet::GetPrimeState. Those writers and that
// reader take PeerPositionLock(); main-thread readers need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mapdata/geo_object_set.h"
#include "mapdata/moving_average.h"
#include "plugin_api/plugin_api.h"

namespace nivalo {

std::mutex& PeerPositionLock();

class PeerMarker : public GeoPoint {
 public:
  enum Flag : uint8_t {
    kShown = 1,          // on screen in the last frame
    kNewFix = 2,         // a fix arrived that the application has not taken yet
    kLabelChanged = 4,   // the map view has not yet added the label's characters to its font
    kCourseFromFix = 8,  // the heading is the fix's course, not smoothed from the movement
  };
  static constexpr uint32_t kDefaultFreshnessMs = 12000;

  PeerMarker();

  std::u16string label;  // drawn beside the pointer for markers other than the prime one
  // Where the map view last drew the pointer, in map units.
  int32_t lastDrawnX = kUnsetCoordinate, lastDrawnY = kUnsetCoordinate;
  int32_t moveX = 0, moveY = 0;  // the last movement in map units
  float heading = 0.0f;          // degrees counter-clockwise from east, unwrapped
  MovingAverage track;           // recent headings for the smoothing
  uint8_t flags = kCourseFromFix;
  GpsFix fix{};
  uint32_t fixTick = 0;  // when the last fix was applied: start of the freshness window
  uint32_t freshnessMs = kDefaultFreshnessMs;
  int32_t id = -1;  // 0 the own position, 1, 2, ... the others
  float timeFactor = 1.0f;  // seconds between fixes, for the expected distance

  bool HasPosition() const { return x != kUnsetCoordinate || y != kUnsetCoordinate; }
};

namespace Peer {

// Stores the fix in the marker, moves it to the fix's position in map units at `zoom` and turns
// its heading: the fix's course for markers that trust it, else smoothed from the movement.
// Returns the heading.
float ApplyFix(PeerMarker& marker, const GpsFix& fix, uint8_t zoom, uint32_t tick);
// The heading of the movement old -> now, unwrapped near `heading`.
float HeadingFromMovement(float heading, MapPoint old, MapPoint now);
float SmoothHeading(PeerMarker& marker, MapPoint old, MapPoint now, uint8_t zoom, float speedKmh);

}  // namespace Peer

// What the route worker needs of the prime marker, copied under the lock.
struct PrimeState {
  MapPoint position{GeoPoint::kUnsetCoordinate, GeoPoint::kUnsetCoordinate};
  MapPoint movement{0, 0};
  bool selected = false;  // the cursor is on the prime marker
};

class PeerMarkerSet : public GeoObjectSet {
 public:
  static PeerMarkerSet& Instance();

  // Markers enter only through AddMarker and are kept out of the grid.
  void AddItem(std::unique_ptr<GeoPoint> item) override;

  // Own: the prime marker (id 0), put first; an existing one is returned instead. Else a new
  // marker with the next id at the end.
  PeerMarker* AddMarker(bool own);
  PeerMarker* GetOwnMarker() const { return own_; }
  PeerMarker* FindMarkerById(int32_t id) const;
  PeerMarker* Marker(size_t index) const { return static_cast<PeerMarker*>(Item(index)); }
  // The first marker when it is the prime one.
  PeerMarker* GetPrime() const;
  bool IsPrimeSelected() const;
  // Cursor moves (under the position lock).
  bool SelectPrime();
  bool SelectAdjacent(bool next);
  // The box of the markers' positions (the prime one left out unless asked for): 100 units at
  // the first, grown over the rest. False when no marker is considered.
  bool GetBounds(RectI* out, bool includePrime) const;
  bool GetBounds(RectI* out) const override { return GetBounds(out, true); }
  // For the route worker: false without a prime marker.
  bool GetPrimeState(PrimeState* out) const;

 private:
  void OnRemoving(GeoPoint* item) override;

  PeerMarker* own_ = nullptr;
};

}  // namespace nivalo
