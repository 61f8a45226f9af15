// The menu file reader alone: what lands in which list, and the value forms.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "ui/skin_xml_handler.h"

namespace nivalo {
namespace {

using testing_support::TempFolder;

class MenuReaderTest : public ::testing::Test {
 protected:
  // The reference points into the fixture's `reader`, so it stays good for the whole test. `xml`
  // must not bring its own XML declaration, as one is put in front of it here.
  const MenuDescription& Read(const std::string& xml) {
    folder.WriteFile("menu.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml);
    EXPECT_EQ(XmlLoadFile(&reader, folder.device() + u"menu.xml", platform::bound::kScreens), 1);
    return reader.Description();
  }
  TempFolder folder;
  SkinXmlHandler reader;
};

// The first button carries nearly every value form at once: coordinates spread over two lines, a
// repeated align, and callbacks with and without an action. The other two controls check what
// stays at its default when an element is left out.
TEST_F(MenuReaderTest, ControlsKeepEveryValueOfTheirElements) {
  const MenuDescription& m = Read(R"(<menu><main>
    <button file="skin\b.png">
      <coord> 1, 2,
        30, 40 </coord>
      <sizewh>20, 10</sizewh>
      <name>returnPosition</name>
      <fontid>3</fontid>
      <text>Две|строки</text>
      <align>Left</align><align>none</align>
      <textcolor>FF8001</textcolor>
      <callback>first</callback>
      <callback action="onHold">second(4)</callback>
      <callback action="OnHold">third</callback>
      <callback other="x" action="onPress">fourth</callback>
    </button>
    <statebutton states="3" x="y" img="skin\s.png"><coord>5, 6, 7, 8</coord></statebutton>
    <combobox><coord>5, 30</coord><sizewh>200, 150</sizewh><captionheight>24</captionheight>
      <caption>_city_</caption><itemheight>22</itemheight></combobox>
  </main></menu>)");
  ASSERT_EQ(m.main.size(), 3u);
  // Starts from a default description and sets only what the menu gives, so comparing the whole
  // struct also proves that the fields not named here kept their defaults.
  ControlDescription button;
  button.type = controlButton;
  button.image = u"skin\\b.png";
  button.rect[0] = 1, button.rect[1] = 2, button.rect[2] = 30, button.rect[3] = 40;
  button.size[0] = 20, button.size[1] = 10;
  button.name = u"returnPosition";
  button.fontId = 3;
  // The bar in the menu text becomes a line break.
  button.text = u"Две\nстроки";
  button.align = 1;
  // FF8001 is red FF, green 80, blue 01; with red in the lowest byte that is 0x0180FF.
  button.textColor = 0x0180FF;
  // The action's spelling is case-sensitive: "onHold" gives a hold, while "OnHold" falls back to
  // release, as does a callback with no action at all. An unrelated attribute before the action
  // does not hide it.
  button.callbacks = {{u"first", eventRelease},
                      {u"second(4)", eventHold},
                      {u"third", eventRelease},
                      {u"fourth", eventPress}};
  EXPECT_EQ(m.main[0], button);

  EXPECT_EQ(m.main[1].type, controlStateButton);
  EXPECT_EQ(m.main[1].image, u"skin\\s.png");
  EXPECT_EQ(m.main[1].states, 3);
  EXPECT_EQ(m.main[1].rect[3], 8);
  // No alpha was given, and -1 marks that.
  EXPECT_EQ(m.main[1].alpha, -1);

  EXPECT_EQ(m.main[2].type, controlComboBox);
  EXPECT_EQ(m.main[2].rect[0], 5);
  // Only two coordinates were given; the right and bottom ones stay 0.
  EXPECT_EQ(m.main[2].rect[2], 0);
  EXPECT_EQ(m.main[2].captionHeight, 24);
  EXPECT_EQ(m.main[2].caption, u"_city_");
  EXPECT_EQ(m.main[2].itemHeight, 22);
}

// The text is RRGGBB and the stored value is its bytes reversed: 123456 becomes 0x563412.
// Lower-case digits are accepted, text that is not hexadecimal gives 0, and of eight digits only
// 24 bits are kept.
TEST_F(MenuReaderTest, ColoursAreStoredRedInTheLowestByte) {
  struct {
    const char* text;
    uint32_t stored;
  } cases[] = {{"FF0000", 0x0000FF}, {"00FF00", 0x00FF00}, {"0000ff", 0xFF0000},
               {"123456", 0x563412}, {"zz", 0},            {"FFFFFFFF", 0xFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each colour gets a handler of its own, so that `main` holds exactly the one label of that
    // case.
    SkinXmlHandler fresh;
    folder.WriteFile("menu.xml", std::string("<menu><main><label><textcolor>") + c.text +
                                     "</textcolor></label></main></menu>");
    ASSERT_EQ(XmlLoadFile(&fresh, folder.device() + u"menu.xml", platform::bound::kScreens), 1);
    ASSERT_EQ(fresh.Description().main.size(), 1u);
    EXPECT_EQ(fresh.Description().main[0].textColor, c.stored);
  }
}

// A font without a size gets 5 when it is the first in the file and 0 when it comes later, even
// after a font that set 18. The id may be given as `id` or as `name`.
TEST_F(MenuReaderTest, FontsInheritTheFirstSizeOnly) {
  const MenuDescription& m = Read(R"(<menu>
    <font id="7"></font>
    <font name="9"><size>18</size></font>
    <font id="2"></font>
    <main><label><size>99</size></label></main>
  </menu>)");
  ASSERT_EQ(m.fonts.size(), 3u);
  EXPECT_EQ(m.fonts[0], (FontDescription{7, 5, 0}));
  EXPECT_EQ(m.fonts[1], (FontDescription{9, 18, 0}));
  EXPECT_EQ(m.fonts[2], (FontDescription{2, 0, 0}));  // a size outside a font is ignored
}

// The same label lands in a different list depending on what encloses it. The list sizes differ on
// purpose in places (two point tools, two city labels), so that a mix-up of neighbouring lists
// shows.
TEST_F(MenuReaderTest, TheEnclosingElementChoosesTheList) {
  const MenuDescription& m = Read(R"(<menu>
    <label><text>dropped</text></label>
    <navigationscreen mode="night"><maparea>1, 2, 3, 4</maparea><label/></navigationscreen>
    <navigationscreen><label><text>still night</text></label></navigationscreen>
    <navigationscreen id="day">
      <maparea>0, 20, 239, 299</maparea>
      <statuspanel><label/></statuspanel>
      <guidepanel><image src="g.png"/></guidepanel>
      <pointtools><label/><label/></pointtools>
      <additionalmenu><label/></additionalmenu>
      <waypointpanel><label/></waypointpanel>
      <trackpanel><label/></trackpanel>
    </navigationscreen>
    <satellites><sky><center>120, 160, 0, 0</center><a>100</a><b>90</b>
      <active>on.png</active><inactive>off.png</inactive></sky></satellites>
    <searchcountry_phone><label/></searchcountry_phone>
    <searchcity_phone><label/><label/></searchcity_phone>
    <searchstreet_phone><label/></searchstreet_phone>
    <searchhouse_phone><label/></searchhouse_phone>
    <form name="settings"><label/></form>
    <form name="settings"><label/><label/></form>
  </menu>)");
  // Three entries: the map area and label of the first night screen, then the label of the second
  // one. That second screen names no mode and so continues the night list; `id="day"` then
  // switches lists just as `mode` does.
  ASSERT_EQ(m.navigationNight.size(), 3u);
  EXPECT_EQ(m.navigationNight[0].type, controlMapArea);
  EXPECT_EQ(m.navigationNight[0].name, u"maparea");
  EXPECT_EQ(m.navigationNight[2].text, u"still night");
  ASSERT_EQ(m.navigationDay.size(), 1u);
  EXPECT_EQ(m.navigationDay[0].rect[3], 299);
  // In the order of the panel indices; the 2 is the pair of labels in pointtools.
  const size_t panelSizes[] = {1, 1, 2, 1, 1, 1};
  for (int i = 0; i < kNavigationPanelCount; ++i) EXPECT_EQ(m.navigationPanels[i].size(), panelSizes[i]) << i;
  EXPECT_EQ(m.navigationPanels[panelGuide][0].image, u"g.png");
  ASSERT_EQ(m.satellites.size(), 1u);
  EXPECT_EQ(m.satellites[0].type, controlSky);
  EXPECT_EQ(m.satellites[0].a, 100);
  EXPECT_EQ(m.satellites[0].b, 90);
  // The sky's centre is kept in the first values of `rect`.
  EXPECT_EQ(m.satellites[0].rect[0], 120);
  EXPECT_EQ(m.satellites[0].activeImage, u"on.png");
  EXPECT_EQ(m.satellites[0].inactiveImage, u"off.png");
  const size_t searchSizes[] = {1, 2, 1, 1};
  for (int i = 0; i < kSearchScreenLists; ++i) EXPECT_EQ(m.search[i].size(), searchSizes[i]) << i;
  // The label directly under <menu> has no screen around it and must not end up here.
  EXPECT_TRUE(m.main.empty());
  ASSERT_EQ(m.forms.size(), 2u);
  // Two forms of one name are kept as two entries, not merged: the second one has its own two
  // labels.
  EXPECT_EQ(m.forms[0].name, u"settings");
  EXPECT_EQ(m.forms[1].name, u"settings");
  EXPECT_EQ(m.forms[1].controls.size(), 2u);
}

// A panel is listed when its end tag is read, so an inner panel comes before the outer one. Its
// container receives only a reference by name, at the place where the panel stood: outer holds
// label, reference to inner, label.
TEST_F(MenuReaderTest, PanelsCloseIntoTheirContainerAndIntoThePanelList) {
  const MenuDescription& m = Read(R"(<menu>
    <form name="f">
      <label><text>before</text></label>
      <panel name="outer">
        <label><text>outer 1</text></label>
        <panel name="inner"><label><text>inner</text></label></panel>
        <label><text>outer 2</text></label>
      </panel>
    </form>
  </menu>)");
  ASSERT_EQ(m.panels.size(), 2u);
  EXPECT_EQ(m.panels[0].name, u"inner");  // closes first
  ASSERT_EQ(m.panels[0].controls.size(), 1u);
  EXPECT_EQ(m.panels[1].name, u"outer");
  ASSERT_EQ(m.panels[1].controls.size(), 3u);
  EXPECT_EQ(m.panels[1].controls[0].text, u"outer 1");
  EXPECT_EQ(m.panels[1].controls[1].type, controlPanelReference);
  EXPECT_EQ(m.panels[1].controls[1].name, u"inner");
  EXPECT_EQ(m.panels[1].controls[2].text, u"outer 2");
  ASSERT_EQ(m.forms.size(), 1u);
  ASSERT_EQ(m.forms[0].controls.size(), 2u);
  EXPECT_EQ(m.forms[0].controls[1].type, controlPanelReference);
  EXPECT_EQ(m.forms[0].controls[1].name, u"outer");
}

// A font without an id, an image control without an image and a panel or form without a name are
// dropped. The labels inside the dropped panel and form go with them: `main` keeps a single entry,
// not two.
TEST_F(MenuReaderTest, ElementsWithoutTheAttributesTheyNeedAreSkipped) {
  const MenuDescription& m = Read(R"(<menu>
    <font><size>12</size></font>
    <main>
      <button><text>no image</text></button>
      <image/>
      <statebutton states="2"/>
      <label><text>kept</text></label>
      <panel><label/></panel>
    </main>
    <form><label/></form>
    <masks><language/><key><mask>x</mask></key></masks>
  </menu>)");
  EXPECT_TRUE(m.fonts.empty());
  ASSERT_EQ(m.main.size(), 1u);
  EXPECT_EQ(m.main[0].text, u"kept");
  EXPECT_TRUE(m.panels.empty());
  EXPECT_TRUE(m.forms.empty());
}

}  // namespace
}  // namespace nivalo
