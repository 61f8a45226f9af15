// The command table: the names the skin's controls use, bound to the program's handlers. Each
// handler is registered with the application it acts on.
#include <algorithm>
#include <cstdlib>

#include "app/device_info.h"
#include "app/translator.h"
#include "app/tracer.h"
#include "mapdata/favorite_list.h"
#include "mapdata/peer_directory.h"
#include "mapdata/waypoint_set.h"
#include "mapset/map_set.h"
#include "navigator/navigator_app.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ui/list_screens.h"
#include "ui/screen_variable.h"
#include "ui/skin_form.h"

namespace nivalo {

namespace {

// Search passes this in the place where the other search commands pass a form id.
constexpr FormId kKeepCurrentSearchScreen = FormId{0xFFFF};
// SearchReceiver tries these in the order written, fastest first, on one port before it moves to
// the next.
constexpr uint32_t kSearchedRates[] = {57600, 38400, 19200, 9600, 4800};
constexpr uint32_t kSearchedPorts = 10;  // 0 to 9; port 10 is never searched

// The next value of a ring of settings; a value off the ring goes to `otherwise`.
template <size_t N>
int32_t NextInRing(const int32_t (&ring)[N], int32_t value, int32_t otherwise) {
  for (size_t i = 0; i < N; ++i) {
    // The remainder joins the end of the ring to its start: in a ring of five, index 4 leads to (4
    // + 1) % 5 = 0. The first match decides, so the values of a ring must all differ.
    if (ring[i] == value) return ring[(i + 1) % N];
  }
  return otherwise;
}

// Keeps a setting in the closed range 0 to last, for steps of one. It is not a remainder: with
// last = 10, both 11 and 15 give 0, and any negative value gives 10.
int32_t Wrap(int32_t value, int32_t last) {
  if (value > last) return 0;
  if (value < 0) return last;
  return value;
}

// Any other state gives nullptr. Both callers test for it and then leave the status text as it
// was.
const char16_t* ReceiverStateText(int32_t state) {
  switch (state) {
    case kReceiverNotFound: return u"не найден";
    case kReceiverFound: return u"найден";
    case kReceiverError: return u"ошибка";
    default: return nullptr;
  }
}


}  // namespace

// Holds the command bodies as static functions, with the helpers they share and the table that
// binds them to names. Being nested, it can reach the application's members whatever their access.
// A fired control arrives in Handler, which packs its arguments into a Call and runs one body;
// most bodies change the application and raise redrawMap or redrawUi, and the drawing is left to
// DrawFrame on a later frame tick.
struct NavigatorApp::Commands {
  struct Call {
    // Null when no control fired the command. ShowUserFrameName relies on that to tell a call from
    // program code from one made by the skin.
    UiElement* sender;
    int32_t x, y;
    uint32_t user;
    // The tap lies on the control that fired (edges included).
    bool Inside() const { return sender && sender->Contains(x, y); }
    // Only the low 16 bits are the argument: 0x00010002 gives 2. ShowUserFrameName reads the whole
    // of user instead.
    uint32_t Arg() const { return user & 0xFFFF; }
  };
  using Body = void (*)(NavigatorApp& app, const Call& call);

  // Each body gets an instantiation of its own, so the table can hold plain function pointers of
  // one signature. The void pointer is cast back unchecked: it must be the NavigatorApp that
  // RegisterCallbacks passed as this. The three unnamed integers are dropped, and the result is 0
  // whatever the body did.
  template <Body body>
  static int32_t Handler(void* app, UiElement* sender, int32_t, int32_t, int32_t x, int32_t y,
                         uint32_t user) {
    body(*static_cast<NavigatorApp*>(app), Call{sender, x, y, user});
    return 0;
  }

  static ScreenManager* Screens(NavigatorApp& a) { return a.screenManager_.get(); }
  static void SetMode(NavigatorApp& a, ScreenMode mode) {
    if (a.screenManager_) a.screenManager_->SetMode(mode);
  }
  static void ShowForm(NavigatorApp& a, FormId form) {
    if (a.screenManager_) a.screenManager_->ShowForm(form);
  }
  // "Show value n": the setting as a number on its screen variable.
  static void ShowNumber(NavigatorApp& a, NumberValueId id, int32_t value) {
    // Without a screen manager only the redraw is requested. The flag matters on forms other than
    // the map, which DrawFrame paints again only when redrawUi is set or the current form has
    // changed.
    if (a.screenManager_) a.screenManager_->SetValue(id, value);
    a.redrawUi = 1;
  }

