#include "navigator/map_controller.h"

#include "app/tracer.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/search_screens.h"

namespace nivalo {

// The search's scratch file lies in the program folder given here (the executable's folder in
// the program), so programs running side by side on other folders never share one.
MapController::MapController(std::u16string programFolder)
    : addressSearch(programFolder + u"~search~.tmp"), programFolder_(std::move(programFolder)) {}

MapController::~MapController() = default;

void MapController::CloseHighlight() {
  if (mapView) mapView->CloseHighlight(PointHighlight::CloseReason::kCompleted);
}

void MapController::ReturnToPosition() {
  if (!mapView) return;
  CloseHighlight();
  if (!mapView->Camera().IsFollowing()) {
    mapView->Camera().RestoreViewState();
    mapView->Camera().SetFollowMode(FollowMode::kFollow);
  }
  RedrawMap();
}

bool MapController::ShowPoint(float longitude, float latitude) {
  if (!mapView) return false;
  // The driving view is kept to return to before the view changes below.
  EnterBrowseMode();
  bool shown = mapView->Camera().SetCentreDegrees(longitude, latitude);
  // A place found or picked from a list is looked at from above with north up: the tilted view
  // would put it at the driving pointer's spot under the point tools, turned to the car's
  // heading. Returning to the position brings the driving view back.
  mapView->Camera().SetProjectionMode(ProjectionMode::kFlat);
  mapView->Camera().SetRotationAngle(0);
  selectedPoint_ = MapPoint{mapView->Camera().Centre().x, mapView->Camera().Centre().y};
  RedrawMap();
  if (host_.pointShown) host_.pointShown();
  return shown;
}

void MapController::RouteMenu() {
  if (!mapView) return;
  if (!mapView->IsHighlightShown()) mapView->ShowHighlightAtScreen(mapView->Camera().CursorPoint());
  RedrawMap();
  if (host_.routeMenuShown) host_.routeMenuShown();
}

const char16_t* MapController::GetSelectedResult(FormId screen, int32_t* index) {
  if (searchScreens_) return searchScreens_->GetSelectedResult(screen, index);
  uint32_t position = static_cast<uint32_t>(-1);
  const char16_t* text = addressSearch.GetResult(&position);
  if (index) *index = static_cast<int32_t>(position);
  return text;
}

void MapController::RotateBy(int32_t speed) {
  if (!mapView) return;
  if (mapView->Camera().IsFollowing()) {
    EnterBrowseMode();
    mapView->Camera().CentreOnPosition();
  }
  mapView->Camera().BeginRotation(speed);
}

void MapController::TiltBy(float step) {
  if (mapView) mapView->Camera().ChangeTiltOffset(step);
}

void MapController::Zoom(int32_t direction) {
  if (!mapView) return;
  mapView->Camera().ZoomStep(direction);
  const RECT& r = mapView->Camera().ViewRect();
  mapView->Camera().SetZoomAnchor(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void MapController::Pan(uint32_t directions) {
  if (!mapView || directions == 0) return;
  int32_t width = mapRect.right - mapRect.left, height = mapRect.bottom - mapRect.top;
  int32_t dx = 0, dy = 0;
  if (directions & kPanLeft) dx += -width / 20;
  if (directions & kPanRight) dx += width / 20;
  if (directions & kPanUp) dy += -height / 20;
  if (directions & kPanDown) dy += height / 20;
  if (mapView->Camera().IsFollowing()) {
    EnterBrowseMode();
    mapView->Camera().CentreOnPosition();
  }
  CloseHighlight();
  mapView->Camera().PanByScreenOffset(dx, dy);
}

void MapController::SelectRouteNode(int next) {
  if (!mapView) return;
  if (mapView->Camera().IsFollowing()) EnterBrowseMode();
  if (mapView->Planner().IsRouteHeldByWorker()) return;
  mapView->SelectRouteNode(next != 0);
}

void MapController::ToggleGeoNet() {
  if (!mapView) return;
  mapView->ToggleGeoNet();
  RedrawMap();
}

void MapController::ShowAddressPosition(int32_t x, int32_t y) {
  PointF degrees = mapView->Camera().UnitsToDegrees(MapPoint{x, y});
  ShowPoint(degrees.x, degrees.y);
  RouteMenu();
  mapView->Camera().UpdateProjection();
  mapView->ShowHighlightAt(degrees.x, degrees.y);
}

void MapController::ShowCity() {
  if (!mapView || !mapView->GetMapSet()) return;
  int32_t index = -1;
  GetSelectedResult(currentSearchScreen, &index);
  if (index < 0) return;
  MapSet& set = *mapView->GetMapSet();
  if (!set.Address().SelectCity(static_cast<uint32_t>(index))) return;
  int32_t x = 0, y = 0;
  if (!set.GetCityPosition(&x, &y)) return;
  ShowAddressPosition(x, y);
}

void MapController::ShowStreet() {
  if (!mapView || !mapView->GetMapSet()) return;
  int32_t index = -1;
  GetSelectedResult(currentSearchScreen, &index);
  if (index < 0) return;
  MapSet& set = *mapView->GetMapSet();
  if (!set.Address().SelectStreet(static_cast<uint32_t>(index))) return;
  const int32_t* p = set.GetStreetPosition();
  if (!p) return;
  ShowAddressPosition(p[0], p[1]);
}

void MapController::ShowHouse() {
  if (!mapView || !mapView->GetMapSet()) return;
  int32_t index = -1;
  GetSelectedResult(currentSearchScreen, &index);
  if (index < 0) return;
  const int32_t* p = mapView->GetMapSet()->GetHousePosition(static_cast<uint32_t>(index));
  if (!p) return;
  ShowAddressPosition(p[0], p[1]);
}

void MapController::LoadTypeDescriptions(std::u16string_view path) {
  typeDescriptions.Load(path);
  if (!mapView) return;
  for (const TypeDescription& poi : typeDescriptions.pois())
    mapView->SetTypeInfo(static_cast<int32_t>(poi.code), poi.index);
}

void MapController::RestoreAddressSelection(const AppSettings& s) {
  if (!mapView || !mapView->GetMapSet()) return;
  AddressIndex& address = mapView->GetMapSet()->Address();
  if (s.selectedcountry.empty()) {
    address.ClearSelection();
    address.SelectCountry(0);
    return;
  }
  if (!address.SelectCountryByName(s.selectedcountry)) return;
  address.SetCityAndRegionText(s.selectedcity.c_str(), s.selectedregion.c_str());
  if (address.SelectCityByName(s.selectedcity.c_str(), s.selectedregion.c_str())) {
    currentSearchScreen = formSearchCity;
    previousSearchScreen = formSearchCity;
  }
}

void MapController::SaveSettings(AppSettings& s, const LockWait& wait) {
  if (!mapView) return;
  const MapView& v = *mapView;
  const ViewCamera& camera = v.Camera();
  s.axy = camera.RotationAngle();
  // The view holds the tilt within what this screen can show and its centre in map units, so
  // neither reads back as the setting that gave it: a view the setting still gives keeps the
  // setting as it stands, and only one the user or the car moved is a change to write.
  if (camera.TiltAngle() != camera.TiltOf(s.ayz)) s.ayz = camera.TiltAngle();
  s.ayzuser = camera.UserTiltOffset();
  s.scale = camera.AutoScale();
  s.scaleuser = camera.UserScale();
  const MapPoint centre{camera.Centre().x, camera.Centre().y};
  MapPoint asSet;
  if (!camera.CentreOfDegrees(s.viewpos.x, s.viewpos.y, &asSet) || asSet != centre) {
    const PointF degrees = camera.UnitsToDegrees(centre);
    s.viewpos = FloatPoint{degrees.x, degrees.y};
  }
  float lon = 0, lat = 0;
  v.GetOwnPosition(&lon, &lat);
  s.mapposabs = FloatPoint{lon, lat};
  s.viewto = static_cast<int32_t>(v.Camera().GetFollowMode());
  s.maxfps = v.Camera().MaxFps();
  s.currentskin = v.IsDaySkin() ? kCurrentSkinDay : kCurrentSkinNight;
  if (v.GetMapSet()) {
    AddressIndex& address = v.GetMapSet()->Address();
    if (const char16_t* country = address.GetSelectedCountryName()) s.selectedcountry = country;
    if (!s.selectedcountry.empty()) {
      if (const char16_t* city = address.GetSelectedCityName()) s.selectedcity = city;
      if (const char16_t* region = address.GetSelectedCityRegionName()) s.selectedregion = region;
    } else {
      s.selectedcity.clear();
      s.selectedregion.clear();
    }
  }
  std::u16string path = programFolder_ + u"config.xml";
  // A file that cannot be written is named by the save itself.
  if (s.BeginSave(path, wait)) s.WriteElements();
  s.EndSave();
}

}  // namespace nivalo
