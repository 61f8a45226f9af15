// The map and address commands that work on the map view: turning, tilting, zooming and panning
// it, a point shown on it, the address search's screens entered and their results shown. The
// application owns one and gives it the few actions of its own that these commands end in
// (Host); the route operations are the application's (navigator_route_work.cpp).
//
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/app_settings.h"
#include "app/type_descriptions.h"
#include "display/graphics.h"
#include "mapdata/address_search.h"
#include "mapdata/map_types.h"
#include "ui/screen_ids.h"

namespace nivalo {

class AddressSearchScreens;
class MapView;

class MapController {
 public:
  // Direction bits of Pan.
  static constexpr uint32_t kPanLeft = 1, kPanRight = 2, kPanUp = 4, kPanDown = 8;

  // What the commands end in that is the program's, not the view's. Each may be left empty.
  struct Host {
    // The map stops following the position: the program shows the way back to it.
    std::function<void()> enterBrowseMode;
    // After ShowPoint: the map with the point comes to the front.
    std::function<void()> pointShown;
    // After RouteMenu: the point's tools are shown.
    std::function<void()> routeMenuShown;
    // The map is painted again in the next frame.
    std::function<void()> redrawMap;
  };

  explicit MapController(std::u16string programFolder);
  ~MapController();
  MapController(const MapController&) = delete;
  MapController& operator=(const MapController&) = delete;

  void SetHost(Host host) { host_ = std::move(host); }
  void SetMapView(MapView* view) { mapView = view; }
  // The screens that show the search's lists and titles; without them the search runs unseen.
  void SetSearchScreens(AddressSearchScreens* screens) { searchScreens_ = screens; }

  // ---- the point and the view ----
  void EnterBrowseMode() {
    if (host_.enterBrowseMode) host_.enterBrowseMode();
  }
  // Back to following the position, with the view kept before browsing.
  void ReturnToPosition();
  // Centres the map on the point, looked at from above with north up; it becomes the
  // selected point.
  bool ShowPoint(float longitude, float latitude);
  // The point's tools: the ring at the cursor when none is shown.
  void RouteMenu();
  // The point last shown with ShowPoint, or the one the point tools took over.
  MapPoint SelectedPoint() const { return selectedPoint_; }
  void SelectPoint(MapPoint point) { selectedPoint_ = point; }

  void RotateLeft() { RotateBy(-2); }
  void RotateRight() { RotateBy(2); }
  void RotateBy(int32_t speed);
  void TiltUp() { TiltBy(1.0f); }
  void TiltDown() { TiltBy(-1.0f); }
  void TiltBy(float step);
  void ZoomIn() { Zoom(0); }
  void ZoomOut() { Zoom(1); }
  void Pan(uint32_t directions);
  void SelectRouteNode(int next);
  void ToggleGeoNet();

  // ---- address results on the map ----
  void ShowCity();
  void ShowStreet();
  void ShowHouse();

  // ---- search screens: entering one from the screen before ----
  static constexpr FormId CountrySearchScreen() { return formSearchCountry; }
  static constexpr FormId CitySearchScreen() { return formSearchCity; }
  static constexpr FormId StreetSearchScreen() { return formSearchStreet; }
  static constexpr FormId HouseSearchScreen() { return formSearchHouse; }
  // A screen that cannot be entered (no country chosen, a city without streets, a street
  // without houses) leaves the previous screen current and registers its keypad again.
  void ShowCountryList();
  void ShowCityList();
  void ShowStreetList();
  void ShowHouseList();
  void ShowSearchList(int32_t select);
  void BuildSearchKeypad();
  // The record index of the chosen result of a search screen, -1 when none.
  const char16_t* GetSelectedResult(FormId screen, int32_t* index);
  void SetCountryTitle(const char16_t* text);
  void SetCityTitle(const char16_t* text);
  void SetStreetTitle(const char16_t* text);

  // ---- files ----
  void LoadTypeDescriptions(std::u16string_view path);
  void SaveSettings(AppSettings& settings, const LockWait& wait = LockWait());
  // The country and city the settings saved; the search opens on the city when it is found.
  void RestoreAddressSelection(const AppSettings& settings);
  static uint32_t ChecksumStep(uint32_t previous, uint32_t value) { return value ^ (previous >> 8); }

  void CloseHighlight();

  // ---- fields ----
  MapView* mapView = nullptr;  // owned by the application
  RECT mapRect{};              // screen area of the map: the panning steps
  TypeDescTable typeDescriptions;
  FormId currentSearchScreen = formSearchCountry;
  FormId previousSearchScreen = formSearchCountry;
  AddressSearch addressSearch;

 private:
  void Zoom(int32_t direction);
  // Shared tail of ShowCity/Street/House.
  void ShowAddressPosition(int32_t x, int32_t y);
  void RedrawMap() {
    if (host_.redrawMap) host_.redrawMap();
  }

  std::u16string programFolder_;
  Host host_;
  AddressSearchScreens* searchScreens_ = nullptr;
  MapPoint selectedPoint_{0, 0};
};

}  // namespace nivalo