  // ---- screens and the program ----
  static void Minimize(NavigatorApp& a, const Call&) { a.RequestMinimize(); }
  static void ScreenOff(NavigatorApp& a, const Call&) {
    a.RequestMinimize();
    SetScreenPower(false);
  }
  static void Navigation(NavigatorApp& a, const Call&) {
    // Leaving the rename form this way renames nothing: the next rename starts empty.
    a.listScreens_.Keypad().Clear();
    a.redrawUi = 1;
    ShowForm(a, formNavigation);
    // DrawFrame paints the map form by redrawMap and presentNeeded and does not look at redrawUi
    // there, so coming back to the map needs this flag as well.
    a.redrawMap = 1;
  }
  static void MainMenu(NavigatorApp& a, const Call&) {
    // Leaving the map puts its menus and the picked point away: Карта brings the plain map back.
    if (a.CurrentFormId() == formNavigation) a.ShowPlainMap();
    ShowForm(a, formMainMenu);
    a.redrawUi = 1;
  }
  static void Satellites(NavigatorApp& a, const Call&) {
    ShowForm(a, formSatellites);
    a.redrawUi = 1;
  }
  static void Exit(NavigatorApp& a, const Call&) { a.RequestExit(); }
  // Ещё is a menu of its own: shown over the point tools the two would cover the map, so the
  // tools wait under it, and closing it brings back what it was opened over.
  static void Additional(NavigatorApp& a, const Call&) {
    if (ScreenManager* s = Screens(a)) {
      // One command both opens and closes the menu: fired while the menu is up, it goes back to
      // the mode before it.
      if (s->Mode() == ScreenMode::additionalMenu) {
        s->SetMode(ScreenMode::previous);
      } else {
        s->SetMode(ScreenMode::additionalMenu);
        if (SkinForm* tools = s->NavigationPanelForm(panelPointTools)) tools->visible = 0;
      }
    }
    a.redrawMap = 1;
    a.redrawUi = 1;
  }
  static void ShowUserFrame(NavigatorApp& a, const Call& c) {
    // Ids below formFirstUser are ignored, so a control can open only the forms from that id
    // upwards this way.
    if (c.Arg() >= formFirstUser) ShowForm(a, static_cast<FormId>(c.Arg()));
  }
  // Program code passes an index into the program's own frame names; a skin control that
  // binds this command carries a number from the skin file and is ignored.
  static void ShowUserFrameName(NavigatorApp& a, const Call& c) {
    if (!c.sender) ShowProgramFrame(a, c.user);
  }
  // Goes from index to name to form id. ShowUserFrameName and the list screens' showInfoForm
  // action both end here. An index past the names, a missing screen manager or a lookup result
  // below formFirstUser, negative ones included, leaves the current form as it is.
  static void ShowProgramFrame(NavigatorApp& a, uint32_t index) {
    std::span<const char16_t* const> names = ProgramFrameNames();
    if (!a.screenManager_ || index >= names.size()) return;
    int32_t form = a.screenManager_->FindFrameIndexByName(names[index]);
    if (form >= formFirstUser) a.screenManager_->ShowForm(static_cast<FormId>(form));
  }
  // The menu that offered the panel closes first: the panel's arrows would lie under it.
  static void ScreenMovePanelShow(NavigatorApp& a, const Call&) {
    // The route menu closes only if the skin has the panel; otherwise the menu would go away with
    // nothing put in its place.
    if (a.screenManager_ && a.screenManager_->FindPanelIndexByName(u"screenMovePanel") > 0)
      a.HideRouteMenu();
    ScreenMovePanel(a, 1);
  }
  static void ScreenMovePanelHide(NavigatorApp& a, const Call&) { ScreenMovePanel(a, 0); }
  static void ScreenMovePanel(NavigatorApp& a, uint8_t visible) {
    if (!a.screenManager_) return;
    int32_t id = a.screenManager_->FindPanelIndexByName(u"screenMovePanel");
    // An id of 0 or below counts as a skin without this panel: nothing is changed and no redraw is
    // requested.
    if (id <= 0) return;
    if (SkinForm* panel = a.screenManager_->FindPanelById(id)) panel->visible = visible;
    a.redrawUi = 1;
    a.redrawMap = 1;
  }

  // ---- the map view ----
  static void Plus(NavigatorApp& a, const Call& c) {
    // A tap off the control does nothing, and neither does a call without a sender, since Inside
    // is false for both. Program code therefore cannot zoom through this command with a null
    // sender.
    if (!c.Inside()) return;
    a.map_.ZoomIn();
    a.redrawMap = 1;
  }
  static void Minus(NavigatorApp& a, const Call& c) {
    if (!c.Inside()) return;
    a.map_.ZoomOut();
    a.redrawMap = 1;
  }
  static void TurnMap(NavigatorApp& a, const Call& c) {
    if (!c.Inside()) return;
    // Only 1 turns left; any other argument, 0 included, turns right.
    if (c.Arg() == 1)
      a.map_.RotateLeft();
    else
      a.map_.RotateRight();
    a.redrawMap = 1;
  }
  static void PanMap(NavigatorApp& a, const Call& c) {
    if (!c.Inside()) return;
    switch (c.Arg()) {
      case 1: a.PanUp(); break;
      case 2: a.PanRight(); break;
      case 3: a.PanDown(); break;
      case 4: a.PanLeft(); break;
      // An unknown direction leaves before the redraw flag is set, so it costs no repaint.
      default: return;
    }
    a.redrawMap = 1;
  }
  static void ChangeVA(NavigatorApp& a, const Call& c) {
    if (!c.Inside()) return;
    if (c.Arg() == 1)
      a.map_.TiltUp();
    else
      a.map_.TiltDown();
    a.redrawMap = 1;
  }
  static void Joystick(NavigatorApp& a, const Call& c) {
    // Only the sender is checked, not whether the tap lies on it: a point outside the control
    // still pans, and faster than one at its edge.
    if (!c.sender) return;
    const RECT& r = c.sender->rect;
    // The offset from the control's centre, positive to the right and downwards. It gives
    // JoystickPan the direction, while the speed is worked out separately below.
    int32_t dx = c.x - (r.left + r.right) / 2, dy = c.y - (r.top + r.bottom) / 2;
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Stays in force only for a control with no width or no height, where the divisions below
    // would be by zero.
    int32_t speed = 20;
    if (w != 0 && h != 0) {
      int64_t ax = std::abs(dx), ay = std::abs(dy);
      // The axis on which the tap is relatively farther out sets the speed. Comparing w * ay with
      // h * ax is comparing ay / h with ax / w without rounding, and 64 bits keep the products
      // from overflowing. On a 100 by 50 control with dx = 25 and dy = 20, 2000 > 1250 picks the
      // vertical axis: 20 * 20 / 50 = 8. The centre gives 0 and an edge about 10, as the offset
      // there is half the side.
      speed = int64_t(w) * ay > int64_t(h) * ax ? static_cast<int32_t>(20 * ay / h)
                                                : static_cast<int32_t>(20 * ax / w);
    }
    a.JoystickPan(dx, dy, speed);
    a.redrawMap = 1;
  }
  static void ReturnPosition(NavigatorApp& a, const Call&) { a.ReturnToPosition(); }
  static void ShowGeoNet(NavigatorApp& a, const Call&) {
    a.map_.ToggleGeoNet();
    a.redrawMap = 1;
  }

