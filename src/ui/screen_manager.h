// The one object through which the program drives the skinned interface: it holds the forms,
// keeps which one is current, hands input events to it, draws it, switches the panels of the
// navigation screen by mode, and owns the buffers of the built-in screen variables that
// labels and buttons show without copying.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/graphics.h"
#include "plugin_api/plugin_api.h"
#include "ui/screen_ids.h"
#include "ui/ui_element.h"

namespace nivalo {

class CallbackRegistry;
class ComboBox;
class DeviceFont;
class DisplaySurface;
class ImageCache;
class ProgressBar;
class ScreenPicture;
class SkinForm;
class TextControl;
struct ControlDescription;

// The id a control gets for one of the names the program drives directly; 0 for any other.
int32_t ClassifySpecialControlName(std::u16string_view name);

class ScreenManager {
 public:
  static constexpr uint16_t kNoForm = 0xFFFF;

  // The handlers that the built controls call are looked up in `callbacks`, which must outlive
  // the manager.
  ScreenManager(GraphicsDevice* device, DisplaySurface* display, CallbackRegistry& callbacks);
  ~ScreenManager();
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

  // ---- Forms and controls ----
  // Takes ownership of the form; forms are searched in the order they were added.
  void AddForm(SkinForm* form);
  // Controls placed on forms live as long as the manager.
  UiElement* AdoptElement(UiElement* element);
  void AddUserFrameName(std::u16string name) { userFrameNames_.push_back(std::move(name)); }
  void SetNavigationForm(SkinForm* form) { navigationForm_ = form; }
  void SetNavigationPanel(NavigationPanel which, SkinForm* panel);

  void ShowForm(FormId formId);
  uint16_t GetCurrentFormId() const;
  SkinForm* FindFormById(FormId formId) const;
  SkinForm* CurrentForm() const;
  void DispatchEvent(UiEvent* e);
  void DrawCurrentForm();
  void HideControl(ControlId controlId);
  void ShowControl(ControlId controlId);
  int IsControlVisible(ControlId controlId) const;
  void SetControlText(FormId formId, ControlId controlId, const char16_t* text);
  ComboBox* GetSearchList(FormId formId) const;
  int32_t FindFrameIndexByName(std::u16string_view name) const;
  CallbackRegistry& Callbacks() const { return *callbacks_; }
  // The id of the control of the form whose release handler is this one; -1 when none.
  int32_t FindControlByHandler(FormId formId, UiHandler handler) const;
  int SetMode(ScreenMode mode);
  void LeaveMode(ScreenMode mode);
  ScreenMode Mode() const { return mode_; }
  ProgressBar* GetProgressBar() const { return progressBar_.get(); }
  void SetStatusImageFrame(int32_t frame);
  void SetLevelIndicator(int32_t percent);
  void SetMainControlValue(uint32_t state);
  const RECT& ScreenRect() const { return screenRect_; }
  void SetScreenRect(const RECT& r) { screenRect_ = r; }

  // ---- Values ----
  // Writes the built-in variable of that id; an id the manager does not hold is ignored.
  void SetValue(NumberValueId id, int32_t value);
  // Only an int32_t: a count of seconds or a float would be shown as some other number.
  template <typename Number>
  void SetValue(NumberValueId id, Number value) = delete;
  void SetValue(DistanceValueId id, Metres distance);
  void SetValue(TextValueId id, const char16_t* text);  // null writes an empty text
  void SetValue(TimeOfDayValueId id, const platform::SystemTime& time);
  void SetValue(DurationValueId id, Seconds duration);
  // Empties the route and street values (valueDistRoutePos to valueStreetNext); the others keep
  // what they show.
  template <typename Value>
  void ClearValue(ScreenValueId<Value> id) {
    ClearValueById(id.id);
  }
  void UpdateFromFix(const GpsFix* fix);
  void SetSatellites(const SatelliteInfo* records, int32_t count);
  int32_t SatelliteCount() const { return satelliteCount_; }
  int32_t UsedSatelliteCount() const { return usedSatellites_; }
  // A live variable (by reference), a language-table caption or the literal text.
  void BindControlText(TextControl* control, const std::u16string& text);
  // The built-in buffer of this exact name, or null.
  const char16_t* FindBuiltInBuffer(std::u16string_view name) const;

