/*
 * Keeps the forms, the current screen, the panel mode and the on-screen values of the interface.
 * Events and drawing go to the current form, which ShowForm picks by id, so neither has any effect
 * until a form has been added and shown. Values take another path: SetValue, UpdateFromFix and
 * SetSatellites write text into fixed member buffers, and controls tied to them by BindControlText
 * read those buffers directly. SetSatellites also fills the table that DrawSky plots, using the
 * geometry and symbols set beforehand. SetMode switches panels independently of which form is
 * current.
 */
#include "ui/screen_manager.h"

#include <algorithm>
#include <cmath>

#include "app/format.h"
#include "app/geo_format.h"
#include "app/translator.h"
#include "display/display_surface.h"
#include "display/image_cache.h"
#include "display/picture.h"
#include "draw/device_font.h"
#include "platform/clock.h"
#include "ui/callback_registry.h"
#include "ui/combo_box.h"
#include "ui/screen_variable.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo {

namespace {

struct SpecialName {
  const char16_t* name;
  int32_t id;
};

constexpr SpecialName kSpecialNames[] = {
    {u"maneuver", controlManoeuvre},
    {u"battery", controlBattery},
    {u"returnPosition", controlReturnPosition},
    {u"trackState", controlTrackState},
    {u"fsbtn_0", controlFirstKey + 0},
    {u"fsbtn_1", controlFirstKey + 1},
    {u"fsbtn_2", controlFirstKey + 2},
    {u"fsbtn_3", controlFirstKey + 3},
    {u"fsbtn_4", controlFirstKey + 4},
    {u"fsbtn_5", controlFirstKey + 5},
    {u"fsbtn_6", controlFirstKey + 6},
    {u"fsbtn_7", controlFirstKey + 7},
    {u"fsbtn_8", controlFirstKey + 8},
    {u"fsbtn_9", controlFirstKey + 9},
    {u"combobox_searchcountry", controlSearchCountryList},
    {u"combobox_searchcity", controlSearchCityList},
    {u"combobox_searchstreet", controlSearchStreetList},
    {u"combobox_searchhouse", controlSearchHouseList},
};

// A provider's float truncated for display; values no int can hold (or not numbers) show as 0.
int32_t TruncatedForDisplay(float v) {
  // The limit of 2e9 lies just under the int32_t maximum of 2147483647; converting a float beyond
  // that range is undefined behaviour. The fraction is dropped, not rounded: 59.9 gives 59.
  return std::isfinite(v) && std::fabs(v) < 2e9f ? static_cast<int32_t>(v) : 0;
}

}  // namespace

// Names must match exactly, including case. Real ids start at 1, which leaves 0 free to mean an
// ordinary control.
int32_t ClassifySpecialControlName(std::u16string_view name) {
  for (const SpecialName& s : kSpecialNames) {
    if (name == s.name) return s.id;
  }
  return 0;
}

