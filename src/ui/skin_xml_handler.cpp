/*
 * Turns the callbacks of an XML parse into a menu description of fonts, screens, panels and forms.
 * A control's start tag resets the shared current_, the end tags of property elements such as
 * coord or text write into it, and the control's own end tag commits it to the list chosen by its
 * parent element. Because current_ is one object, properties go to the control started last. Items
 * lacking a needed name, id or image are traced, parsed to their end tag and dropped.
 */
#include "ui/skin_xml_handler.h"

#include <algorithm>

#include "app/numbers.h"
#include "app/text_util.h"
#include "app/tracer.h"

namespace nivalo {

namespace {

// These codes link kMenuTags to the switches below. A new element needs a row in the table, and
// one that holds controls needs a case in ContainerOf.
enum MenuCode : int32_t {
  kMenu = 0,
  kForm = 1,
  kNavigationScreen = 2,
  kMain = 3,
  kFont = 4,
  kStatusPanel = 5,
  kGuidePanel = 6,
  kPointTools = 7,
  kAdditionalMenu = 8,
  kWaypointPanel = 9,
  kTrackPanel = 10,
  kPanel = 11,
  kSatellites = 12,
  kSearchCountry = 13,
  kSearchCity = 14,
  kSearchStreet = 15,
  kSearchHouse = 16,
  kSize = 17,
  kAlign = 18,
  kButton = 19,
  kImage = 20,
  kCoord = 21,
  kSizeWh = 22,
  kFontId = 23,
  kText = 24,
  kTextColor = 25,
  kCallback = 26,
  kName = 27,
  kMapArea = 28,
  kLabel = 29,
  kStateButton = 30,
  kSky = 31,
  kActive = 32,
  kInactive = 33,
  kA = 34,
  kB = 35,
  kCenter = 36,
  kComboBox = 37,
  kCaptionHeight = 38,
  kCaption = 39,
  kItemHeight = 40,
  kMasks = 41,
  kLanguage = 42,
  kKey = 43,
  kMask = 44,
};

const XmlTag kMenuTags[] = {
    {u"menu", 1, kMenu},
    {u"font", 2, kFont},
    {u"size", 3, kSize},
    {u"main", 2, kMain},
    {u"image", 3, kImage},
    {u"coord", 4, kCoord},
    {u"name", 4, kName},
    {u"button", 3, kButton},
    {u"sizewh", 4, kSizeWh},
    {u"callback", 4, kCallback},
    {u"fontid", 4, kFontId},
    {u"text", 4, kText},
    {u"align", 4, kAlign},
    {u"textcolor", 4, kTextColor},
    {u"label", 3, kLabel},
    {u"statebutton", 3, kStateButton},
    {u"combobox", 3, kComboBox},
    {u"captionheight", 4, kCaptionHeight},
    {u"caption", 4, kCaption},
    {u"itemheight", 4, kItemHeight},
    {u"navigationscreen", 2, kNavigationScreen},
    {u"maparea", 3, kMapArea},
    {u"statuspanel", 3, kStatusPanel},
    {u"guidepanel", 3, kGuidePanel},
    {u"pointtools", 3, kPointTools},
    {u"additionalmenu", 3, kAdditionalMenu},
    {u"waypointpanel", 3, kWaypointPanel},
    {u"trackpanel", 3, kTrackPanel},
    {u"panel", 3, kPanel},
    {u"satellites", 2, kSatellites},
    {u"sky", 3, kSky},
    {u"active", 4, kActive},
    {u"inactive", 4, kInactive},
    {u"center", 4, kCenter},
    {u"a", 4, kA},
    {u"b", 4, kB},
    {u"form", 2, kForm},
    {u"searchcountry_phone", 2, kSearchCountry},
    {u"searchcity_phone", 2, kSearchCity},
    {u"searchstreet_phone", 2, kSearchStreet},
    {u"searchhouse_phone", 2, kSearchHouse},
    {u"masks", 1, kMasks},
    {u"language", 2, kLanguage},
    {u"key", 2, kKey},
    {u"mask", 3, kMask},
    {nullptr, 0, -1},
};

// Attributes come as name and value pointers in turn, ended by null; a name without a value counts
// as nothing.
bool HasAttribute(const char16_t* const* attributes) {
  return attributes && attributes[0] && attributes[1];
}

// The attribute of this name, or null.
const char16_t* Attribute(const char16_t* const* attributes, std::u16string_view name) {
  for (const char16_t* const* a = attributes; a && a[0] && a[1]; a += 2) {
    if (name == a[0]) return a[1];
  }
  return nullptr;
}

void CopyRect(int32_t (&to)[4], const IntRect& r) {
  to[0] = r.left;
  to[1] = r.top;
  to[2] = r.right;
  to[3] = r.bottom;
}

// "RRGGBB" as read by "%x", stored as 0x00BBGGRR.
uint32_t ColourFromHex(std::u16string_view text) {
  // FF8000 is read as 0xFF8000; red and blue change places and green stays, giving 0x0080FF.
  const uint32_t v = static_cast<uint32_t>(ParseHexW(text));
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

}  // namespace

SkinXmlHandler::SkinXmlHandler() : XmlHandler(kMenuTags) { font_.size = 5; }

SkinXmlHandler::~SkinXmlHandler() = default;

// A null image means the type needs none, while an empty one means a required image is missing and
// the control is skipped. The fresh current_ keeps out values of the previous control; properties
// of a skipped control still land in it, but it is not committed.
bool SkinXmlHandler::StartControl(uint32_t type, const char16_t* element, const char16_t* image) {
  current_ = ControlDescription{};
  current_.type = type;
  currentSkipped_ = false;
  if (image) {
    if (!*image) {
      TracerPrintfW(1, u"Menu: <%s> without an image skipped\n", element);
      currentSkipped_ = true;
      return false;
    }
    current_.image = image;
  }
  return true;
}

void SkinXmlHandler::OnStartElement(int32_t code, const char16_t* const* attributes) {
  switch (code) {
    case kFont:
      font_.id = 0;
      fontSkipped_ = !HasAttribute(attributes);
      if (fontSkipped_) TracerWrite(1, "Menu: <font> without an id skipped\n");
      else font_.id = ParseIntWS(XmlFirstAttribute(attributes));
      break;
    case kImage: StartControl(controlImage, u"image", XmlFirstAttribute(attributes)); break;
    case kButton: StartControl(controlButton, u"button", XmlFirstAttribute(attributes)); break;
    case kLabel: StartControl(controlLabel, u"label", nullptr); break;
    case kComboBox: StartControl(controlComboBox, u"combobox", nullptr); break;
    case kSky: StartControl(controlSky, u"sky", nullptr); break;
    case kMapArea: StartControl(controlMapArea, u"maparea", nullptr); break;
    case kStateButton: {
      // Looked up by name, so img and states may come in either order; a missing img becomes an
      // empty string, which makes StartControl skip the control.
      const char16_t* img = Attribute(attributes, u"img");
      if (StartControl(controlStateButton, u"statebutton", img ? img : u"")) {
        if (const char16_t* states = Attribute(attributes, u"states")) {
          current_.states = ParseIntWS(states);
        }
      }
      break;
    }
    case kCallback:
      // Release is the default, for a callback without an action attribute or with an unknown
      // value. The bound name is the element's text, so the event waits in currentEvent_ until the
      // end tag.
      currentEvent_ = eventRelease;
      for (const char16_t* const* a = attributes; a && a[0] && a[1]; a += 2) {
        if (std::u16string_view(a[0]) != u"action") continue;
        const std::u16string_view value = a[1];
        if (value == u"onPress") currentEvent_ = eventPress;
        else if (value == u"onHold") currentEvent_ = eventHold;
        else if (value == u"onRelease") currentEvent_ = eventRelease;
      }
      break;
    // night_ keeps its value after the element closes: it steers ContainerOf and maparea until
    // another navigationscreen changes it. A value other than day or night leaves it as it was.
    case kNavigationScreen: {
      const std::u16string_view which = XmlFirstAttribute(attributes);
      if (which == u"day") night_ = false;
      else if (which == u"night") night_ = true;
      break;
    }
    case kPanel:
      // Pushed even when the panel will be skipped, so that each end tag pops its own entry and
      // nested panels stay paired.
      openPanels_.push_back(OpenPanel{});
      if (HasAttribute(attributes)) {
        openPanels_.back().group.name = XmlFirstAttribute(attributes);
      } else {
        openPanels_.back().skipped = true;
        TracerWrite(1, "Menu: <panel> without a name skipped\n");
      }
      break;
    case kForm:
      // Forms have one slot, not a stack as panels do, so a form must close before the next one
      // starts.
      formOpen_ = HasAttribute(attributes);
      form_ = GroupDescription{};
      if (formOpen_) form_.name = XmlFirstAttribute(attributes);
      else TracerWrite(1, "Menu: <form> without a name skipped\n");
      break;
    default: break;
  }
}

void SkinXmlHandler::OnEndElement(int32_t code) {
  const std::u16string_view text = XmlCurrentText();
  switch (code) {
    case kFont:
      if (!fontSkipped_) menu_.fonts.push_back(font_);
      font_ = FontDescription{};
      fontSkipped_ = false;
      break;
    case kSize:
      // A size counts as a font size directly inside font; elsewhere it is ignored.
      if (XmlParentIs(kFont)) font_.size = ParseIntWS(text);
      break;
    // Both elements write the same rectangle, so the later one wins.
    case kCoord:
    case kCenter: CopyRect(current_.rect, ParseRect(text)); break;
    case kSizeWh: {
      const IntPoint p = ParsePoint(text);
      current_.size[0] = p.x;
      current_.size[1] = p.y;
      break;
    }
    case kName: current_.name = text; break;
    case kCallback: current_.callbacks.push_back(CallbackBinding{std::u16string(text), currentEvent_}); break;
    case kFontId: current_.fontId = ParseIntWS(text); break;
    case kText:
      current_.text = text;
      // A bar marks a line break: A|B becomes two lines.
      std::replace(current_.text.begin(), current_.text.end(), u'|', u'\n');
      break;
    case kAlign: {
      // Lower-cased first, so Center matches too; an unknown word changes nothing.
      const std::u16string word = ToLowerW(text);
      if (word == u"left") current_.align += 1;
      else if (word == u"center") current_.align += 2;
      else if (word == u"right") current_.align += 3;
      break;
    }
    case kTextColor: current_.textColor = ColourFromHex(text); break;
    case kCaptionHeight: current_.captionHeight = ParseIntWS(text); break;
    case kCaption: current_.caption = text; break;
    case kItemHeight: current_.itemHeight = ParseIntWS(text); break;
    case kActive: current_.activeImage = text; break;
    case kInactive: current_.inactiveImage = text; break;
    case kA: current_.a = ParseIntWS(text); break;
    case kB: current_.b = ParseIntWS(text); break;
    // The order of the tests matters: a skipped control must not reach Commit, which adds to the
    // list as a side effect. InsideSkippedGroup is asked last, once Commit has found no list.
    case kButton:
    case kImage:
    case kLabel:
    case kStateButton:
    case kSky:
    case kComboBox:
      // Controls of a skipped form or panel go with it; those were reported already.
      if (!currentSkipped_ && !Commit(current_) && !InsideSkippedGroup()) {
        TracerWrite(1, "Menu: a control outside every screen dropped\n");
      }
      currentSkipped_ = false;
      break;
    case kMapArea:
      // A map area's rectangle is its own text, and it goes straight to the day or night list
      // without a look at its parent.
      CopyRect(current_.rect, ParseRect(text));
      current_.name = u"maparea";
      (night_ ? menu_.navigationNight : menu_.navigationDay).push_back(current_);
      break;
    case kPanel: {
      if (openPanels_.empty()) break;
      // Popped before Commit, because for a panel inside another ContainerOf looks at
      // openPanels_.back(), which must by now be the outer one. For B inside A, A's controls get a
      // reference named B, and menu_.panels receives B before A. A panel with no container is
      // still stored, just without a reference.
      OpenPanel panel = std::move(openPanels_.back());
      openPanels_.pop_back();
      if (panel.skipped) break;
      ControlDescription reference;
      reference.type = controlPanelReference;
      reference.name = panel.group.name;
      Commit(reference);
      menu_.panels.push_back(std::move(panel.group));
      break;
    }
    case kForm:
      if (formOpen_) menu_.forms.push_back(std::move(form_));
      form_ = GroupDescription{};
      formOpen_ = false;
      break;
    default: break;
  }
}

void SkinXmlHandler::OnUnknownElement(const char16_t* name) {
  const std::u16string n = name ? name : u"";
  // One message per name, however often the element occurs.
  if (std::find(reportedUnknown_.begin(), reportedUnknown_.end(), n) != reportedUnknown_.end()) {
    return;
  }
  reportedUnknown_.push_back(n);
  TracerPrintfW(1, u"Menu: unknown element <%s> skipped\n", n.c_str());
}

// Null means the parent takes no controls, or is a skipped form or panel. For panels the innermost
// open one is used. Use the pointer at once: opening or closing a panel can invalidate it.
std::vector<ControlDescription>* SkinXmlHandler::ContainerOf(int32_t parentCode) {
  switch (parentCode) {
    case kForm: return formOpen_ ? &form_.controls : nullptr;
    case kNavigationScreen: return night_ ? &menu_.navigationNight : &menu_.navigationDay;
    case kMain: return &menu_.main;
    case kStatusPanel: return &menu_.navigationPanels[panelStatus];
    case kGuidePanel: return &menu_.navigationPanels[panelGuide];
    case kPointTools: return &menu_.navigationPanels[panelPointTools];
    case kAdditionalMenu: return &menu_.navigationPanels[panelAdditionalMenu];
    case kWaypointPanel: return &menu_.navigationPanels[panelWaypoint];
    case kTrackPanel: return &menu_.navigationPanels[panelTrack];
    case kPanel:
      return openPanels_.empty() || openPanels_.back().skipped ? nullptr
                                                               : &openPanels_.back().group.controls;
    case kSatellites: return &menu_.satellites;
    case kSearchCountry: return &menu_.search[listSearchCountry];
    case kSearchCity: return &menu_.search[listSearchCity];
    case kSearchStreet: return &menu_.search[listSearchStreet];
    case kSearchHouse: return &menu_.search[listSearchHouse];
    default: return nullptr;
  }
}

// Separates the null results of ContainerOf, so that a group already traced is not traced again
// for each control in it.
bool SkinXmlHandler::InsideSkippedGroup() const {
  switch (XmlParentCode()) {
    case kForm: return !formOpen_;
    case kPanel: return !openPanels_.empty() && openPanels_.back().skipped;
    default: return false;
  }
}

bool SkinXmlHandler::Commit(const ControlDescription& d) {
  std::vector<ControlDescription>* container = ContainerOf(XmlParentCode());
  if (!container) return false;
  container->push_back(d);
  return true;
}

}  // namespace nivalo
