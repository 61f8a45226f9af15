// The forms and controls the program drives by id, the screen modes of the navigation form and
// the ids of the built-in variables the program writes.
// A form's id comes from its place in the screen description, a control's from its special name
// (ClassifySpecialControlName); the skin files depend on these numbers.
#pragma once
#include <cstdint>

namespace platform {
struct SystemTime;
}

namespace nivalo {

enum FormId : uint16_t {
  formNavigation = 0,  // the map; showing it unloads the images loaded on demand
  formMainMenu = 1,
  formSatellites = 2,  // the satellite sky is drawn over it
  formSearchCountry = 3,
  formSearchCity = 4,
  formSearchStreet = 5,
  formSearchHouse = 6,
  formFirstUser = 8,  // user-defined forms: 8 + the index of their frame name
};

enum ControlId : uint16_t {
  controlManoeuvre = 1,       // "maneuver", on the guide panel
  controlBattery = 2,         // "battery", on the main menu
  controlReturnPosition = 3,  // "returnPosition"
  controlTrackState = 4,      // "trackState", on the navigation form
  controlFirstKey = 5,        // "fsbtn_0" to "fsbtn_9" are 5 to 14
  controlSearchCountryList = 15,  // "combobox_searchcountry" to "combobox_searchhouse": 15 to 18
  controlSearchCityList = 16,
  controlSearchStreetList = 17,
  controlSearchHouseList = 18,
};

// The panels of the navigation form that the screen modes switch, in the order of their
// control lists in the screen description.
enum NavigationPanel : int32_t {
  panelStatus = 0,
  panelGuide,
  panelPointTools,
  panelAdditionalMenu,
  panelWaypoint,
  panelTrack,
  kNavigationPanelCount
};

// Panel ids are numbered among the form ids: the screen description's own panels are
// panelIdFirstUser + their index, and the guide panel of the navigation form has its own id.
enum PanelId : uint16_t {
  panelIdFirstUser = 6,
  panelIdGuide = 7,
};

// Which panels of the navigation form are shown (ScreenManager::SetMode).
enum class ScreenMode : int32_t {
  menusHidden = 0,     // every panel hidden; the navigation form keeps its visibility
  previous = 1,        // only asked for: back to the mode before the current one
  status = 2,          // the navigation form and its status panel
  track = 3,           // the track panel
  pointTools = 4,      // the point tools
  guidance = 5,        // the navigation form and its guide panel
  additionalMenu = 6,  // the point tools and the additional menu
  waypoint = 7,        // the waypoint panel
};

// A count of seconds and a distance in metres: passed as plain numbers, either would be shown
// as some other kind of number.
struct Seconds {
  uint32_t count;
};
struct Metres {
  int32_t count;
};

// The id of a built-in variable that ScreenManager::SetValue writes; `Value` is the one kind of
// value it takes, so a value of the wrong kind for an id does not compile.
template <typename Value>
struct ScreenValueId {
  constexpr explicit ScreenValueId(int32_t number) : id(number) {}
  int32_t id;
};
using NumberValueId = ScreenValueId<int32_t>;
using DistanceValueId = ScreenValueId<Metres>;
using TextValueId = ScreenValueId<const char16_t*>;
using TimeOfDayValueId = ScreenValueId<platform::SystemTime>;
using DurationValueId = ScreenValueId<Seconds>;

inline constexpr NumberValueId valueDrawTime{1};
inline constexpr NumberValueId valueSpeed{2};
inline constexpr NumberValueId valueRouteSpeed{3};
inline constexpr NumberValueId valueComPort{4};
inline constexpr NumberValueId valueBaudRate{5};
inline constexpr NumberValueId valueReadMode{6};
inline constexpr TextValueId valueReceiverStatus{7};
inline constexpr TextValueId valueVehicle{8};
inline constexpr TextValueId valueUnpavedRoad{9};
inline constexpr TextValueId valueCurrentSkin{10};
inline constexpr TextValueId valueAutoChangeSkin{11};
inline constexpr TextValueId valueMapOrientation{12};
inline constexpr TextValueId valueStickTo{13};
inline constexpr NumberValueId valueStickToRoad{14};
inline constexpr TextValueId valueUsedSatellites{15};
inline constexpr DistanceValueId valueDistRoutePos{16};
inline constexpr DistanceValueId valueDistRouteFinish{17};
inline constexpr TimeOfDayValueId valueTimeCurrent{18};
inline constexpr TimeOfDayValueId valueTimeRouteFinish{19};
inline constexpr DurationValueId valueTimeRouteRemain{20};
inline constexpr TextValueId valueStreetCurrent{21};
inline constexpr TextValueId valueStreetNext{22};
inline constexpr TextValueId valueSelectedCountry{23};
inline constexpr TextValueId valueSelectedCity{24};
inline constexpr TextValueId valueSelectedStreet{25};

}  // namespace nivalo
