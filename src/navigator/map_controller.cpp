#include "navigator/map_controller.h"

#include "app/tracer.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "platform/files.h"
#include "routing/manual_route.h"

namespace nivalo {

// The search's scratch file lies in the program folder given here (the executable's folder in
// the program), so programs running side by side on other folders never share one.
MapController::MapController(std::u16string programFolder)
    : addressSearch(programFolder + u"~search~.tmp"), programFolder_(std::move(programFolder)) {}

MapController::~MapController() = default;

void MapController::CloseHighlight() {
  if (mapView) mapView->CloseHighlight(1);
}

void MapController::ReturnToPosition() {
  if (!mapView) return;
  CloseHighlight();
  if (!mapView->IsFollowing()) {
    mapView->RestoreViewState();
    mapView->SetFollowMode(FollowMode::kFollow);
  }
  redrawMap = 1;
}

bool MapController::ShowPoint(float longitude, float latitude) {
  if (!mapView) return false;
  // The driving view is kept to return to before the view changes below.
  EnterBrowseMode();
  bool shown = mapView->SetCentreDegrees(longitude, latitude);
  // A place found or picked from a list is looked at from above with north up: the tilted view
  // would put it at the driving pointer's spot under the point tools, turned to the car's
  // heading. Returning to the position brings the driving view back.
  mapView->SetProjectionMode(ProjectionMode::kFlat);
  mapView->SetRotationAngle(0);
  selectedPoint[0] = mapView->Centre().x;
  selectedPoint[1] = mapView->Centre().y;
  selectedPoint[2] = mapView->Centre().z;
  redrawMap = 1;
  return shown;
}

void MapController::RouteMenu() {
  if (!mapView) return;
  if (!mapView->IsHighlightShown()) mapView->ShowHighlightAtScreen(mapView->CursorPoint());
  redrawMap = 1;
}

int MapController::RestoreLastRoute() {
  if (!mapView) return 0;
  mapView->Planner().BeginRouteWork();
  const std::u16string path = programFolder_ + u"lastroute.idx";
  int loaded = mapView->Planner().LoadRouteFromFile(path) ? 1 : 0;
  if (!loaded && platform::FileExists(path)) {
    TracerPrintfW(1, u"%s is damaged: no route restored\n", path.c_str());
  }
  // A leg that could not be built again (a map gone, a damaged cross-map graph) is drawn
  // straight; such a route is shown but never written over the file it came from.
  bool rebuilt = loaded != 0;
  if (const ManualRoute* route = mapView->Planner().GetManualRoute(); rebuilt && route) {
    for (const RouteNode& node : route->nodes) rebuilt = rebuilt && node.legState == 1;
    if (!rebuilt) TracerPrintfW(1, u"%s: legs without roads, the file is kept\n", path.c_str());
  }
  OnRouteWorkDone(rebuilt ? 1 : 0);
  mapView->Planner().EndRouteWork();
  return loaded;
}

void MapController::OnRouteWorkDone(int success) {
  // A route that failed is never written over the last good one.
  if (success) SaveLastRoute();
  redrawMap = 1;
}

int MapController::StartRoute() {
  if (!mapView) return 0;
  TracerWrite(1, " Autoroute - Set start node for route\n");
  mapView->Planner().BeginRouteWork();
  mapView->Planner().ManualRoute_New(routePoint, u"Маршрут №");
  OnRouteWorkDone(1);
  mapView->Planner().EndRouteWork();
  CloseHighlightAfterRouteWork();
  return 1;
}

int MapController::AddRoutePoint() {
  if (!mapView) return 0;
  mapView->Planner().BeginRouteWork();
  mapView->Planner().ManualRoute_AddNode(routePoint);
  OnRouteWorkDone(1);
  mapView->Planner().EndRouteWork();
  CloseHighlightAfterRouteWork();
  return 1;
}

const char16_t* MapController::GetSelectedResult(FormId, int32_t* index) {
  uint32_t position = static_cast<uint32_t>(-1);
  const char16_t* text = addressSearch.GetResult(&position);
  if (index) *index = static_cast<int32_t>(position);
  return text;
}

void MapController::RotateBy(int32_t speed) {
  if (!mapView) return;
  if (mapView->IsFollowing()) {
    EnterBrowseMode();
    mapView->CentreOnPosition();
  }
  mapView->BeginRotation(speed);
}

void MapController::TiltBy(float step) {
  if (mapView) mapView->ChangeTiltOffset(step);
}

void MapController::Zoom(int32_t direction) {
  if (!mapView) return;
  mapView->ZoomStep(direction);
  const RECT& r = mapView->ViewRect();
  mapView->SetZoomAnchor(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void MapController::Pan(uint32_t directions) {
  if (!mapView || directions == 0) return;
  int32_t width = mapRect.right - mapRect.left, height = mapRect.bottom - mapRect.top;
  int32_t dx = 0, dy = 0;
  if (directions & kPanLeft) dx += -width / 20;
  if (directions & kPanRight) dx += width / 20;
  if (directions & kPanUp) dy += -height / 20;
  if (directions & kPanDown) dy += height / 20;
  if (mapView->IsFollowing()) {
    EnterBrowseMode();
    mapView->CentreOnPosition();
  }
  CloseHighlight();
  mapView->PanByScreenOffset(dx, dy);
}

void MapController::SelectRouteNode(int next) {
  if (!mapView) return;
  if (mapView->IsFollowing()) EnterBrowseMode();
  if (mapView->Planner().IsRouteWorkRunning()) return;
  mapView->SelectRouteNode(next != 0);
}

void MapController::ToggleGeoNet() {
  if (!mapView) return;
  mapView->ToggleGeoNet();
  redrawMap = 1;
}

void MapController::ShowAddressPosition(int32_t x, int32_t y) {
  PointF degrees = mapView->UnitsToDegrees(MapPoint{x, y});
  ShowPoint(degrees.x, degrees.y);
  RouteMenu();
  mapView->UpdateProjection();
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

bool MapController::SaveLastRoute() {
  return mapView && mapView->Planner().SaveRouteFile(programFolder_ + u"lastroute.idx");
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

void MapController::SaveSettings(AppSettings& s) {
  if (!mapView) return;
  const MapView& v = *mapView;
  s.axy = v.RotationAngle();
  s.ayz = v.TiltAngle();
  s.ayzuser = v.UserTiltOffset();
  s.scale = v.AutoScale();
  s.scaleuser = v.UserScale();
  PointF centre = v.UnitsToDegrees(MapPoint{v.Centre().x, v.Centre().y});
  s.viewpos = FloatPoint{centre.x, centre.y};
  float lon = 0, lat = 0;
  v.GetOwnPosition(&lon, &lat);
  s.mapposabs = FloatPoint{lon, lat};
  s.viewto = static_cast<int32_t>(v.GetFollowMode());
  s.maxfps = v.MaxFps();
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
  if (s.BeginSave(path)) s.WriteElements();
  if (!s.EndSave()) TracerWrite(1, "Could not save config.xml\n");
}

}  // namespace nivalo
