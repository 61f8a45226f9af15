// The reader of the skin's menu file: it turns the file into plain records (one per control,
// font, form and panel, and the control lists of the fixed screens) and creates no control.
// The screen builder runs it once, reads what it collected and throws it away.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/xml_handler.h"
#include "ui/screen_ids.h"

namespace nivalo {

enum ControlType : uint32_t {
  controlNone = 0,
  controlButton = 1,
  controlStateButton = 2,
  controlImage = 3,
  controlLabel = 4,
  controlSky = 5,
  controlComboBox = 6,
  controlMapArea = 7,
  controlPanelReference = 9,
};

enum CallbackEvent : uint32_t { eventPress = 0, eventHold = 1, eventRelease = 2 };

struct CallbackBinding {
  std::u16string action;
  uint32_t event = eventRelease;
  bool operator==(const CallbackBinding&) const = default;
};

// One control as the file describes it; values are stored as read and checked by the builder.
struct ControlDescription {
  uint32_t type = controlNone;
  std::u16string image;  // relative to the program folder
  int32_t states = 0;
  int32_t alpha = -1;  // applied only when its low byte is below 255
  int32_t rect[4] = {};  // x1, y1, x2, y2; a combo box's top-left corner; the sky's centre
  int32_t size[2] = {};  // frame size, or a combo box's width and height
  std::u16string icon;
  std::u16string text;  // vertical bars already turned into line feeds
  int32_t align = 0;
  int32_t fontId = 0;
  int32_t captionHeight = 0;
  std::u16string caption;
  int32_t itemHeight = 0;
  uint32_t textColor = 0;  // 0x00BBGGRR
  std::vector<CallbackBinding> callbacks;
  std::u16string name;
  std::u16string activeImage;
  std::u16string inactiveImage;
  int32_t a = 0;  // radii of the satellite sky
  int32_t b = 0;
  bool operator==(const ControlDescription&) const = default;
};

struct FontDescription {
  int32_t id = 0;
  int32_t size = 0;
  int32_t cacheMode = 0;
  bool operator==(const FontDescription&) const = default;
};

// A form or a panel.
struct GroupDescription {
  std::u16string name;
  std::vector<ControlDescription> controls;
};

enum SearchScreenList : int32_t {
  listSearchCountry = 0,
  listSearchCity,
  listSearchStreet,
  listSearchHouse,
  kSearchScreenLists
};

// Everything the reader collects, in file order.
struct MenuDescription {
  std::vector<FontDescription> fonts;
  std::vector<GroupDescription> forms;
  std::vector<GroupDescription> panels;
  std::vector<ControlDescription> navigationDay;
  std::vector<ControlDescription> navigationNight;
  std::vector<ControlDescription> navigationPanels[kNavigationPanelCount];
  std::vector<ControlDescription> main;
  std::vector<ControlDescription> satellites;
  std::vector<ControlDescription> search[kSearchScreenLists];
};

class SkinXmlHandler : public XmlHandler {
 public:
  SkinXmlHandler();
  ~SkinXmlHandler() override;

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;
  void OnUnknownElement(const char16_t* name) override;

  const MenuDescription& Description() const { return menu_; }

 private:
  // Starts a control of `type` from a reset record; false (logged) when the element lacks the
  // attribute the control needs, and the control is then dropped when it closes.
  bool StartControl(uint32_t type, const char16_t* element, const char16_t* image);
  // Copies `d` into the container the enclosing element names; false when none takes it.
  bool Commit(const ControlDescription& d);
  std::vector<ControlDescription>* ContainerOf(int32_t parentCode);
  bool InsideSkippedGroup() const;

  struct OpenPanel {
    GroupDescription group;
    bool skipped = false;
  };

  MenuDescription menu_;
  ControlDescription current_;
  bool currentSkipped_ = false;
  uint32_t currentEvent_ = eventRelease;
  FontDescription font_;
  bool fontSkipped_ = false;
  GroupDescription form_;
  bool formOpen_ = false;
  // Panels nest: each closes into the one that encloses it.
  std::vector<OpenPanel> openPanels_;
  bool night_ = false;
  std::vector<std::u16string> reportedUnknown_;
};

}  // namespace nivalo
