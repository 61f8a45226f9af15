// Keys and stylus: skin events first, then key flags for the frame's map actions, dragging the
// map, and the tap-and-hold information about the objects under the stylus.
#include <algorithm>
#include <climits>
#include <iterator>

#include "app/geo_format.h"
#include "navigator/navigator_app.h"
#include "platform/clock.h"

namespace nivalo {

namespace {

constexpr uint32_t kQuickTapMs = 200;
// The test is "not less than" on the squared distance, so 9 by 12 pixels (81 + 144 = 225) still
// counts as held, while 15 by 1 (226) counts as a drag. No square root is needed.
constexpr int32_t kHoldRadiusSquared = 226;  // a press that stays within 15 pixels is held
constexpr uint32_t kFirstDigitKey = 48, kLastDigitKey = 57, kKey120 = 0x78;
constexpr uint32_t kShiftModifier = 1, kControlModifier = 2;
// What a held press looks for: every kind of map object, the best of them within this many
// pixels, and the manual route's point and node within the route radius.
constexpr int32_t kHeldObjectKinds =
    kHitPolylines | kHitPois | kHitPolygonsExtra | kHitPolygons | kHitNodes;
constexpr int32_t kHeldPickRadius = 20, kHeldRouteRadius = 30;

// The name of a map object's type: lines, points and areas each have their own table.
const std::u16string* TypeName(const TypeDescTable& table, uint8_t kind, int32_t code) {
  // Returns null for an unknown kind or code. Otherwise the pointer is to the name inside the
  // table itself, so it lasts only as long as that entry does.
  const std::vector<TypeDescription>* list = nullptr;
  switch (kind) {
    case 1: list = &table.polylines(); break;
    case 2: list = &table.pois(); break;
    case 3: list = &table.polygons(); break;
    default: return nullptr;
  }
  const uint32_t wanted = static_cast<uint32_t>(code);
  // The binary search needs each list sorted by ascending code. It stops at the first code not
  // below the wanted one, which may be a larger code, so equality is tested afterwards.
  auto it = std::lower_bound(list->begin(), list->end(), wanted,
                             [](const TypeDescription& d, uint32_t c) { return d.code < c; });
  return it != list->end() && it->code == wanted ? &it->name : nullptr;
}

}  // namespace

// Each entry is the mask of key flags that triggers one action. A zero entry can never match in
// UpdateKeyActions, so that action has no key in that layout.
const NavigatorApp::KeyLayout NavigatorApp::kDefaultKeyLayout = {
    kKeyFlagA, kKeyFlagC, kKeyFlagUp, kKeyFlagDown, kKeyFlagLeft, kKeyFlagRight, 0, 0, 0, 0};
const NavigatorApp::KeyLayout NavigatorApp::kAlternateKeyLayout = {
    0, 0, kKeyFlagA, kKeyFlagC, 0, 0, kKeyFlagUp, kKeyFlagDown, kKeyFlagLeft, kKeyFlagRight};
const NavigatorApp::KeyLayout NavigatorApp::kSmartphoneKeyLayout = {
    1u << 10, 1u << 12, kKeyFlagC, kKeyFlag120, 1u << 11, 1u << 13,
    kKeyFlagUp, kKeyFlagDown, kKeyFlagLeft, kKeyFlagRight};

// Maps a key code to one flag bit, or 0 for a key with no meaning here. Digits are tested before
// the key map, so a map that assigns a digit to a direction does not change that digit's flag.
uint32_t NavigatorApp::KeyFlagOf(uint32_t key, const KeyMap* keys) {
  if (key >= kFirstDigitKey && key <= kLastDigitKey) {
    // Digits 3 and 4 share a bit; 9 is bit 16.
    static constexpr uint8_t digitBits[10] = {8, 9, 10, 11, 11, 12, 13, 14, 15, 16};
    // Key 52 gives index 4 and so bit 11, the flag 0x800. Key 49 gives index 1 and bit 9, which
    // UpdateKeyActions tests directly.
    return 1u << digitBits[key - kFirstDigitKey];
  }
  if (key == kKey120) return kKeyFlag120;
  // Key 0 is turned away before the comparisons, so it cannot match a map entry that is itself 0.
  // The first matching entry wins if two share a code.
  if (!keys || key == 0) return 0;
  if (key == keys->up) return kKeyFlagUp;
  if (key == keys->down) return kKeyFlagDown;
  if (key == keys->left) return kKeyFlagLeft;
  if (key == keys->right) return kKeyFlagRight;
  if (key == keys->start) return kKeyFlagStart;
  if (key == keys->a) return kKeyFlagA;
  if (key == keys->b) return kKeyFlagB;
  if (key == keys->c) return kKeyFlagC;
  return 0;
}

// The alternate layout takes precedence over the smartphone one, so toggling it works on both
// kinds of device.
const NavigatorApp::KeyLayout& NavigatorApp::CurrentKeyLayout() const {
  if (alternateKeyLayout_) return kAlternateKeyLayout;
  return smartphoneKeys_ ? kSmartphoneKeyLayout : kDefaultKeyLayout;
}

// Only records the key: the action happens when UpdateKeyActions reads the flags, and a flag left
// set acts again on each call.
HRESULT NavigatorApp::KeyDown(uint32_t key, const KeyMap* keys) {
  uint32_t flag = KeyFlagOf(key, keys);
  // Key B acts on its release only.
  if (flag != kKeyFlagB) keyFlags_ |= flag;
  return 0;
}

HRESULT NavigatorApp::KeyUp(uint32_t key, const KeyMap* keys) {
  if (!screenManager_) return 1;
  uint32_t flag = KeyFlagOf(key, keys);
  // The skin learns only whether this was the start key; any other key is passed on as 0.
  UiEvent e = UiEvent::Key(flag == kKeyFlagStart ? kKeyAction : 0);
  screenManager_->DispatchEvent(&e);
  if (e.handled > 0) {
    redrawUi = 1;
    return 0;
  }
  // B is raised on release and stays set until UpdateKeyActions clears it, so one press changes
  // the view mode once however long it was held.
  if (flag == kKeyFlagB)
    keyFlags_ |= kKeyFlagB;
  else
    keyFlags_ ^= flag;
  return 0;
}

// Returns 1 when the flags were acted on, which ForwardHeldInput turns into a map redraw, and 0
// when no key is set or a camera animation in state 2 holds the actions back. In that second case
// the flags are kept for a later call.
int NavigatorApp::UpdateKeyActions() {
  if (keyFlags_ == 0 || (mapView && mapView->Camera().IsAnimating() == 2)) {
    if (mapView) mapView->Camera().EndRotation();
    return 0;
  }
  // StylusDblClick only makes the request. It is carried out here, past the early return, so the
  // layout switches when a key flag is next acted on.
  if (keyLayoutToggleRequested_) {
    if (alternateKeyLayout_) {
      alternateKeyLayout_ = 0;
    } else {
      alternateKeyLayout_ = 1;
      map_.CloseHighlight();
    }
    keyLayoutToggleRequested_ = 0;
  }
  // Looked up after the toggle, so a layout switched in this call already applies to the keys
  // below.
  const KeyLayout& l = CurrentKeyLayout();
  if (keyFlags_ & l.tiltUp) map_.TiltUp();
  if (keyFlags_ & l.tiltDown) map_.TiltDown();
  if (keyFlags_ & l.zoomIn) map_.ZoomIn();
  if (keyFlags_ & l.zoomOut) map_.ZoomOut();
  if (keyFlags_ & l.rotateLeft) map_.RotateLeft();
  if (keyFlags_ & l.rotateRight) map_.RotateRight();
  // The directions are gathered into one mask, so two held keys pan diagonally in a single call.
  uint32_t pan = ((keyFlags_ & l.panUp) ? MapController::kPanUp : 0) | ((keyFlags_ & l.panDown) ? MapController::kPanDown : 0) |
                 ((keyFlags_ & l.panLeft) ? MapController::kPanLeft : 0) |
                 ((keyFlags_ & l.panRight) ? MapController::kPanRight : 0);
  map_.Pan(pan);
  if (keyFlags_ & kKeyFlagB) {
    if (mapView) mapView->Camera().CycleViewMode();
    keyFlags_ &= ~kKeyFlagB;
  }
  if (smartphoneKeys_) {
    if (keyFlags_ & kKeyFlagA) {
      if (screenManager_) screenManager_->ShowForm(formMainMenu);
      redrawUi = 1;
    }
    if (keyFlags_ & (1u << 9)) {
      ReturnToPosition();
      keyFlags_ &= ~(1u << 9);
    }
    if (keyFlags_ & kKeyFlagStart) {
      RequestExit();
      keyFlags_ &= ~kKeyFlagStart;
      return 1;
    }
  } else if (keyFlags_ & kKeyFlagStart) {
    // Clearing the whole set, not just the start flag, keeps other held keys from acting on the
    // next call.
    RequestMinimize();
    keyFlags_ = 0;
  }
  return 1;
}

HRESULT NavigatorApp::StylusDown(int32_t x, int32_t y) {
  if (!screenManager_) return 1;
  pressed_ = 1;
  forceRedraw = 0;
  // The ticker lies over the skin: it is offered the press first.
  UiEvent e = UiEvent::Press(x, y);
  // The ticker and the skin receive the same event object, so the test of handled below covers
  // both. Once stylusState_ is 1 the press belongs to the interface, and StylusMove does not drag
  // the map until StylusUp resets it.
  if (messageTicker_) messageTicker_->ProcessEvent(&e);
  screenManager_->DispatchEvent(&e);
  if (e.handled > 0) stylusState_ = 1;
  stylusPoint_ = pressPoint_ = POINT{x, y};
  pressDragged_ = 0;
  pressTick_ = lastMoveTick_ = platform::TickCount();
  // Remembered for StylusUp, which must tell a ticker that was up at the press from one that a
  // hold has brought up since.
  tickerWasShowing_ = TickerShowing() ? 1 : 0;
  if (!stylusState_ && mapView) {
    Vector3i world;
    bool above = false;
    // The ground point under the stylus is kept in heldPoint_, and later moves drag the map so
    // that this point follows the stylus. It is also the place ShowHeldObjectInfo reports.
    if (mapView->Camera().ScreenToWorld(POINT{x, y}, &world, &above) && !above) {
      mapView->Camera().WrapWorldPoint(&world);
      heldPoint_ = world;
      pressAboveHorizon_ = 0;
      EnterBrowseMode();
      mapView->Camera().DragBy(heldPoint_, pressPoint_);
    } else {
      pressAboveHorizon_ = above ? 1 : 0;
      // Without a ground point there is nothing to hold: clearing pressed_ stops StylusMove from
      // dragging and ShowHeldObjectInfo from searching.
      pressed_ = 0;
    }
  }
  if (stylusState_) redrawUi = screenManager_->GetCurrentFormId() != formNavigation ? 1 : 0;
  return 0;
}

HRESULT NavigatorApp::StylusMove(int32_t x, int32_t y) {
  if (!screenManager_) return 1;
  UiEvent e = UiEvent::Move(x, y, pressed_ != 0);
  POINT offset{0, 0};
  if (pressed_) {
    // The offset is the previous point minus the new one: a move from x 100 to x 97 gives 3. It
    // must be taken before stylusPoint_ is overwritten.
    offset = POINT{stylusPoint_.x - x, stylusPoint_.y - y};
    stylusPoint_ = POINT{x, y};
  }
  if (stylusState_) {
    screenManager_->DispatchEvent(&e);
    if (e.handled > 0) redrawUi = 1;
  } else if (pressed_) {
    // Each move over the map restarts the hold time that ShowHeldObjectInfo waits for.
    lastMoveTick_ = platform::TickCount();
    const int32_t dx = x - pressPoint_.x, dy = y - pressPoint_.y;
    // Once set, this stays set until the release, so a drag that returns to its starting point is
    // still no tap.
    if (dx * dx + dy * dy >= kHoldRadiusSquared) pressDragged_ = 1;
    if ((offset.x != 0 || offset.y != 0) && mapView) {
      if (pressAboveHorizon_)
        mapView->Camera().PanByScreenOffset(offset.x, offset.y);
      else
        mapView->Camera().DragBy(heldPoint_, stylusPoint_);
      forceRedraw = 1;
    } else {
      forceRedraw = 0;
    }
    map_.CloseHighlight();
  }
  // Both coordinates negative mean there is no earlier point to measure from, so the first move
  // gives no rotation or tilt.
  if (lastDragPoint_.x < 0 && lastDragPoint_.y < 0) {
    rightDrag_ = POINT{0, 0};
  } else {
    rightDrag_ = POINT{x - lastDragPoint_.x, y - lastDragPoint_.y};
  }
  lastDragPoint_ = POINT{x, y};
  return 0;
}

HRESULT NavigatorApp::StylusUp(int32_t x, int32_t y) {
  if (!screenManager_) return 1;
  pressed_ = 0;
  releasePoint_ = POINT{x, y};
  if (screenManager_->GetCurrentFormId() != formNavigation) redrawUi = 1;
  UiEvent release = UiEvent::Release(x, y);
  screenManager_->DispatchEvent(&release);
  forceRedraw = 0;
  if (release.handled > 0) stylusState_ = 1;
  // A press that dragged the map panned it: it picks no point, however quick.
  bool taken = stylusState_ != 0 || pressDragged_ != 0;
  // The skin is sent a tap as well as the release when the press was short. The tap is offered
  // even after a drag, but the route menu opens only if nothing has taken the press.
  if (platform::TickCount() - pressTick_ < kQuickTapMs) {
    UiEvent tap = UiEvent::Tap(x, y);
    if (messageTicker_) messageTicker_->ProcessEvent(&tap);
    screenManager_->DispatchEvent(&tap);
    if (tap.handled > 0) {
      stylusState_ = 1;
      taken = true;
    }
    if (!taken) RouteMenu();
  }
  // A press of any length comes here if nothing took it. When a hold has just opened the ticker,
  // tickerWasShowing_ is 0, so the ticker stays up and no highlight replaces it.
  if (!taken) {
    // A tap beside the ticker puts it away.
    if (tickerWasShowing_ && messageTicker_) messageTicker_->visible = 0;
    if (!TickerShowing() && mapView) mapView->ShowHighlightAtScreen(POINT{x, y});
  }
  // Reset last, since the tests above rely on both flags. The next press must start unclaimed.
  stylusState_ = 0;
  pressDragged_ = 0;
  return 0;
}

HRESULT NavigatorApp::StylusDblClick(int32_t, int32_t) {
  demoPaused_ = demoPaused_ ? 0 : 1;
  redrawMap = 1;
  keyLayoutToggleRequested_ = 1;
  return 0;
}

// Acts only on a map press that is still down, is near where it began and has rested for
// holdTimeMs_. It then looks up what lies there, sets the matching screen mode and puts the text
// in the ticker.
void NavigatorApp::ShowHeldObjectInfo() {
  if (!pressed_ || stylusState_ || !mapView) return;
  int32_t dx = stylusPoint_.x - pressPoint_.x, dy = stylusPoint_.y - pressPoint_.y;
  if (dx * dx + dy * dy >= kHoldRadiusSquared) return;
  if (platform::TickCount() - lastMoveTick_ < holdTimeMs_) return;
  map_.CloseHighlight();
  heldDegrees_ = mapView->Camera().UnitsToDegrees(MapPoint{heldPoint_.x, heldPoint_.y});
  // The search empties the list first, so nothing of an earlier hold can show.
  mapView->FindObjectsAt(stylusPoint_, kHeldObjectKinds, &heldObjects(), kHeldPickRadius);
  const MapObjectInfo* current = heldObjects().best;
  if (current && screenManager_) {
    // Both modes are left first, so a waypoint found after a track does not leave the track mode
    // on.
    screenManager_->LeaveMode(ScreenMode::waypoint);
    screenManager_->LeaveMode(ScreenMode::track);
    const uint8_t kind = heldObjects().KindOf(current);
    if (kind == ObjectHitList::kKindTrackRoute) screenManager_->SetMode(ScreenMode::track);
    else if (kind == ObjectHitList::kKindWaypoint)
      screenManager_->SetMode(ScreenMode::waypoint);
  }
  // The manual route is searched only while the route worker does not hold it; otherwise the other
  // objects are still reported.
  if (!mapView->Planner().IsRouteHeldByWorker()) {
    mapView->PickRoutePoint(stylusPoint_, kHeldRouteRadius);
    mapView->PickManualRouteNode(stylusPoint_, kHeldRouteRadius);
  }
  // Any filled slot counts, not only the best hit, so the map can be redrawn even when there is no
  // object to name.
  bool found = false;
  for (size_t i = 0; i < ObjectHitList::kSlotCount; ++i)
    if (!heldObjects().Slot(i).IsEmpty()) found = true;
  std::u16string text;
  if (found) {
    redrawMap = 1;
    if (current) {
      // A negative type means the object has none. It must be caught here because TypeName
      // converts the code to unsigned.
      if (current->type >= 0) {
        const std::u16string* type =
            TypeName(map_.typeDescriptions, heldObjects().KindOf(current), current->type);
        if (type) text += *type + u"\n";
      }
      if (current->secondText) text += *current->secondText + u"\n";
      if (current->name) text += *current->name + u"\n";
    }
  } else if (messageTicker_ && messageTicker_->Text()) {
    // The ticker's old text goes: the map below it is drawn anew.
    redrawMap = 1;
  }
  // The coordinates come last, after up to three lines for type, second text and name, and they
  // stand alone when no object was found.
  char16_t coordinates[64];
  FormatLatLon(heldDegrees_.y, heldDegrees_.x, coordinates, std::size(coordinates));
  text += coordinates;
  heldInfoText_ = text;
  if (!messageTicker_) return;
  if (text.empty()) {
    messageTicker_->SetText(nullptr);
    return;
  }
  messageTicker_->SetText(text.c_str());
  messageTicker_->visible = 1;
  messageTicker_->StartTimer();
}

bool NavigatorApp::TickerShowing() const {
  return messageTicker_ && messageTicker_->visible;
}

void NavigatorApp::HideTicker() {
  if (messageTicker_) messageTicker_->visible = 0;
  redrawMap = 1;
}

void NavigatorApp::DrawTicker() {
  if (!messageTicker_ || !mapView) return;
  const MapObjectInfo* current = heldObjects().best;
  // The anchor is a world point projected anew at each draw, so the callout moves with the map.
  const MapPoint anchor = current ? MapPoint{current->point.x, current->point.y}
                                  : MapPoint{heldPoint_.x, heldPoint_.y};
  POINT p{};
  if (!mapView->Camera().WorldToScreen(anchor, &p)) return;
  const RECT& area = map_.mapRect;
  if (p.x < area.left || p.x > area.right || p.y < area.top || p.y > area.bottom) return;
  // The panels are drawn over the callout: it goes where they leave the map free.
  messageTicker_->Layout(p, UncoveredMapRect());
  messageTicker_->Draw();
}

RECT NavigatorApp::UncoveredMapRect() const {
  const RECT& area = map_.mapRect;
  RECT free = area;
  if (!screenManager_) return free;
  // A panel over the lower half of the map takes the bottom off it, one over the upper half
  // (the guidance plate) the top.
  const int32_t middle = (area.top + area.bottom) / 2;
  for (int32_t i = 0; i < kNavigationPanelCount; ++i) {
    const SkinForm* panel = screenManager_->NavigationPanelForm(NavigationPanel(i));
    if (!panel || !panel->visible) continue;
    // Starts inside out, so the first visible control sets all four sides. A panel with no visible
    // control keeps top above bottom and is skipped below.
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const UiElement* control : panel->Children()) {
      if (!control->visible) continue;
      box.left = std::min(box.left, control->rect.left);
      box.top = std::min(box.top, control->rect.top);
      box.right = std::max(box.right, control->rect.right);
      box.bottom = std::max(box.bottom, control->rect.bottom);
    }
    if (box.top > box.bottom || box.bottom < area.top || box.top > area.bottom) continue;
    // Each edge is halved before adding, so the sum cannot overflow. On a map from 0 to 480 the
    // middle is 240; a panel from 400 to 479 gives 200 + 239 = 439, counts as lower, and the free
    // area then ends at 399.
    if (box.top / 2 + box.bottom / 2 >= middle)
      free.bottom = std::min(free.bottom, box.top - 1);
    else
      free.top = std::max(free.top, box.bottom + 1);
  }
  // Panels that leave nothing free leave the callout the whole map.
  return free.bottom > free.top ? free : area;
}