ScreenManager::ScreenManager(GraphicsDevice* device, DisplaySurface* display,
                             CallbackRegistry& callbacks)
    : display_(display), device_(device), imageCache_(&GetImageCache()), callbacks_(&callbacks) {
  imageCache_->SetDevice(device);
  // Without a display both sizes are 0, so the manager can still be built.
  const int32_t width = display ? display->GetWidth() : 0;
  const int32_t height = display ? display->GetHeight() : 0;
  progressBar_ = std::make_unique<ProgressBar>(device, RECT{0, 0, width, 10}, display);
  progressBar_->visible = 0;
  // Right and bottom are the last pixels inside the screen: a 320 by 240 display gives {0, 0, 319,
  // 239}. The progress bar's rectangle above uses the full width instead.
  screenRect_ = RECT{0, 0, width - 1, height - 1};
  // Each row ties a variable name and its SetValue id to a member buffer. The capacity must equal
  // the size of that array in the class, since writers are given it as their limit. The rows point
  // into this very object, which is one reason it must not be copied.
  builtIns_ = {
      {u"@ALL_SATELLITES@", 0, allSatellites_, 20},
      {u"@USED_SATELLITES@", valueUsedSatellites.id, usedSatellitesText_, 20},
      {u"@LATITUDE@", 0, latitude_, 20},
      {u"@LONGITUDE@", 0, longitude_, 20},
      {u"@ALTITUDE@", 0, altitude_, 20},
      {u"@SPEED@", valueSpeed.id, speed_, 20},
      {u"@DRAWTIME@", valueDrawTime.id, drawTime_, 20},
      {u"@MODE@", 0, modeText_, 20},
      {u"@STREET_CURRENT@", valueStreetCurrent.id, streetCurrent_, 128},
      {u"@STREET_NEXT@", valueStreetNext.id, streetNext_, 128},
      {u"@DIST_ROUTEPOS@", valueDistRoutePos.id, distRoutePos_, 20},
      {u"@DIST_ROUTEFINISH@", valueDistRouteFinish.id, distRouteFinish_, 20},
      {u"@TIME_ROUTEPOS@", 0, timeRoutePos_, 20},
      {u"@TIME_ROUTEFINISH@", valueTimeRouteFinish.id, timeRouteFinish_, 20},
      {u"@TIME_ROUTEREMAIN@", valueTimeRouteRemain.id, timeRouteRemain_, 20},
      {u"@TIME_CURRENT@", valueTimeCurrent.id, timeCurrent_, 20},
      {u"@ROUTESPEED@", valueRouteSpeed.id, routeSpeed_, 20},
      {u"@SELECTED_COUNTRY@", valueSelectedCountry.id, selectedCountry_, 32},
      {u"@SELECTED_CITY@", valueSelectedCity.id, selectedCity_, 32},
      {u"@SELECTED_STREET@", valueSelectedStreet.id, selectedStreet_, 128},
      {u"@COM_PORT@", valueComPort.id, comPort_, 3},
      {u"@BAUD_RATE@", valueBaudRate.id, baudRate_, 10},
      {u"@READ_MODE@", valueReadMode.id, readMode_, 3},
      {u"@RECEIVER_STATUS@", valueReceiverStatus.id, receiverStatus_, 20},
      {u"@VEHICLE@", valueVehicle.id, vehicle_, 20},
      {u"@UNPAVEDROAD@", valueUnpavedRoad.id, unpavedRoad_, 20},
      {u"@AUTOCHANGE_SKIN@", valueAutoChangeSkin.id, autoChangeSkin_, 20},
      {u"@CURRENT_SKIN@", valueCurrentSkin.id, currentSkin_, 20},
      {u"@MAP_ORIENTATION@", valueMapOrientation.id, mapOrientation_, 20},
      {u"@STICK_TO@", valueStickTo.id, stickTo_, 20},
      {u"@STICK_TO_ROAD@", valueStickToRoad.id, stickToRoad_, 20},
  };
}

// The cached images go first: the controls borrow their pixels but never touch them again.
ScreenManager::~ScreenManager() { imageCache_->Clear(); }

// ---- Forms and controls ----------------------------------------------------------------------

void ScreenManager::AddForm(SkinForm* form) {
  if (form) forms_.emplace_back(form);
}

UiElement* ScreenManager::AdoptElement(UiElement* element) {
  if (element) elements_.emplace_back(element);
  return element;
}

// The panel is only borrowed here. A slot left null is skipped by SetMode and SetStatusImageFrame.
void ScreenManager::SetNavigationPanel(NavigationPanel which, SkinForm* panel) {
  if (which >= 0 && which < kNavigationPanelCount) panels_[which] = panel;
}

SkinForm* ScreenManager::FindFormById(FormId formId) const {
  for (const auto& form : forms_) {
    if (form->id == formId) return form.get();
  }
  return nullptr;
}

// current_ is an index into forms_, not a form id. It starts at -1, so the result is null until
// ShowForm finds a form.
SkinForm* ScreenManager::CurrentForm() const {
  return current_ >= 0 && size_t(current_) < forms_.size() ? forms_[size_t(current_)].get()
                                                          : nullptr;
}

// An unknown id leaves the current form as it was. The unloading below depends only on the id
// asked for, so it also happens when the navigation form is already current.
void ScreenManager::ShowForm(FormId formId) {
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i]->id == formId) {
      current_ = static_cast<int32_t>(i);
      break;
    }
  }
  if (formId == formNavigation) imageCache_->UnloadImages();
}

uint16_t ScreenManager::GetCurrentFormId() const {
  const SkinForm* form = CurrentForm();
  return form ? form->id : kNoForm;
}

void ScreenManager::DispatchEvent(UiEvent* e) {
  if (SkinForm* form = CurrentForm()) form->ProcessEvent(e);
}

void ScreenManager::DrawCurrentForm() {
  SkinForm* form = CurrentForm();
  if (!form) return;
  form->Draw();
  // The sky has to follow the form's own drawing, or the form would paint over the symbols.
  if (form->id == formSatellites) DrawSky();
}

// Searches the forms in the order they were added and stops at the first match, so an id used on
// two forms reaches only the earlier one.
UiElement* ScreenManager::FindControlAnywhere(uint16_t controlId) const {
  for (const auto& form : forms_) {
    if (UiElement* child = form->FindChild(controlId)) return child;
  }
  return nullptr;
}