  // ---- routes ----
  // The point tools act on the highlighted point: a found address (shown there too) or a
  // point tapped or held on the map, which no show-point made the selected one.
  static MapPoint TakeHighlightedPoint(NavigatorApp& a) {
    MapPoint point;
    // With no highlighted point the selection is left alone, so the caller gets the point selected
    // earlier.
    if (a.PointOfTools(&point)) a.map_.SelectPoint(point);
    return a.map_.SelectedPoint();
  }
  // A route whose end the car has reached is finished, though still drawn: a point asked for
  // after it begins a new route, from the car (route here) or from the point (route from
  // here), instead of one that runs through the destination the car has already passed.
  static void LeaveFinishedRoute(NavigatorApp& a) {
    // What a job still running hands over comes first: a route it made ready is no finished one.
    a.routeWorker_.Join();
    // With the worker ended and its results taken over, nothing else is changing the route while
    // the guidance state is read and the planner cleared below.
    a.CollectRouteWork();
    if (a.mapView && a.mapView->Guidance().IsEnded()) a.mapView->Planner().ClearManualRoute();
  }
  static void RouteStart(NavigatorApp& a, const Call&) {
    // The point is copied before the finished route is cleared and travels inside the job, so the
    // worker does not depend on a selection that may change later.
    const MapPoint point = TakeHighlightedPoint(a);
    LeaveFinishedRoute(a);
    a.LaunchRouteWorker({RouteJob::kStart, point});
  }
  static void RouteAdd(NavigatorApp& a, const Call&) {
    const MapPoint point = TakeHighlightedPoint(a);
    LeaveFinishedRoute(a);
    a.LaunchRouteWorker({RouteJob::kAddPoint, point});
  }
  static void RouteDelPnt(NavigatorApp& a, const Call&) {
    a.LaunchRouteWorker({RouteJob::kDeletePoint});
  }
  static void RouteReverse(NavigatorApp& a, const Call&) {
    // The reversed route is not ready on the next line: ProcessFrame takes over what the worker
    // made through CollectRouteWork.
    a.LaunchRouteWorker({RouteJob::kReverse});
    SetMode(a, ScreenMode::status);
    a.redrawMap = 1;
  }
  static void RouteDeleteCurrent(NavigatorApp& a, const Call&) {
    a.CancelRouteWorker();  // guidance ends with the route
    SetMode(a, ScreenMode::status);
    if (a.mapView) a.mapView->Camera().StopAnimation();
    // The route's distance and times go with it: nothing writes them again without a route.
    a.ClearRouteFigures();
    a.redrawMap = 1;
    a.redrawUi = 1;
  }
  static void TrackToRoute(NavigatorApp& a, const Call&) { a.OnRouteReady(RouteSource::kTrack); }
  static void RouteMenuHide(NavigatorApp& a, const Call&) { a.HideRouteMenu(); }
  static void RouteMenuShow(NavigatorApp& a, const Call&) { a.RouteMenu(); }
  static void NextRouteNode(NavigatorApp& a, const Call&) {
    a.map_.SelectRouteNode(1);
    a.redrawMap = 1;
  }
  static void PrevRouteNode(NavigatorApp& a, const Call&) {
    a.map_.SelectRouteNode(0);
    a.redrawMap = 1;
  }
  static void RouteDemo(NavigatorApp& a, const Call&) { a.StartRouteDemo(0); }