void NavigatorApp::ForwardHeldInput() {
  if (!screenManager_) return;
  if (keyFlags_) {
    // The skin is offered held keys first, and the map acts only if it declines. Up wins when both
    // up and down are held.
    UiEvent e = UiEvent::KeyRepeat((keyFlags_ & kKeyFlagUp)     ? kKeyUp
                                   : (keyFlags_ & kKeyFlagDown) ? kKeyDown
                                                                : 0);
    screenManager_->DispatchEvent(&e);
    if (e.handled > 0)
      redrawUi = 1;
    else if (UpdateKeyActions())
      redrawMap = 1;
  }
  if (int button = stylusButton()) {
    UiEvent e = UiEvent::Hold(stylusPoint_.x, stylusPoint_.y);
    screenManager_->DispatchEvent(&e);
    if (e.handled > 0) redrawUi = 1;
    if (button == 2) {
      if (rightDrag_.x != 0) {
        // Half a unit of turn or tilt per pixel, rounded down: 9 pixels across turn by 4, and 9
        // pixels down tilt by -5, as the sign is changed before the shift.
        map_.RotateBy(rightDrag_.x >> 1);
        redrawMap = 1;
      }
      if (rightDrag_.y != 0) {
        map_.TiltBy(static_cast<float>(-rightDrag_.y >> 1));
        redrawMap = 1;
      }
    }
  }
  // Cleared after use, so a stylus that is held still does not go on turning the map.
  rightDrag_ = POINT{0, 0};
}

