// The forms and controls the program drives by id, and the screen modes of the navigation form.
// A form's id comes from its place in the screen description, a control's from its special name
// (ClassifySpecialControlName); the skin files depend on these numbers.
#pragma once
#include <cstdint>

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

}  // namespace nivalo