void ScreenManager::HideControl(ControlId controlId) {
  if (UiElement* c = FindControlAnywhere(controlId)) c->visible = 0;
}

void ScreenManager::ShowControl(ControlId controlId) {
  if (UiElement* c = FindControlAnywhere(controlId)) c->visible = 1;
}

// Has three results: 1 visible, 0 hidden, -1 when no form holds the control. Compare with 1 rather
// than testing for non-zero, since -1 also counts as true.
int ScreenManager::IsControlVisible(ControlId controlId) const {
  const UiElement* c = FindControlAnywhere(controlId);
  return c ? (c->visible ? 1 : 0) : -1;
}

void ScreenManager::SetControlText(FormId formId, ControlId controlId, const char16_t* text) {
  SkinForm* form = FindFormById(formId);
  if (!form) return;
  // The cast gives null both for a missing control and for one that is not a text control, so
  // either case changes nothing.
  if (auto* control = dynamic_cast<TextControl*>(form->FindChild(controlId))) {
    control->SetText(text);
  }
}

ComboBox* ScreenManager::GetSearchList(FormId formId) const {
  SkinForm* form = FindFormById(formId);
  if (!form) return nullptr;
  uint16_t controlId = formId;
  if (formId >= formSearchCountry && formId <= formSearchHouse) {
    // The search forms and their lists are numbered in the same order: formSearchCity is 4, which
    // gives 15 + (4 - 3) = 16, controlSearchCityList. Any other form is searched for a combo box
    // whose id equals the form's own id.
    controlId = static_cast<uint16_t>(controlSearchCountryList + (formId - formSearchCountry));
  }
  return dynamic_cast<ComboBox*>(form->FindChild(controlId));
}

// Returns a form id rather than a bare index: the third name added gives 8 + 2 = 10. The order of
// AddUserFrameName calls therefore decides the ids, and of two equal names the first wins.
int32_t ScreenManager::FindFrameIndexByName(std::u16string_view name) const {
  for (size_t i = 0; i < userFrameNames_.size(); ++i) {
    if (userFrameNames_[i] == name) return formFirstUser + static_cast<int32_t>(i);
  }
  return -1;
}

int32_t ScreenManager::FindControlByHandler(FormId formId, UiHandler handler) const {
  SkinForm* form = FindFormById(formId);
  // A null handler is refused because it would match the first child that has no release handler.
  if (!form || !handler) return -1;
  for (UiElement* child : form->Children()) {
    if (child && child->releaseHandler == handler) return child->id;
  }
  return -1;
}

// Returns 0 only when there is no navigation form, and even then the new mode has been recorded.
// Asking for the mode already set returns 1 without touching any panel.
int ScreenManager::SetMode(ScreenMode mode) {
  if (mode == mode_) return 1;
  if (mode == ScreenMode::previous) {
    // Only one step of history is kept. After status, guidance, previous, both fields hold status,
    // so a second previous stays at status.
    mode_ = previousMode_;
  } else {
    previousMode_ = mode_;
    mode_ = mode;
  }
  if (!navigationForm_) return 0;
  // Hiding every panel first means each case below lists only what it shows; menusHidden needs no
  // case of its own.
  for (SkinForm* panel : panels_) {
    if (panel) panel->visible = 0;
  }
  auto show = [](SkinForm* form) {
    if (form) form->visible = 1;
  };
  switch (mode_) {
    case ScreenMode::status:
      show(navigationForm_);
      show(panels_[panelStatus]);
      break;
    case ScreenMode::track: show(panels_[panelTrack]); break;
    case ScreenMode::pointTools: show(panels_[panelPointTools]); break;
    case ScreenMode::guidance:
      show(navigationForm_);
      show(panels_[panelGuide]);
      break;
    case ScreenMode::additionalMenu:
      show(panels_[panelPointTools]);
      show(panels_[panelAdditionalMenu]);
      break;
    case ScreenMode::waypoint: show(panels_[panelWaypoint]); break;
    default: break;
  }
  return 1;
}

// Does nothing if another mode has been set in the meantime, so a late call cannot close a panel
// opened since.
void ScreenManager::LeaveMode(ScreenMode mode) {
  if (mode == mode_) SetMode(ScreenMode::previous);
}

void ScreenManager::SetStatusImageFrame(int32_t frame) {
  SkinForm* guide = panels_[panelGuide];
  if (!guide) return;
  if (auto* image = dynamic_cast<ImageControl*>(guide->FindChild(controlManoeuvre))) {
    image->SelectFrame(frame);
  }
}