  // ---- waypoints and tracks ----
  static void WayPoint(NavigatorApp& a, const Call&) {
    a.redrawMap = 1;
    MapView* v = a.mapView;
    if (!v) return;
    MapPoint at;
    if (!a.PointOfTools(&at)) {
      // With no highlighted point the waypoint goes to the displayed position, but only while that
      // comes from a live signal or from emulation. In any other state nothing is added.
      if (a.signalState_.State() != gpsSignal && a.signalState_.State() != gpsEmul) return;
      at = v->Tracker().GetDisplayedPosition();
    }
    // The point is in map units and waypoints are kept in degrees, hence the conversion by the
    // camera.
    v->AddWaypoint(v->Camera().UnitsToDegrees(at), u"");
    // The tools have done their work: the ring closing would otherwise bring them back as the
    // mode before the plain map's.
    a.ShowPlainMap();
  }
  // The new name is the one typed on the rename form; without one nothing is renamed (the
  // information form's name is the old name, not one the user entered).
  static void WptRename(NavigatorApp& a, const Call&) {
    RenameKeypad& keypad = a.listScreens_.Keypad();
    if (a.mapView && !keypad.Text().empty()) {
      a.mapView->RenameSelectedWaypoint(keypad.Text().c_str());
      a.HideTicker();
    }
    // Cleared whether or not a rename took place; otherwise the typed text would still be there
    // for the next waypoint and be taken as its name.
    keypad.Clear();
    a.redrawUi = 1;
    // The form is shown only if another one is current, while the mode goes back to the previous
    // one in either case.
    if (ScreenManager* s = Screens(a); s && s->GetCurrentFormId() != formNavigation)
      s->ShowForm(formNavigation);
    SetMode(a, ScreenMode::previous);
    a.redrawMap = 1;
  }
  // ---- typing a name ----
  // The rename form asks for the name with the search's keypad commands: on that form a digit
  // key types and "*" takes back the last character.
  static bool OnRenameForm(NavigatorApp& a) {
    if (!a.screenManager_) return false;
    // The form's number comes from the skin, so it is looked up by name. If the skin lacks the
    // frame, the test against formFirstUser keeps a failed lookup from matching the current form,
    // and the keys go on serving the address search.
    const int32_t form = a.screenManager_->FindFrameIndexByName(RenameKeypad::kFrame);
    return form >= formFirstUser && a.screenManager_->GetCurrentFormId() == form;
  }
  static void WptDelete(NavigatorApp& a, const Call&) {
    if (a.mapView) a.mapView->DeleteSelectedWaypoint();
    a.HideTicker();
    SetMode(a, ScreenMode::previous);
    a.redrawMap = 1;
  }
  static void AddToFavorites(NavigatorApp& a, const Call&) {
    WaypointSet* waypoints = a.mapView ? a.mapView->GetWaypoints() : nullptr;
    // CurrentItem is dereferenced next, so a missing map view, a missing set and a set without a
    // current waypoint all end here, with the mode unchanged.
    if (!waypoints || !waypoints->HasCurrent()) return;
    const GeoPoint& w = *waypoints->CurrentItem();
    FavoriteList& favourites = FavoriteList::Instance();
    favourites.Add(w.longitude, w.latitude, w.name);
    favourites.ShowPage();
    SetMode(a, ScreenMode::previous);
  }
  static void StartTracking(NavigatorApp& a, const Call&) {
    TracerWrite(static_cast<uint32_t>(-1), "Activate tracker plugins\n");
    if (a.context_.plugins) a.context_.plugins->ActivateKind(kPluginTracker);
    // Changed even when there are no plug-ins to activate. RegisterCallbacks reads this setting
    // when it prepares the main control.
    a.settings().savetrack = true;
    a.redrawMap = 1;
  }
  static void StopTracking(NavigatorApp& a, const Call&) {
    TracerWrite(static_cast<uint32_t>(-1), "Dectivate tracker plugins\n");
    if (a.context_.plugins) a.context_.plugins->DeactivateKind(kPluginTracker);
    a.settings().savetrack = false;
    a.redrawMap = 1;
  }

  // ---- address search ----
  static void Search(NavigatorApp& a, const Call&) { a.ShowSearchScreen(kKeepCurrentSearchScreen); }
  static void SearchCountry(NavigatorApp& a, const Call&) { a.ShowSearchScreen(formSearchCountry); }
  static void SearchCity(NavigatorApp& a, const Call&) { a.ShowSearchScreen(formSearchCity); }
  static void SearchStreet(NavigatorApp& a, const Call&) { a.ShowSearchScreen(formSearchStreet); }
  static void SearchHouse(NavigatorApp& a, const Call&) { a.ShowSearchScreen(formSearchHouse); }
  static void ShowCountry(NavigatorApp&, const Call&) {}
  static void ShowCityOnMap(NavigatorApp& a, const Call&) { a.map_.ShowCity(); }
  static void ShowStreetOnMap(NavigatorApp& a, const Call&) { a.map_.ShowStreet(); }
  static void ShowHouseOnMap(NavigatorApp& a, const Call&) { a.map_.ShowHouse(); }
  // A handler is not told which key fired it, so the digit is a template argument and the table
  // names one instantiation for each of 0 to 9. The same key types into the new name on the rename
  // form and into the address search elsewhere.
  template <uint32_t key>
  static void PhoneKey(NavigatorApp& a, const Call&) {
    if (OnRenameForm(a)) {
      a.listScreens_.Keypad().Press(key, platform::TickCount());
      a.redrawUi = 1;
      return;
    }
    a.PressSearchKey(key);
  }
  static void PhoneKeyStar(NavigatorApp& a, const Call&) {
    if (OnRenameForm(a)) {
      a.listScreens_.Keypad().Erase();
      a.redrawUi = 1;
      return;
    }
    a.map_.addressSearch.StepBack();
    a.UpdateSearchScreen(0);
  }
  static void PhoneKeySharp(NavigatorApp& a, const Call&) {
    a.map_.addressSearch.NextWord();
    a.UpdateSearchScreen(1);
  }