  // ---- Building from the menu file ----
  // Builds every form, panel, control and font of the menu file once. `folder` is the program
  // folder ending in a separator; image and font names are taken relative to it.
  void BuildScreens(int32_t x, int32_t y, int32_t width, int32_t height,
                    std::u16string_view folder, std::u16string_view menuPath);
  // Image modes of CreateControl.
  enum ImageMode : int32_t { imageImmediate = 0, imageOnDemand = 1 };
  // Makes the control, adds it to `form`; 1 for a button, state button, image or label.
  int CreateControl(const ControlDescription& d, SkinForm* form, int32_t mode);
  // Binds an action text ("name", "name(n)" or "callBackShowForm(form)") to the control.
  void BindAction(UiElement* control, std::u16string_view action, uint32_t event);
  // panelIdFirstUser + the index of the first panel of this name; -1 when none.
  int32_t FindPanelIndexByName(std::u16string_view name) const;
  SkinForm* FindPanelById(int32_t id) const;
  // Every font with glyph cache mode 3 gets this character set.
  void PrepareFonts(const char16_t* charset);
  void CollectFontText(int32_t fontId, const char16_t* text);
  void ClearFontTexts() { fontTexts_.clear(); }
  // The font declared under this id, or null.
  DeviceFont* FindFont(int32_t fontId) const;
  size_t PanelCount() const { return panelList_.size(); }
  size_t FormCount() const { return forms_.size(); }
  SkinForm* NavigationForm() const { return navigationForm_; }
  SkinForm* NavigationPanelForm(NavigationPanel which) const {
    return which >= 0 && which < kNavigationPanelCount ? panels_[which] : nullptr;
  }

  // ---- Satellite sky of the satellites form ----
  void SetSkyGeometry(int32_t radiusX, int32_t radiusY, int32_t centreX, int32_t centreY);
  void SetSkySymbols(const char16_t* usedFile, const char16_t* unusedFile);

 private:
  struct BuiltIn {
    const char16_t* name;
    int32_t id;  // 0: no SetValue id
    char16_t* buffer;
    uint32_t capacity;
  };
  BuiltIn* BuiltInById(int32_t id);
  void ClearValueById(int32_t id);
  BuiltIn* BuiltInByName(std::u16string_view name);
  void WriteInt(char16_t* buffer, uint32_t capacity, int32_t value);
  void DrawSky();
  UiElement* FindControlAnywhere(uint16_t controlId) const;

  // Folder + name, with no length limit.
  std::u16string ImagePath(const std::u16string& name) const { return folder_ + name; }

  DisplaySurface* display_;
  GraphicsDevice* device_;
  ImageCache* imageCache_;
  CallbackRegistry* callbacks_;
  std::vector<std::u16string> userFrameNames_;
  // Fonts outlive the controls that borrow them; an id declared twice keeps the later font.
  std::vector<std::unique_ptr<DeviceFont>> ownedFonts_;
  std::map<int32_t, DeviceFont*> fonts_;
  std::map<int32_t, std::u16string> fontTexts_;
  std::u16string folder_;
  std::vector<std::u16string> panelNames_;
  std::vector<SkinForm*> panelList_;
  std::vector<std::unique_ptr<SkinForm>> forms_;
  std::vector<std::unique_ptr<UiElement>> elements_;
  int32_t current_ = -1;
  ScreenMode mode_ = ScreenMode::menusHidden;
  ScreenMode previousMode_ = ScreenMode::menusHidden;
  SkinForm* navigationForm_ = nullptr;
  SkinForm* panels_[kNavigationPanelCount] = {};
  std::unique_ptr<ProgressBar> progressBar_;
  SatelliteInfo satellites_[kSatelliteTableSize] = {};
  int32_t satelliteCount_ = 0;
  int32_t usedSatellites_ = 0;
  int32_t skyRadiusX_ = 0, skyRadiusY_ = 0, skyCentreX_ = 0, skyCentreY_ = 0;
  RECT screenRect_{};
  std::unique_ptr<ScreenPicture> usedSymbol_;
  std::unique_ptr<ScreenPicture> unusedSymbol_;

  // Built-in variable buffers (sizes in characters, terminator included).
  char16_t allSatellites_[20] = {}, usedSatellitesText_[20] = {};
  char16_t latitude_[20] = {}, longitude_[20] = {}, altitude_[20] = {};
  char16_t speed_[20] = {}, drawTime_[20] = {}, modeText_[20] = {};
  char16_t streetCurrent_[128] = {}, streetNext_[128] = {};
  char16_t distRoutePos_[20] = {}, distRouteFinish_[20] = {};
  char16_t timeRoutePos_[20] = {}, timeRouteFinish_[20] = {}, timeRouteRemain_[20] = {};
  char16_t timeCurrent_[20] = {}, routeSpeed_[20] = {};
  char16_t selectedCountry_[32] = {}, selectedCity_[32] = {}, selectedStreet_[128] = {};
  char16_t comPort_[3] = {}, baudRate_[10] = {}, readMode_[3] = {};
  char16_t receiverStatus_[20] = {}, vehicle_[20] = {}, unpavedRoad_[20] = {};
  char16_t autoChangeSkin_[20] = {}, currentSkin_[20] = {}, mapOrientation_[20] = {};
  char16_t stickTo_[20] = {}, stickToRoad_[20] = {};
  std::vector<BuiltIn> builtIns_;
};

}  // namespace nivalo