void ScreenManager::SetLevelIndicator(int32_t percent) {
  SkinForm* form = FindFormById(formMainMenu);
  auto* image = form ? dynamic_cast<ImageControl*>(form->FindChild(controlBattery)) : nullptr;
  if (!image) return;
  const int32_t n = image->FrameCount();
  // A strip of fewer than two frames has no level frames and no "unknown" frame.
  if (n < 2) {
    if (n == 1) image->SelectFrame(0);
    return;
  }
  int32_t frame;
  if (percent < 101) {
    // Frames run from full at 0 to empty at n - 2, and the last frame means unknown. With 6
    // frames, 100 percent gives 4 - 4 = 0, 50 gives 4 - 2 = 2 and 0 gives 4; 101 or more gives
    // frame 5. The clamp keeps a negative percentage on the empty frame.
    frame = (n - 2) - static_cast<int32_t>((n - 2) * percent * 0.01);
    frame = std::clamp(frame, 0, n - 2);
  } else {
    frame = n - 1;
  }
  image->SelectFrame(frame);
}

void ScreenManager::SetMainControlValue(uint32_t state) {
  SkinForm* form = FindFormById(formNavigation);
  if (!form) return;
  if (auto* button = dynamic_cast<StateButton*>(form->FindChild(controlTrackState))) {
    button->currentState = state;
  }
}

// ---- Values ----------------------------------------------------------------------------------