void NavigatorApp::OnWheel(AppFramework* framework, const WheelModifiers* modifiers,
                           int32_t delta, int32_t x, int32_t y) {
  // The cast gives null for a null pointer or another kind of framework, and the wheel event is
  // then ignored.
  auto* app = dynamic_cast<NavigatorApp*>(framework);
  if (!app || !modifiers) return;
  uint32_t held = 0;
  if (modifiers->shift) held |= kShiftModifier;
  if (modifiers->control) held |= kControlModifier;
  app->HandleWheel(held, delta, x, y);
}

void NavigatorApp::HandleWheel(uint32_t modifiers, int32_t delta, int32_t x, int32_t y) {
  if (screenManager_) {
    UiEvent e = UiEvent::Step(static_cast<int16_t>(delta));
    screenManager_->DispatchEvent(&e);
    if (e.handled > 0) {
      redrawUi = 1;
      return;
    }
  }
  if (!mapView) return;
  // Only a positive delta counts as forward; zero is treated like a negative one, here and in the
  // zoom below.
  float step = delta < 1 ? 0.1f : -0.1f;
  if (modifiers & (kShiftModifier | kControlModifier)) {
    if (modifiers & kShiftModifier) mapView->Camera().PanHorizontally(step);
    if (modifiers & kControlModifier) mapView->Camera().PanVertically(step);
    if (mapView->Camera().IsFollowing()) {
      EnterBrowseMode();
      mapView->Camera().CentreOnPosition();
    }
  } else {
    const RECT& r = mapView->Camera().ScreenRect();
    bool inside = r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
    // Zooming needs the pointer inside the map, edges included, and an anchor the camera accepts.
    // Otherwise the zoom stays as it is.
    if (inside && mapView->Camera().SetZoomAnchor(POINT{x, y}))
      mapView->Camera().ZoomStep(delta < 1 ? 1 : 0);
  }
  redrawMap = 1;
}

