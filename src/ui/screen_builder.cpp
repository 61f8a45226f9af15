// The screen builder: the members of ScreenManager that turn the menu file into forms, panels,
// controls and fonts, and the lookups the program shares with it.
#include <algorithm>

#include "app/numbers.h"
#include "app/tracer.h"
#include "app/translator.h"
#include "display/image_cache.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "platform/text.h"
#include "ui/callback_registry.h"
#include "ui/combo_box.h"
#include "ui/screen_manager.h"
#include "ui/skin_form.h"
#include "ui/skin_xml_handler.h"
#include "ui/text_control.h"

namespace nivalo {

namespace {

constexpr int32_t kDefaultComboHeight = 28;
constexpr char16_t kShowFormPrefix[] = u"callBackShowForm(";
// The characters of the prefix with its bracket, without the closing null; change both together.
constexpr size_t kShowFormPrefixLength = 17;
// Glyph sizes beyond this are not a skin's font but a damaged file asking for a huge atlas.
constexpr int32_t kMaxFontSize = 256;
// Coordinates and sizes of the file are screen pixels; events carry them in 16 bits.
constexpr int32_t kMaxCoordinate = 32767;

int32_t Coordinate(int32_t v) { return std::clamp(v, -kMaxCoordinate - 1, kMaxCoordinate); }
int32_t Extent(int32_t v) { return std::clamp(v, 0, kMaxCoordinate); }

RECT RectOf(const ControlDescription& d) {
  return RECT{Coordinate(d.rect[0]), Coordinate(d.rect[1]), Coordinate(d.rect[2]),
              Coordinate(d.rect[3])};
}

void StoreHandler(UiElement* control, UiHandler handler, uint32_t event) {
  switch (event) {
    case eventPress: control->pressHandler = handler; break;
    case eventHold: control->holdHandler = handler; break;
    case eventRelease: control->releaseHandler = handler; break;
    default: break;
  }
}

// The image strip of the controls that have one, for the alpha of the description.
Sprite* StripOf(UiElement* control) {
  if (auto* b = dynamic_cast<Button*>(control)) return b->GetSprite();
  if (auto* i = dynamic_cast<ImageControl*>(control)) return i->GetSprite();
  if (auto* s = dynamic_cast<StateButton*>(control)) return s->GetSprite();
  return nullptr;
}

}  // namespace

// ---- Lookups ---------------------------------------------------------------------------------

int32_t ScreenManager::FindPanelIndexByName(std::u16string_view name) const {
  for (size_t i = 0; i < panelNames_.size(); ++i) {
    // Returns the panel's id, not its place: the third name gives panelIdFirstUser + 2, matching
    // the ids BuildScreens hands out. With equal names the first one wins.
    if (panelNames_[i] == name) return panelIdFirstUser + static_cast<int32_t>(i);
  }
  return -1;
}

SkinForm* ScreenManager::FindPanelById(int32_t id) const {
  for (SkinForm* panel : panelList_) {
    if (panel->id == id) return panel;
  }
  return nullptr;
}

DeviceFont* ScreenManager::FindFont(int32_t fontId) const {
  auto it = fonts_.find(fontId);
  return it == fonts_.end() ? nullptr : it->second;
}

// ---- Fonts -----------------------------------------------------------------------------------

void ScreenManager::PrepareFonts(const char16_t* charset) {
  if (!charset) return;
  for (auto& [id, font] : fonts_) {
    // Only fonts of mode 3 wait for a character set from outside; BuildScreens fills the fonts of
    // modes 1 and 2 itself.
    if (font->IsCacheEnabled() == 3) font->SetCharset(charset, 3);
  }
}

void ScreenManager::CollectFontText(int32_t fontId, const char16_t* text) {
  if (!text || !*text) return;
  DeviceFont* font = FindFont(fontId);
  if (!font || font->IsCacheEnabled() != 2) return;
  // The set stays sorted and free of repeats, so it grows with the number of different characters
  // and not with the text: "abba" leaves "ab", and "cab" after it leaves "abc".
  std::u16string& set = fontTexts_[fontId];
  set += text;
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

// ---- Actions ---------------------------------------------------------------------------------

void ScreenManager::BindAction(UiElement* control, std::u16string_view s, uint32_t event) {
  if (!control || s.empty()) return;
  // A form needs at least one character and the closing bracket, so 19 characters in all;
  // callBackShowForm() has 18 and is ignored. Whatever event the file names, this action is stored
  // for the release.
  if (s.substr(0, kShowFormPrefixLength) == kShowFormPrefix) {
    // "callBackShowForm(name)": the form is named between the brackets.
    if (s.size() < kShowFormPrefixLength + 2 || s.back() != u')') {
      TracerPrintfW(1, u"Menu: action %s names no form, ignored\n", std::u16string(s).c_str());
      return;
    }
    // Cuts off the prefix and the closing bracket: callBackShowForm(info) has 22 characters, which
    // leaves 22 - 17 - 1 = 4.
    const std::u16string name(s.substr(kShowFormPrefixLength, s.size() - kShowFormPrefixLength - 1));
    const int32_t index = FindFrameIndexByName(name);
    if (index < 0) TracerPrintfW(1, u"Menu: no form named %s\n", name.c_str());
    // An unknown form's -1 is stored as 65535, and the handler is bound all the same.
    control->userValue = static_cast<uint16_t>(index);
    control->releaseHandler = callbacks_->FindOrReport(u"callBackShowUserFrame");
    return;
  }
  const size_t open = s.find(u'(');
  if (open == std::u16string_view::npos) {
    StoreHandler(control, callbacks_->FindOrReport(s), event);
    return;
  }
  std::u16string_view argument = s.substr(open + 1);
  // Without a closing bracket find gives npos, and the argument runs to the end of the string.
  argument = argument.substr(0, argument.find(u')'));
  // For callBackWp(3) the control keeps 3 as its value, and the handler is looked up as
  // callBackWp.
  control->userValue = static_cast<uint16_t>(ParseIntWS(argument));
  StoreHandler(control, callbacks_->FindOrReport(s.substr(0, open)), event);
}

// ---- Controls --------------------------------------------------------------------------------

int ScreenManager::CreateControl(const ControlDescription& d, SkinForm* form, int32_t mode) {
  // The result tells the caller whether an ordinary control was added. Combo boxes and panel
  // references also give 0 although they are dealt with here; so do types not built here, which
  // BuildScreens uses to set up the map area and the sky.
  if (!form) return 0;
  const RECT r = RectOf(d);
  const int32_t frameWidth = Extent(d.size[0]), frameHeight = Extent(d.size[1]);
  const bool immediate = mode == imageImmediate;
  TextControl* control = nullptr;
  switch (d.type) {
    case controlLabel: control = new LabelControl(device_, r, display_); break;
    case controlButton: {
      const std::u16string path = ImagePath(d.image);
      if (immediate) {
        control = new Button(device_, r, display_, imageCache_->LoadImage(path.c_str()),
                             frameWidth, frameHeight);
      } else {
        control = new Button(device_, r, display_, imageCache_->AddImage(path.c_str()),
                             frameWidth, frameHeight);
      }
      break;
    }
    case controlStateButton: {
      const std::u16string path = ImagePath(d.image);
      const uint32_t states = static_cast<uint32_t>(Extent(d.states));
      // Loads its image in both modes, unlike buttons and images, which go through AddImage when
      // built on demand.
      auto* button = new StateButton(device_, r, display_, imageCache_->LoadImage(path.c_str()),
                                     frameWidth, frameHeight, states);
      control = button;
      break;
    }
    case controlImage: {
      const std::u16string path = ImagePath(d.image);
      if (immediate) {
        control = new ImageControl(device_, r, display_, imageCache_->LoadImage(path.c_str()),
                                   frameWidth, frameHeight);
      } else {
        control = new ImageControl(device_, r, display_, imageCache_->AddImage(path.c_str()),
                                   frameWidth, frameHeight);
      }
      break;
    }
    case controlComboBox: {
      const int32_t c = d.captionHeight != 0 ? Extent(d.captionHeight) : kDefaultComboHeight;
      // Width and height come from the size here, not from the right and bottom edges: left 10 and
      // width 200 give right 210.
      const RECT box{r.left, r.top, r.left + frameWidth, r.top + frameHeight};
      // The arrow's width is three quarters of the caption's height: 28 gives 21.
      auto* combo = new ComboBox(device_, box, display_, FindFont(d.fontId), c * 3 / 4, c);
      AdoptElement(combo);
      combo->SetCaptionBackColor(0xC0C0C0);
      combo->SetTextColor(d.textColor);
      combo->SetAutoOpenLimit(5);
      combo->SetItemHeight(d.itemHeight != 0 ? Extent(d.itemHeight) : kDefaultComboHeight);
      combo->SetDefaultText(TranslatorInstance().Translate(d.caption.c_str()));
      if (const int32_t special = ClassifySpecialControlName(d.name)) {
        combo->id = static_cast<uint16_t>(special);
      }
      form->AddChild(combo);
      return 0;
    }
    case controlPanelReference: {
      const int32_t index = FindPanelIndexByName(d.name);
      // Here index is a panel id, and the -1 of an unknown name fails the test. Forms naming the
      // same panel share one object. Panels are listed as they are built, so a reference to a
      // later panel finds null.
      SkinForm* panel = index > 0 ? FindPanelById(index) : nullptr;
      if (panel) form->AddChild(panel);
      return 0;
    }
    default: return 0;  // the sky and the map area are the build's own
  }
  AdoptElement(control);

  if (!d.icon.empty()) {
    const std::u16string icon = ImagePath(d.icon);
    if (auto* b = dynamic_cast<Button*>(control)) b->SetIcon(icon.c_str(), 0, 0);
    if (auto* s = dynamic_cast<StateButton*>(control)) s->SetIcon(icon.c_str(), 0, 0);
  }
  // Only the low byte counts, and 255 leaves the strip as it is.
  if ((d.alpha & 0xFF) < 255) {
    if (Sprite* strip = StripOf(control)) strip->SetAlpha(static_cast<uint8_t>(d.alpha & 0xFF));
  }
  if (d.type != controlImage) {
    control->SetFontRef(FindFont(d.fontId));
    control->SetTextColor(d.textColor);
    // The text must be bound before CollectFontText reads it back, or its characters would be
    // absent from the font's set.
    BindControlText(control, d.text);
    CollectFontText(d.fontId, control->Text());
  }
  if (auto* states = dynamic_cast<StateButton*>(control)) {
    // State buttons take every callback in file order, by name alone: the argument in brackets is
    // dropped and the event is not used.
    for (const CallbackBinding& c : d.callbacks) {
      const std::u16string_view action = c.action;
      states->stateHandlers.push_back(
          callbacks_->FindOrReport(action.substr(0, action.find(u'('))));
    }
  } else if (d.type != controlLabel && !d.callbacks.empty()) {
    // With several callbacks the last one in the file is bound.
    BindAction(control, d.callbacks.back().action, d.callbacks.back().event);
  }
  if (const int32_t special = ClassifySpecialControlName(d.name)) {
    control->id = static_cast<uint16_t>(special);
  }
  form->AddChild(control);
  return 1;
}

// ---- The build -------------------------------------------------------------------------------

void ScreenManager::BuildScreens(int32_t x, int32_t y, int32_t width, int32_t height,
                                 std::u16string_view folder, std::u16string_view menuPath) {
  SkinXmlHandler reader;
  // Whatever was read before a failure is still built.
  if (!XmlLoadFile(&reader, menuPath, platform::bound::kScreens)) {
    TracerPrintfW(1, u"Menu: %s not read whole\n", std::u16string(menuPath).c_str());
  }
  const MenuDescription& menu = reader.Description();

  folder_ = folder;
  const std::string fontPath = platform::Utf16ToUtf8(folder_ + u"DejaVuSans.ttf");
  // Right and bottom are inclusive: x 0 and width 480 give right 479.
  const RECT screen{x, y, x + width - 1, y + height - 1};

  for (const FontDescription& f : menu.fonts) {
    auto font = std::make_unique<DeviceFont>(device_, 0);
    // A refused size still leaves a font under its id, so controls that name it get a font and not
    // null.
    if (f.size < 0 || f.size > kMaxFontSize) {
      TracerPrintf(1, "Menu: font %d of size %d left without glyphs\n", f.id, f.size);
    } else {
      font->LoadFontFile(fontPath.c_str(), f.size);
    }
    font->SetTextColor(0, 1);
    font->SetStyle(1);
    // Mode 1 gets its digits now. Mode 2 waits for the texts of all controls at the end of the
    // build, mode 3 for PrepareFonts.
    if (f.cacheMode == 1) font->SetCharset(u"0123456789", 1);
    else if (f.cacheMode == 2 || f.cacheMode == 3) font->SetCacheEnabled(f.cacheMode);
    // The map only refers to the font, ownedFonts_ keeps it alive; moving the unique_ptr does not
    // move the object. A repeated id replaces the reference.
    fonts_[f.id] = font.get();
    ownedFonts_.push_back(std::move(font));
  }

  // All names are stored before any control is made, so an action can name a form that is built
  // later.
  for (const GroupDescription& form : menu.forms) userFrameNames_.push_back(form.name);
  for (const GroupDescription& panel : menu.panels) panelNames_.push_back(panel.name);

  auto newForm = [&](uint16_t id) {
    auto* form = new SkinForm(screen, device_, display_, nullptr);
    form->id = id;
    return form;
  };

  // Panels come first, because the forms look them up while their controls are made. They start
  // hidden.
  for (size_t i = 0; i < menu.panels.size(); ++i) {
    SkinForm* panel = newForm(static_cast<uint16_t>(panelIdFirstUser + i));
    panel->visible = 0;
    AdoptElement(panel);
    panelList_.push_back(panel);
    for (const ControlDescription& d : menu.panels[i].controls) {
      CreateControl(d, panel, imageImmediate);
    }
  }

  SkinForm* navigation = newForm(formNavigation);
  AddForm(navigation);
  SetNavigationForm(navigation);
  if (current_ < 0) current_ = 0;
  for (const ControlDescription& d : menu.navigationDay) {
    if (CreateControl(d, navigation, imageImmediate) != 0) continue;
    // Raw file values could overflow in 32 bits, so the edges are subtracted in 64. One positive
    // extent is enough to set the rectangle.
    if (d.type == controlMapArea && d.name == u"maparea" &&
        (int64_t(d.rect[2]) - d.rect[0] > 0 || int64_t(d.rect[3]) - d.rect[1] > 0)) {
      SetScreenRect(RectOf(d));
    }
  }
  for (int32_t which = 0; which < kNavigationPanelCount; ++which) {
    SkinForm* panel = newForm(which == panelGuide ? uint16_t{panelIdGuide} : kNoForm);
    panel->visible = 0;
    AdoptElement(panel);
    navigation->AddChild(panel);
    SetNavigationPanel(static_cast<NavigationPanel>(which), panel);
    for (const ControlDescription& d : menu.navigationPanels[which]) {
      CreateControl(d, panel, imageImmediate);
    }
  }

  const std::pair<uint16_t, const std::vector<ControlDescription>*> fixed[] = {
      {formMainMenu, &menu.main},
      {formSatellites, &menu.satellites},
      {formSearchCountry, &menu.search[listSearchCountry]},
      {formSearchCity, &menu.search[listSearchCity]},
      {formSearchStreet, &menu.search[listSearchStreet]},
      {formSearchHouse, &menu.search[listSearchHouse]},
  };
  for (const auto& [id, controls] : fixed) {
    // A fixed screen without controls in the file gets no form at all.
    if (controls->empty()) continue;
    SkinForm* form = newForm(id);
    AddForm(form);
    for (const ControlDescription& d : *controls) {
      // The sky is no control, so CreateControl gives 0 and its symbols and geometry are set here;
      // only the satellite form takes one.
      if (CreateControl(d, form, imageOnDemand) == 0 && id == formSatellites &&
          d.type == controlSky) {
        SetSkySymbols(ImagePath(d.activeImage).c_str(), ImagePath(d.inactiveImage).c_str());
        SetSkyGeometry(Extent(d.a), Extent(d.b), Coordinate(d.rect[0]), Coordinate(d.rect[1]));
      }
    }
  }

  for (size_t i = 0; i < menu.forms.size(); ++i) {
    // The id follows the place in the file, the order in which the names were stored above.
    SkinForm* form = newForm(static_cast<uint16_t>(formFirstUser + i));
    AddForm(form);
    for (const ControlDescription& d : menu.forms[i].controls) {
      CreateControl(d, form, imageOnDemand);
    }
  }

  // Runs after all the controls, when the collected set is complete. The degree sign, digits and
  // marks are added in any case, so a font with no collected text still gets them.
  for (auto& [id, font] : fonts_) {
    if (font->IsCacheEnabled() != 2) continue;
    auto text = fontTexts_.find(id);
    std::u16string set = text == fontTexts_.end() ? std::u16string() : text->second;
    set += u"\u00B0 0123456789.\"':";
    font->SetCharset(set.c_str(), 2);
  }
  ClearFontTexts();
}

}  // namespace nivalo