  // ---- the receiver ----
  static void PortUp(NavigatorApp& a, const Call&) {
    // Runs through 0 to 10, both included: 10 + 1 gives 0, and PortDown takes 0 to 10. Only the
    // setting and its number on the screen change; the receiver gets the new port in
    // ReopenReceiver.
    a.settings().port = Wrap(a.settings().port + 1, 10);
    ShowNumber(a, valueComPort, a.settings().port);
  }
  static void PortDown(NavigatorApp& a, const Call&) {
    a.settings().port = Wrap(a.settings().port - 1, 10);
    ShowNumber(a, valueComPort, a.settings().port);
  }
  static void BaudUp(NavigatorApp& a, const Call&) {
    static constexpr int32_t ring[] = {4800, 9600, 19200, 38400, 57600};
    // 57600 goes round to 4800, and a rate off the list, such as 14400, also becomes 4800.
    a.settings().baudrate = NextInRing(ring, a.settings().baudrate, 4800);
    ShowNumber(a, valueBaudRate, a.settings().baudrate);
  }
  static void BaudDown(NavigatorApp& a, const Call&) {
    // 9600 and any rate off the list go to 4800, not round to 57600.
    static constexpr int32_t ring[] = {57600, 38400, 19200, 9600};
    int32_t& rate = a.settings().baudrate;
    // 9600 must be caught before the ring, whose last entry would lead round to 57600. Repeated
    // presses give 57600, 38400, 19200, 9600, 4800 and then 57600 again.
    rate = rate == 4800 ? 57600 : rate == 9600 ? 4800 : NextInRing(ring, rate, 4800);
    ShowNumber(a, valueBaudRate, rate);
  }
  static void ReadModeUp(NavigatorApp& a, const Call&) {
    // Three modes, 0 to 2: stepping up from 2 gives 0, and ReadModeDown goes from 0 to 2.
    a.settings().readmode = Wrap(a.settings().readmode + 1, 2);
    ShowNumber(a, valueReadMode, a.settings().readmode);
  }
  static void ReadModeDown(NavigatorApp& a, const Call&) {
    a.settings().readmode = Wrap(a.settings().readmode - 1, 2);
    ShowNumber(a, valueReadMode, a.settings().readmode);
  }
  static void ReopenReceiver(NavigatorApp& a, const Call&) {
    const AppSettings& s = a.settings();
    // Without a GPS port there is nothing to reopen, but the status text is still refreshed.
    if (a.gpsPort())
      a.ReopenReceiver(static_cast<uint32_t>(s.port), static_cast<uint32_t>(s.baudrate),
                       static_cast<uint32_t>(s.readmode));
    a.ShowReceiverState();
  }
  static void SearchReceiver(NavigatorApp& a, const Call&) {
    if (a.screenManager_) a.screenManager_->SetValue(valueReceiverStatus, u"поиск");
    a.redrawUi = 1;
    AppSettings& s = a.settings();
    bool found = false;
    // Tries every rate on port 0, then on port 1, and so on, at most 10 * 5 = 50 attempts, all
    // within this one call. The break ends the rates and the test of found ends the ports, so the
    // first answer wins. The read mode is the one set, not searched.
    for (uint32_t port = 0; port < kSearchedPorts && !found; ++port) {
      for (uint32_t rate : kSearchedRates) {
        // Shows the port and rate tried; probes only when there is a GPS port.
        found = a.ReopenReceiver(port, rate, static_cast<uint32_t>(s.readmode));
        if (found) {
          // Written only on success: a search that finds nothing keeps the port and rate the user
          // had.
          s.port = static_cast<int32_t>(port);
          s.baudrate = static_cast<int32_t>(rate);
          break;
        }
      }
    }
    a.ShowReceiverState();
    // The attempts left their own port and rate on the screen, so the settings are shown again.
    // After a failed search this replaces the last pair tried with the user's own values.
    ShowNumber(a, valueComPort, s.port);
    ShowNumber(a, valueBaudRate, s.baudrate);
    ShowNumber(a, valueReadMode, s.readmode);
  }