ScreenManager::BuiltIn* ScreenManager::BuiltInById(int32_t id) {
  // Several rows share id 0, so without this test the search would return the first of them,
  // @ALL_SATELLITES@.
  if (id == 0) return nullptr;  // the variables that only fixes and satellites write
  for (BuiltIn& b : builtIns_) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

ScreenManager::BuiltIn* ScreenManager::BuiltInByName(std::u16string_view name) {
  for (BuiltIn& b : builtIns_) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

const char16_t* ScreenManager::FindBuiltInBuffer(std::u16string_view name) const {
  for (const BuiltIn& b : builtIns_) {
    if (name == b.name) return b.buffer;
  }
  return nullptr;
}

void ScreenManager::WriteInt(char16_t* buffer, uint32_t capacity, int32_t value) {
  CopyTextCut(buffer, capacity, FormatWide(u"%d", value));
}

void ScreenManager::SetValue(NumberValueId id, int32_t value) {
  if (BuiltIn* b = BuiltInById(id.id)) WriteInt(b->buffer, b->capacity, value);
}

void ScreenManager::SetValue(DistanceValueId id, Metres distance) {
  if (BuiltIn* b = BuiltInById(id.id)) FormatScreenDistance(distance.count, b->buffer, b->capacity);
}

void ScreenManager::SetValue(TextValueId id, const char16_t* text) {
  if (BuiltIn* b = BuiltInById(id.id)) CopyTextCut(b->buffer, b->capacity, text);
}

void ScreenManager::SetValue(TimeOfDayValueId id, const platform::SystemTime& time) {
  if (BuiltIn* b = BuiltInById(id.id)) FormatTimeOfDay(time, b->buffer, b->capacity, true);
}

void ScreenManager::SetValue(DurationValueId id, Seconds duration) {
  if (BuiltIn* b = BuiltInById(id.id))
    FormatScreenDuration(duration.count, b->buffer, b->capacity, false);
}

void ScreenManager::ClearValueById(int32_t id) {
  // The range test relies on the ids 16 to 22 staying contiguous; a variable numbered between them
  // becomes clearable too.
  if (id < valueDistRoutePos.id || id > valueStreetNext.id) return;
  // Ending the text at its first character empties it in place, so controls that refer to the
  // buffer need no new binding.
  if (BuiltIn* b = BuiltInById(id)) b->buffer[0] = 0;
}

// Without a position the speed and coordinates are blanked, while the satellite texts keep their
// last counts. The literal 20s are the sizes of the member arrays.
void ScreenManager::UpdateFromFix(const GpsFix* fix) {
  if (!fix) return;
  if (fix->fix != 0) {
    FormatDegrees(fix->latitude, latitude_, 20, true, true);
    FormatDegrees(fix->longitude, longitude_, 20, true, true);
    WriteInt(altitude_, 20, TruncatedForDisplay(fix->altitude));
    SetValue(valueSpeed, TruncatedForDisplay(fix->speed));
    WriteInt(allSatellites_, 20, satelliteCount_);
    WriteInt(usedSatellitesText_, 20, usedSatellites_);
  } else {
    speed_[0] = latitude_[0] = longitude_[0] = altitude_[0] = 0;
  }
}

// Null records or a negative count empty the table. The records are copied, so the caller's array
// is not needed afterwards.
void ScreenManager::SetSatellites(const SatelliteInfo* records, int32_t count) {
  // The table holds 24; a provider may report more.
  count = records ? std::clamp(count, 0, kSatelliteTableSize) : 0;
  std::copy(records, records + count, satellites_);
  satelliteCount_ = count;
  usedSatellites_ = 0;
  for (int32_t i = 0; i < count; ++i) usedSatellites_ += satellites_[i].used ? 1 : 0;
  WriteInt(allSatellites_, 20, satelliteCount_);
  WriteInt(usedSatellitesText_, 20, usedSatellites_);
}

// Looks up a name starting with @ among the built-ins first, so they win over a registered
// variable of the same name. An @ name found in neither place is shown literally.
void ScreenManager::BindControlText(TextControl* control, const std::u16string& text) {
  if (!control) return;
  if (!text.empty() && text[0] == u'@') {
    if (BuiltIn* b = BuiltInByName(text)) {
      control->SetTextRef(b->buffer);
      return;
    }
    if (char16_t* buffer = ScreenVariableRegistry::Instance().FindBuffer(text)) {
      control->SetTextRef(buffer);
      return;
    }
  }
  if (!text.empty() && text[0] == u'_') control->SetText(TranslatorInstance().Translate(text.c_str()));
  else control->SetText(text.c_str());
}

// ---- Satellite sky ---------------------------------------------------------------------------

void ScreenManager::SetSkyGeometry(int32_t radiusX, int32_t radiusY, int32_t centreX,
                                   int32_t centreY) {
  // Until this is called, radii and centre are all 0 and every symbol would land at (0, 0).
  skyRadiusX_ = radiusX;
  skyRadiusY_ = radiusY;
  skyCentreX_ = centreX;
  skyCentreY_ = centreY;
}

void ScreenManager::SetSkySymbols(const char16_t* usedFile, const char16_t* unusedFile) {
  usedSymbol_ = std::make_unique<ScreenPicture>(device_, display_);
  usedSymbol_->LoadFile(usedFile);
  usedSymbol_->SetColourKeyMagenta();
  unusedSymbol_ = std::make_unique<ScreenPicture>(device_, display_);
  unusedSymbol_->LoadFile(unusedFile);
  unusedSymbol_->SetColourKeyMagenta();
}

void ScreenManager::DrawSky() {
  if (satelliteCount_ <= 0) return;
  int32_t smin = 100, smax = 0;
  for (int32_t i = 0; i < satelliteCount_; ++i) {
    smin = std::min(smin, satellites_[i].snr);
    smax = std::max(smax, satellites_[i].snr);
  }
  // Equal signal strengths would make the divisor below zero; widening the range by 1 gives them
  // all level 0.
  if (smin == smax) smax = smin + 1;
  // Rebuilds the count that UsedSatelliteCount returns, this time from the used satellites whose
  // symbol has pixels to draw.
  usedSatellites_ = 0;
  for (int32_t i = 0; i < satelliteCount_; ++i) {
    const SatelliteInfo& s = satellites_[i];
    // Converts degrees to radians, using a factor slightly below pi / 180.
    const double a = s.azimuth * 0.017444445;
    // Distance from the centre as a share of the radius: 0 for a satellite overhead (elevation
    // 90), 1 for one on the horizon (elevation 0).
    const double r = (90 - s.elevation) * 0.011111111111111112;
    const int32_t x = static_cast<int32_t>(r * std::sin(a) * skyRadiusX_ + skyCentreX_);
    // Subtracting puts azimuth 0 at the top, since y grows downwards. With centre (120, 120) and
    // radii of 100, azimuth 0 and elevation 30 give r = 0.667 and the point (120, 53).
    const int32_t y = static_cast<int32_t>(skyCentreY_ - r * std::cos(a) * skyRadiusY_);
    const double level = double(s.snr - smin) / double(smax - smin);
    // The weakest signal gets 140 and the strongest 255, so even the weakest stays clearly visible
    // and the sum fits a byte. The scale is relative to the satellites in the table, not absolute.
    const uint8_t alpha = static_cast<uint8_t>(static_cast<int32_t>(level * 115 + 140));
    ScreenPicture* symbol = s.used ? usedSymbol_.get() : unusedSymbol_.get();
    PixelView image;
    if (symbol) symbol->GetPixelView(&image);
    if (!symbol || !image.bits) continue;
    if (s.used) ++usedSatellites_;
    symbol->x = x;
    symbol->y = y;
    symbol->SetAlpha(alpha);
    symbol->Draw();
  }
}

}  // namespace nivalo