void NavigatorApp::PanScreenOffset(int32_t dx, int32_t dy) {
  if (!mapView) return;
  // A following camera is released and centred on the position before the pan, so the offset is
  // measured from there.
  if (mapView->Camera().IsFollowing()) {
    EnterBrowseMode();
    mapView->Camera().CentreOnPosition();
  }
  map_.CloseHighlight();
  mapView->Camera().PanByScreenOffset(dx, dy);
}

// One step is about a twentieth of the screen. Division truncates toward zero, so opposite steps
// are equal: a height of 480 gives 23 and -23.
void NavigatorApp::PanUp() { PanScreenOffset(0, -(context_.screenHeight - 1) / 20); }
void NavigatorApp::PanDown() { PanScreenOffset(0, (context_.screenHeight - 1) / 20); }
void NavigatorApp::PanLeft() { PanScreenOffset(-(context_.screenWidth - 1) / 20, 0); }
void NavigatorApp::PanRight() { PanScreenOffset((context_.screenWidth - 1) / 20, 0); }

void NavigatorApp::JoystickPan(int32_t dx, int32_t dy, int32_t strength) {
  // A tap on the control's centre has no direction: nothing to divide by.
  if (dx == 0 && dy == 0) return;
  // The 64-bit type matters because the products below multiply a screen size by a squared
  // distance.
  int64_t a = int64_t(context_.screenWidth) * strength / 20;
  int64_t b = int64_t(context_.screenHeight) * strength / 20;
  int64_t dx2 = int64_t(dx) * dx, dy2 = int64_t(dy) * dy, sum = dx2 + dy2;
  // Squaring dx and dy loses their direction, so the sign is carried by the step size instead.
  int64_t sa = dx < 0 ? -a : a, sb = dy < 0 ? -b : b;
  // The squares share the movement between the axes. With width 800, strength 20, dx 30 and dy 40,
  // a is 800 and the share 900 / 2500: 2160000 / 2500 = 864, and 864 / 20 gives 43 pixels.
  int32_t stepX = static_cast<int32_t>(sa * dx2 * 3 / sum / 20);
  int32_t stepY = static_cast<int32_t>(sb * dy2 * 3 / sum / 20);
  PanScreenOffset(stepX, stepY);
}

void NavigatorApp::HideRouteMenu() {
  if (screenManager_) screenManager_->SetMode(ScreenMode::menusHidden);
  // Guidance comes back if it is running. Otherwise an open highlight is only closed, and the
  // navigation screen is shown when there was none to close.
  if (IsGuiding()) {
    if (screenManager_) screenManager_->SetMode(ScreenMode::guidance);
  } else if (!mapView || !mapView->IsHighlightShown()) {
    ShowNavigationScreen();
  } else {
    map_.CloseHighlight();
  }
  redrawMap = 1;
}

void NavigatorApp::OnSkinChanged(int32_t kind) {
  if (kind == MapSkin::kDay)
    settings().currentskin = kCurrentSkinDay;
  else if (kind == MapSkin::kNight)
    settings().currentskin = kCurrentSkinNight;
  // Runs for every kind; one that is neither day nor night leaves the stored setting as it was.
  ShowSettingsValues();
}

}  // namespace nivalo
