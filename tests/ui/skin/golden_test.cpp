// Controls drawn onto the headless display's back buffer, compared with golden images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/device_font.h"
#include "skin_fixture.h"
#include "ui/combo_box.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo::testing_support {
namespace {

using SkinGolden = SkinTest;

TEST_F(SkinGolden, ButtonStates) {
  // The comparison includes the pixels around the buttons, so the background has to be a known
  // colour.
  ClearBack(0xE0E0E0);
  auto strip = MakeStrip(70, 30, {0x808000, 0x00A0FF});
  SkinForm form(RECT{0, 0, 239, 319}, &device, &display, nullptr);
  Button normal(&device, RECT{5, 5, 0, 0}, &display, strip.get(), 70, 30);
  Button pressed(&device, RECT{85, 5, 0, 0}, &display, strip.get(), 70, 30);
  Button disabled(&device, RECT{165, 5, 0, 0}, &display, strip.get(), 70, 30);
  for (Button* b : {&normal, &pressed, &disabled}) {
    b->SetFontRef(font.get());
    b->SetTextColor(0xFFFFFF);
    b->SetText(u"Меню");
    form.AddChild(b);
  }
  disabled.enabled = 0;  // drawn without its caption
  // With a width of 70 the second button spans x from 85 to 154, so this press hits it. No release
  // follows, which leaves it pressed while the form draws.
  UiEvent press = UiEvent::Press(100, 15);
  form.ProcessEvent(&press);
  form.Draw();
  EXPECT_TRUE(RegionMatchesGolden("ui_button_states", RECT{0, 0, 239, 39}));
}

TEST_F(SkinGolden, TextPanelAndBubble) {
  ClearBack(0x40A040);
  // The starting rectangle is far too small for three lines of text, so the image also records how
  // the panel deals with that.
  TextPanel panel(&device, RECT{10, 10, 20, 20}, &display);
  panel.SetFontRef(font.get());
  panel.SetBackgroundColor(0xFFFFFF);
  panel.SetForegroundColor(0x9B0000);
  panel.SetText(u"Поверните направо\nчерез 300 м\nна Тверскую улицу");
  panel.Draw();
  InfoTextPanel bubble(&device, RECT{0, 0, 10, 10}, &display);
  bubble.SetFontRef(font.get());
  bubble.SetBackgroundColor(0xFFFFFF);
  bubble.SetOutlineColor(0x0000FF);
  bubble.SetText(u"Кафе «Пушкинъ»\nоткрыто");
  bubble.hAlign = alignStart;
  bubble.vAlign = alignStart;
  // Layout works from the text and both alignments, so these are set first; drawing comes last.
  bubble.Layout(POINT{150, 90}, RECT{0, 0, 239, 159});
  bubble.Draw();
  EXPECT_TRUE(RegionMatchesGolden("ui_text_panel", RECT{0, 0, 239, 159}));
}

TEST_F(SkinGolden, ComboBoxWithAScrolledList) {
  ClearBack(0xFFFFFF);
  ComboBox combo(&device, RECT{10, 10, 210, 200}, &display, font.get(), 20, 24);
  std::vector<std::u16string> cities = {
      u"Абакан",   u"Архангельск", u"Астрахань", u"Барнаул",  u"Белгород", u"Брянск",
      u"Владимир", u"Волгоград",   u"Вологда",   u"Воронеж",  u"Иваново",  u"Иркутск",
      u"Казань",   u"Калуга",      u"Кемерово",  u"Киров",    u"Кострома", u"Курск",
      u"Липецк",   u"Москва",      u"Мурманск",  u"Омск",     u"Орёл",     u"Пенза"};
  for (const auto& c : cities) combo.List().AddItem(c);
  combo.List().styleFunction = [](const std::u16string&, int32_t* start, int32_t* count) {
    *start = 0;
    *count = 2;  // the letters typed so far
  };
  // Follows the adding of the 24 items so that the scroll bar knows their number before it is
  // moved.
  combo.List().UpdateScrollRange();
  combo.ToggleList(true);
  combo.SelectIndex(8, false);
  // Index 8 is Вологда. Scrolling comes after selecting, so the top row is index 5, Брянск,
  // whatever the selection did to the position, and the selected item appears three rows below it.
  combo.List().ScrollBar().SetFirst(5);
  combo.Draw();
  EXPECT_TRUE(RegionMatchesGolden("ui_combo_box_scrolled", RECT{0, 0, 219, 209}));
}

}  // namespace
}  // namespace nivalo::testing_support