  // ---- settings ----
  static void VehicleDown(NavigatorApp& a, const Call&) {
    // Nine values, 0 to 8: stepping down from 0 gives 8, and VehicleUp goes from 8 to 0.
    a.settings().vehicle = Wrap(a.settings().vehicle - 1, 8);
    a.ShowSettingsValues();
  }
  static void VehicleUp(NavigatorApp& a, const Call&) {
    a.settings().vehicle = Wrap(a.settings().vehicle + 1, 8);
    a.ShowSettingsValues();
  }
  static void UnpavedRoadChange(NavigatorApp& a, const Call&) {
    AppSettings& s = a.settings();
    s.unpaved = !s.unpaved;
    // SetRoutingParams takes the routing settings together, so the unchanged ones are passed along
    // with the one just toggled.
    if (a.mapView && a.mapView->GetMapSet())
      a.mapView->GetMapSet()->SetRoutingParams(static_cast<uint32_t>(s.autoroute),
                                               s.optimalmaxvalue, s.optimalmaxvaluespeed,
                                               s.shortfast, s.vehicle, s.unpaved ? 1 : 0);
    a.ShowSettingsValues();
  }
  static void AutoChangeSkin(NavigatorApp& a, const Call&) {
    AppSettings& s = a.settings();
    s.autochangeskin = !s.autochangeskin;
    if (a.mapView) a.mapView->SetSkinAutoChange(s.autochangeskin != 0);
    a.ShowSettingsValues();
    // Comes after SetSkinAutoChange, so the day or night update runs with the new choice already
    // in the map view.
    if (a.mapView) a.mapView->UpdateDayNightSkin(0);
  }
  static void ChangeCurrentSkin(NavigatorApp& a, const Call&) {
    AppSettings& s = a.settings();
    // Any stored value other than day, even an unexpected one, leads to the day skin. The setting
    // changes even without a map view.
    if (s.currentskin == kCurrentSkinDay) {
      if (a.mapView) a.mapView->SelectSkin(MapSkin::kNight);
      s.currentskin = kCurrentSkinNight;
    } else {
      if (a.mapView) a.mapView->SelectSkin(MapSkin::kDay);
      s.currentskin = kCurrentSkinDay;
    }
    a.ShowSettingsValues();
  }
  static void MapOrientation(NavigatorApp& a, int32_t step) {
    AppSettings& s = a.settings();
    s.maporientation = Wrap(s.maporientation + step, 2);
    a.ShowSettingsValues();
    // Wrap has already brought the value into 0 to 2, so the remainder in the cast leaves it
    // unchanged.
    if (a.mapView)
      a.mapView->Camera().SetOrientationMode(static_cast<OrientationMode>(s.maporientation % 3));
  }
  static void MapOrientationDown(NavigatorApp& a, const Call&) { MapOrientation(a, -1); }
  static void MapOrientationUp(NavigatorApp& a, const Call&) { MapOrientation(a, 1); }
  static void StickTo(NavigatorApp& a, const Call&) {
    AppSettings& s = a.settings();
    // Wrapping at 1 makes this a switch: 0 becomes 1, and 1 becomes 2, which wraps to 0. Up and
    // down would do the same, so the table binds both names to this body.
    s.stickto = Wrap(s.stickto + 1, 1);
    a.ShowSettingsValues();
    if (a.mapView) a.mapView->Tracker().SetStickToRoute(s.stickto == 1);
  }
  static void StickToRoad(NavigatorApp& a, bool up) {
    static constexpr int32_t upRing[] = {0, 20, 50, 100, 200, 500};
    static constexpr int32_t downRing[] = {500, 200, 100, 50, 20, 0};
    AppSettings& s = a.settings();
    // Up from 500 goes to 0 and down from 0 goes to 500. A value off the list, such as 30, becomes
    // 0 in either direction.
    s.sticktoroad = up ? NextInRing(upRing, s.sticktoroad, 0) : NextInRing(downRing, s.sticktoroad, 0);
    if (a.mapView) a.mapView->Tracker().SetStickRadius(s.sticktoroad);
    a.ShowSettingsValues();
  }
  static void StickToRoadDown(NavigatorApp& a, const Call&) { StickToRoad(a, false); }
  static void StickToRoadUp(NavigatorApp& a, const Call&) { StickToRoad(a, true); }

  // ---- peers ----
  static void SelectPeer(NavigatorApp& a, bool next) {
    // The view returns to the position only if another peer was really selected.
    if (a.mapView && a.mapView->SelectAdjacentPeer(next)) a.ReturnToPosition();
  }
  static void SelNextPeer(NavigatorApp& a, const Call&) { SelectPeer(a, true); }
  static void SelPrevPeer(NavigatorApp& a, const Call&) { SelectPeer(a, false); }
  static void ShowAllPeers(NavigatorApp& a, const Call&) {
    if (!a.mapView) return;
    // Following ends before the peers are shown, so the view chosen for them is not set while the
    // camera still follows the position.
    if (a.mapView->Camera().IsFollowing()) a.EnterBrowseMode();
    a.mapView->ShowAllPeers();
    a.redrawMap = 1;
  }
  static void ShowPrimePeer(NavigatorApp& a, const Call&) {
    if (!a.mapView) return;
    // The second question is asked only when ShowPrimePeer returned false; either answer is enough
    // to return to the position.
    if (a.mapView->ShowPrimePeer() || a.mapView->ArePeersVisible()) a.ReturnToPosition();
  }

