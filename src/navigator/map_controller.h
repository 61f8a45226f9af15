// The map, route and address commands that work on the map view. It is the second base of the
// application object, which specialises some of its operations; the key and stylus handling,
// the command handlers and the route worker reach the map view through it.
//
// Threads: StartRoute, AddRoutePoint and RestoreLastRoute run on the route worker thread (one
// at a time) between the map view's BeginRouteWork and EndRouteWork; everything else runs on
// the main thread.
#pragma once
#include <cstdint>
#include <string>

#include "app/app_settings.h"
#include "app/type_descriptions.h"
#include "display/graphics.h"
#include "mapdata/address_search.h"
#include "mapdata/map_types.h"
#include "ui/screen_ids.h"

namespace nivalo {

class MapView;

class MapController {
 public:
  // Search screens of the address search.
  // Direction bits of Pan.
  static constexpr uint32_t kPanLeft = 1, kPanRight = 2, kPanUp = 4, kPanDown = 8;

  explicit MapController(std::u16string programFolder);
  virtual ~MapController();
  MapController(const MapController&) = delete;
  MapController& operator=(const MapController&) = delete;

  // ---- operations the application specialises ----
  virtual void EnterBrowseMode() {}
  virtual void ReturnToPosition();
  virtual bool ShowPoint(float longitude, float latitude);
  virtual void RouteMenu();
  // Route worker thread.
  virtual int RestoreLastRoute();
  virtual void OnRouteWorkDone(int success);
  virtual int StartRoute();
  virtual int AddRoutePoint();
  virtual FormId CountrySearchScreen() const { return FormId{0}; }
  virtual FormId CitySearchScreen() const { return FormId{1}; }
  virtual FormId StreetSearchScreen() const { return FormId{2}; }
  virtual FormId HouseSearchScreen() const { return FormId{3}; }
  virtual void ShowSearchList(int32_t select) { (void)select; }
  virtual void BuildSearchKeypad() {}
  // The record index of the chosen result of a search screen, -1 when none.
  virtual const char16_t* GetSelectedResult(FormId screen, int32_t* index);
  virtual void SetCountryTitle(const char16_t* text) { (void)text; }
  virtual void SetCityTitle(const char16_t* text) { (void)text; }
  virtual void SetStreetTitle(const char16_t* text) { (void)text; }
  // After route work that got the route: the highlight closes. The application runs it on the
  // main thread, where the painter uses the highlight's saved background.
  virtual void CloseHighlightAfterRouteWork() { CloseHighlight(); }

  // ---- view operations ----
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
  // A screen that cannot be entered (no country chosen, a city without streets, a street
  // without houses) leaves the previous screen current and registers its keypad again.
  void ShowCountryList();
  void ShowCityList();
  void ShowStreetList();
  void ShowHouseList();

  // ---- files ----
  bool SaveLastRoute();
  void LoadTypeDescriptions(std::u16string_view path);
  void SaveSettings(AppSettings& settings);
  // The country and city the settings saved; the search opens on the city when it is found.
  void RestoreAddressSelection(const AppSettings& settings);
  static uint32_t ChecksumStep(uint32_t previous, uint32_t value) { return value ^ (previous >> 8); }

  void CloseHighlight();
  void SetMapView(MapView* view) { mapView = view; }
  // The main thread hands the selected point to the next route work before it starts, so the
  // worker never reads a point the user is changing.
  void TakeRoutePoint() { routePoint = MapPoint{selectedPoint[0], selectedPoint[1]}; }

  // ---- fields ----
  MapView* mapView = nullptr;  // owned by the application
  RECT mapRect{};              // screen area of the map: the panning steps
  TypeDescTable typeDescriptions;
  // Frame flags (the application's frame tick reads and clears them).
  uint8_t forceRedraw = 0, redrawMap = 1, redrawUi = 0, drawing = 0, positionChanged = 0,
          presentNeeded = 1;
  int32_t selectedPoint[3] = {0, 0, 0};  // map units: the last point shown with ShowPoint
  MapPoint routePoint;                   // the route work's copy of it
  FormId currentSearchScreen = formSearchCountry;
  FormId previousSearchScreen = formSearchCountry;
  AddressSearch addressSearch;

 protected:
  const std::u16string& programFolder() const { return programFolder_; }

 private:
  void Zoom(int32_t direction);
  // Shared tail of ShowCity/Street/House.
  void ShowAddressPosition(int32_t x, int32_t y);

  std::u16string programFolder_;
};

}  // namespace nivalo