  // The bound must equal the number of entries in the definition. More entries do not compile, but
  // fewer would leave zeroed ones at the end, and RegisterCallbacks would register those too.
  static const CommandEntry kTable[80];
};

// The u is pasted onto the quotes to make a UTF-16 literal, so the name must be written as a
// literal. The body is a single macro argument: PhoneKey<1> fits, but a template with a comma in
// its arguments would be split in two.
#define NIVALO_COMMAND(name, body) {u##name, &NavigatorApp::Commands::Handler<&NavigatorApp::Commands::body>}

// The names are what skin files refer to, so their spelling, callBackRouteReverce included, must
// stay as it is or controls lose their command. The order of the entries carries no meaning.
const NavigatorApp::CommandEntry NavigatorApp::Commands::kTable[80] = {
    NIVALO_COMMAND("callBackMinimize", Minimize),
    NIVALO_COMMAND("callBackScreenOff", ScreenOff),
    NIVALO_COMMAND("callBackNavigation", Navigation),
    NIVALO_COMMAND("callBackMainMenu", MainMenu),
    NIVALO_COMMAND("callBackSatellites", Satellites),
    NIVALO_COMMAND("callBackExit", Exit),
    NIVALO_COMMAND("callBackPlus", Plus),
    NIVALO_COMMAND("callBackMinus", Minus),
    NIVALO_COMMAND("callBackTurnMap", TurnMap),
    NIVALO_COMMAND("callBackPanMap", PanMap),
    NIVALO_COMMAND("callBackChangeVA", ChangeVA),
    NIVALO_COMMAND("callBackJoystick", Joystick),
    NIVALO_COMMAND("callBackReturnPosition", ReturnPosition),
    NIVALO_COMMAND("callBackRouteStart", RouteStart),
    NIVALO_COMMAND("callBackRouteAdd", RouteAdd),
    NIVALO_COMMAND("callBackRouteDelPnt", RouteDelPnt),
    NIVALO_COMMAND("callBackWayPoint", WayPoint),
    NIVALO_COMMAND("callBackAdditional", Additional),
    NIVALO_COMMAND("callBackWptRename", WptRename),
    NIVALO_COMMAND("callBackWptDelete", WptDelete),
    NIVALO_COMMAND("callBackAddToFavorites", AddToFavorites),
    NIVALO_COMMAND("callBackTrackToRoute", TrackToRoute),
    NIVALO_COMMAND("callBackRouteMenuHide", RouteMenuHide),
    NIVALO_COMMAND("callBackNextRouteNode", NextRouteNode),
    NIVALO_COMMAND("callBackPrevRouteNode", PrevRouteNode),
    NIVALO_COMMAND("callBackRouteMenuShow", RouteMenuShow),
    NIVALO_COMMAND("callBackStartTracking", StartTracking),
    NIVALO_COMMAND("callBackStopTracking", StopTracking),
    NIVALO_COMMAND("callBackRouteDeleteCurrent", RouteDeleteCurrent),
    NIVALO_COMMAND("callBackRouteReverce", RouteReverse),
    NIVALO_COMMAND("callBackRouteDemo", RouteDemo),
    NIVALO_COMMAND("callBackSearch", Search),
    NIVALO_COMMAND("callBackSearchCountry", SearchCountry),
    NIVALO_COMMAND("callBackSearchCity", SearchCity),
    NIVALO_COMMAND("callBackSearchStreet", SearchStreet),
    NIVALO_COMMAND("callBackSearchHouse", SearchHouse),
    NIVALO_COMMAND("callBackShowCountry", ShowCountry),
    NIVALO_COMMAND("callBackShowCity", ShowCityOnMap),
    NIVALO_COMMAND("callBackShowStreet", ShowStreetOnMap),
    NIVALO_COMMAND("callBackShowHouse", ShowHouseOnMap),
    NIVALO_COMMAND("callBackPhoneKey_1", PhoneKey<1>),
    NIVALO_COMMAND("callBackPhoneKey_2", PhoneKey<2>),
    NIVALO_COMMAND("callBackPhoneKey_3", PhoneKey<3>),
    NIVALO_COMMAND("callBackPhoneKey_4", PhoneKey<4>),
    NIVALO_COMMAND("callBackPhoneKey_5", PhoneKey<5>),
    NIVALO_COMMAND("callBackPhoneKey_6", PhoneKey<6>),
    NIVALO_COMMAND("callBackPhoneKey_7", PhoneKey<7>),
    NIVALO_COMMAND("callBackPhoneKey_8", PhoneKey<8>),
    NIVALO_COMMAND("callBackPhoneKey_9", PhoneKey<9>),
    NIVALO_COMMAND("callBackPhoneKey_0", PhoneKey<0>),
    NIVALO_COMMAND("callBackPhoneKey_Star", PhoneKeyStar),
    NIVALO_COMMAND("callBackPhoneKey_Sharp", PhoneKeySharp),
    NIVALO_COMMAND("callBackPortUp", PortUp),
    NIVALO_COMMAND("callBackPortDown", PortDown),
    NIVALO_COMMAND("callBackBaudUp", BaudUp),
    NIVALO_COMMAND("callBackBaudDown", BaudDown),
    NIVALO_COMMAND("callBackReadModeUp", ReadModeUp),
    NIVALO_COMMAND("callBackReadModeDown", ReadModeDown),
    NIVALO_COMMAND("callBackReopenReceiver", ReopenReceiver),
    NIVALO_COMMAND("callBackSearchReceiver", SearchReceiver),
    NIVALO_COMMAND("callBackVehicleDown", VehicleDown),
    NIVALO_COMMAND("callBackVehicleUp", VehicleUp),
    NIVALO_COMMAND("callBackUnpavedRoadChange", UnpavedRoadChange),
    NIVALO_COMMAND("callBackAutoChangeSkin", AutoChangeSkin),
    NIVALO_COMMAND("callBackChangeCurrentSkin", ChangeCurrentSkin),
    NIVALO_COMMAND("callBackMapOrientationDown", MapOrientationDown),
    NIVALO_COMMAND("callBackMapOrientationUp", MapOrientationUp),
    NIVALO_COMMAND("callBackStickToUp", StickTo),
    NIVALO_COMMAND("callBackStickToDown", StickTo),
    NIVALO_COMMAND("callBackStickToRoadDown", StickToRoadDown),
    NIVALO_COMMAND("callBackStickToRoadUp", StickToRoadUp),
    NIVALO_COMMAND("callBackShowUserFrame", ShowUserFrame),
    NIVALO_COMMAND("callBackShowUserFrameName", ShowUserFrameName),
    NIVALO_COMMAND("callBackScreenMovePanelShow", ScreenMovePanelShow),
    NIVALO_COMMAND("callBackScreenMovePanelHide", ScreenMovePanelHide),
    NIVALO_COMMAND("callBackSelNextPeer", SelNextPeer),
    NIVALO_COMMAND("callBackSelPrevPeer", SelPrevPeer),
    NIVALO_COMMAND("callBackShowAllPeers", ShowAllPeers),
    NIVALO_COMMAND("callBackShowPrimePeer", ShowPrimePeer),
    NIVALO_COMMAND("callBackShowGeoNet", ShowGeoNet),
};

#undef NIVALO_COMMAND

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const NavigatorApp::CommandEntry> NavigatorApp::CommandTable() {
  return Commands::kTable;
}

std::span<const char16_t* const> NavigatorApp::ProgramFrameNames() { return InfoFrameNames(); }

ListScreens NavigatorApp::MakeListScreens() {
  ListScreenActions actions;
  // This action and the two below capture this, so the application must outlive the list screens
  // and stay at the same address.
  actions.showOnMap = [this](float longitude, float latitude) {
    ShowPosition(longitude, latitude);
  };
  actions.showInfoForm = [this](InfoFrame frame) { Commands::ShowProgramFrame(*this, frame); };
  actions.currentFix = [this] {
    GpsFix centre{};
    // The result may point at the local centre. The lambda returns by value, so the fix is copied
    // while centre still exists.
    return *FixOrMapCentre(*this, centre);
  };
  return ListScreens(FavoriteList::Instance(), PeerDirectory::Instance(), WaypointSet::Instance(),
                     std::move(actions));
}

// Builds the user interface in a fixed order: the screen manager, the commands and variables, the
// screens from the menu file, and last the first form with its starting values.
void NavigatorApp::RegisterCallbacks() {
  const AppSettings& s = settings();
  std::u16string menuPath = InFolder(context_.screen.menu);
  screenManager_ = std::make_unique<ScreenManager>(graphicsDevice(), display(), callbacks_);
  // Commands are registered before BuildScreens reads the menu file, whose controls refer to them
  // by name. The this stored here is the pointer Handler casts back.
  for (const CommandEntry& entry : CommandTable())
    callbacks_.Register(entry.name, UiHandler(entry.handler, this));
  listScreens_.RegisterCommands(callbacks_);
  RegisterPluginCommands();
  listScreens_.RegisterVariables(ScreenVariableRegistry::Instance());
  listScreens_.Keypad().SetKeys(TranslatorInstance().masks());
  // A missing menu file is only traced: the calls below still run, with no screens for them to act
  // on.
  if (!platform::FileExists(menuPath))
    TracerPrintfW(1, u"Menu file %s cannot be read: no screens\n", menuPath.c_str());
  screenManager_->BuildScreens(0, 0, context_.screenWidth, context_.screenHeight,
                               context_.programFolder, menuPath);

  screenManager_->ShowForm(formNavigation);
  screenManager_->HideControl(controlReturnPosition);
  // The control is touched only when track saving is off; otherwise it keeps the value it was
  // built with.
  if (!s.savetrack) screenManager_->SetMainControlValue(1);
  screenManager_->SetMode(ScreenMode::status);
  SetUpSearchLists();

  ShowSettingsValues();
  // Starting values for the receiver's numbers; later the port, rate and read mode commands write
  // them as they change the settings.
  screenManager_->SetValue(valueComPort, s.port);
  screenManager_->SetValue(valueBaudRate, s.baudrate);
  screenManager_->SetValue(valueReadMode, s.readmode);
  if (const char16_t* text = ReceiverStateText(receiverState()))
    screenManager_->SetValue(valueReceiverStatus, text);
}

// Called after a reopening or a search. The redraw is requested even when the state has no text
// and the old one stays.
void NavigatorApp::ShowReceiverState() {
  if (screenManager_) {
    if (const char16_t* text = ReceiverStateText(receiverState()))
      screenManager_->SetValue(valueReceiverStatus, text);
  }
  redrawUi = 1;
}

}  // namespace nivalo
