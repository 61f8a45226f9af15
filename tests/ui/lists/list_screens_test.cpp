// The list screens of favourites, peers and waypoints and the rename keypad, through their owner:
// what the variables show page by page, where a chosen row goes (the application's map action,
// an information form), and what the owner registers and withdraws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/plugin_manager.h"
#include "mapdata/favorite_list.h"
#include "mapdata/peer_directory.h"
#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "support/gps_fix.h"
#include "ui/callback_registry.h"
#include "ui/list_screens.h"
#include "ui/screen_variable.h"

namespace nivalo {
namespace {

// Three lists of a test's own, their screens' owner and the registries it registers with, and
// what it asked of the application.
struct Lists {
  FavoriteList favourites;
  PeerMarkerSet markers;
  PeerDirectory peers{&markers};
  WaypointSet waypoints;
  ScreenVariableRegistry variables;
  CallbackRegistry commands;
  std::vector<std::pair<float, float>> shown;
  std::vector<uint32_t> frames;
  GpsFix fix{};
  std::unique_ptr<ListScreens> screens;

  Lists() {
    ListScreenActions actions;
    actions.showOnMap = [this](float lon, float lat) { shown.emplace_back(lon, lat); };
    actions.showInfoForm = [this](InfoFrame frame) { frames.push_back(frame); };
    actions.currentFix = [this] { return fix; };
    screens = std::make_unique<ListScreens>(favourites, peers, waypoints, std::move(actions));
    screens->RegisterVariables(variables);
    screens->RegisterCommands(commands);
  }
  std::u16string Var(const char16_t* name) const {
    const char16_t* buffer = variables.FindBuffer(name);
    return buffer ? std::u16string(buffer) : u"<none>";
  }
  void Fire(const char16_t* command, uint32_t user = 0) {
    UiHandler h = commands.Find(command);
    ASSERT_NE(h, nullptr) << "not registered";
    h(nullptr, 0, 0, 0, 0, user);
  }
  void AddPeer(const std::u16string& name, float longitude) {
    const GpsFix at = testing_support::FixAt(longitude, 59.9f);
    ASSERT_EQ(peers.UpdateFromMessage(name.c_str(), u"owner", 0, &at, 1000), 1);
  }
  void AddWaypoint(const std::u16string& name, float longitude, float latitude) {
    auto w = std::make_unique<GeoPoint>();
    w->name = name;
    w->longitude = longitude;
    w->latitude = latitude;
    w->x = int32_t(longitude * 1000);
    w->y = int32_t(latitude * 1000);
    waypoints.AddAndRefresh(std::move(w));
  }
};

TEST(ListScreens, FavouritePagesOfSevenRows) {
  Lists l;
  for (int i = 1; i <= 8; ++i)
    l.favourites.Add(float(i), 50.0f + float(i), i == 8 ? u"Восьмая любимая точка" : u"Точка");
  l.favourites.ShowPage();
  EXPECT_EQ(l.Var(u"@FVR_CUR_PAGE@"), u" 1/ 2");
  EXPECT_EQ(l.Var(u"@FVR_NUM_PAGES@"), u"2");
  EXPECT_EQ(l.Var(u"@FAVORITE_NAME_7@"), u"Точка");
  l.Fire(u"callBackFvrNextPage");
  EXPECT_EQ(l.Var(u"@FVR_CUR_PAGE@"), u" 2/ 2");
  EXPECT_EQ(l.Var(u"@FAVORITE_NAME_1@"), u"Восьмая любимая");  // cut to 15
  EXPECT_EQ(l.Var(u"@FAVORITE_NAME_2@"), u"");
  l.Fire(u"callBackFvrNextPage");  // the last page stays
  EXPECT_EQ(l.Var(u"@FVR_CUR_PAGE@"), u" 2/ 2");
  l.Fire(u"callBackFvr", 1);
  l.Fire(u"callBackFvr", 2);  // beyond the last favourite: nothing
  ASSERT_EQ(l.shown.size(), 1u);
  EXPECT_FLOAT_EQ(l.shown[0].first, 8.0f);
  EXPECT_FLOAT_EQ(l.shown[0].second, 58.0f);
  l.Fire(u"callBackFvrPrevPage");
  EXPECT_EQ(l.Var(u"@FVR_CUR_PAGE@"), u" 1/ 2");
}

TEST(ListScreens, APeerRowFillsTheInformationFormOrClearsTheChoice) {
  Lists l;
  l.AddPeer(u"Оля", 30.3f);
  l.peers.ShowPage();
  EXPECT_EQ(l.Var(u"@PEER_NAME_1@"), u"Оля");
  l.Fire(u"callBackPeerInfo", 1);
  EXPECT_EQ(l.Var(u"@INFO_PEER_NAME@"), u"Оля");
  EXPECT_EQ(l.frames, std::vector<uint32_t>{kPeerInfoFrame});
  l.Fire(u"callBackPeerInfo", 7);  // an empty row
  EXPECT_EQ(l.peers.Selected(), nullptr);
  EXPECT_EQ(l.frames.size(), 1u);
  l.Fire(u"callBackPeerSendBySMS");  // nothing selected, no send slot: nothing happens
}

// The send slot is a plug-in's; the position it is given is the application's current fix.
std::vector<std::pair<std::u16string, float>> g_sent;
int32_t RecordSend(const char16_t* text, const GpsFix* fix) {
  g_sent.emplace_back(text, fix ? fix->longitude : -1.0f);
  return 1;
}

TEST(ListScreens, ThePositionGoesToTheSelectedPeerThroughThePluginsSendSlot) {
  Lists l;
  l.AddPeer(u"Оля", 30.3f);
  l.peers.ShowPage();
  g_sent.clear();
  SetHostFunction(kHostSendSlot, reinterpret_cast<HostFunction>(RecordSend));
  l.fix.longitude = 37.6f;
  l.Fire(u"callBackPeerSendBySMS");  // none selected yet
  ASSERT_TRUE(l.peers.SelectRow(1));
  l.Fire(u"callBackPeerSendBySMS", 1);  // another user value: not this command's
  l.Fire(u"callBackPeerSendBySMS");
  SetHostFunction(kHostSendSlot, nullptr);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].first, u"");  // the peer a message added has no phone yet
  EXPECT_FLOAT_EQ(g_sent[0].second, 37.6f);
}

TEST(ListScreens, AWaypointRowShowsLatitudeAndLongitudeUnderTheirOwnNames) {
  Lists l;
  l.AddWaypoint(u"Дом", 37.5f, 55.75f);
  EXPECT_EQ(l.Var(u"@WPT_NAME_1@"), u"Дом");
  l.Fire(u"callBackWptInfo", 1);
  EXPECT_EQ(l.Var(u"@INFO_WPT_NAME@"), u"Дом");
  EXPECT_EQ(l.Var(u"@INFO_WPT_LAT@").substr(0, 5), u"55.75");
  EXPECT_EQ(l.Var(u"@INFO_WPT_LON@").substr(0, 4), u"37.5");
  EXPECT_EQ(l.frames, std::vector<uint32_t>{kWaypointInfoFrame});
  l.Fire(u"callBackWp", 1);
  ASSERT_EQ(l.shown.size(), 1u);
  EXPECT_FLOAT_EQ(l.shown[0].second, 55.75f);
}

// One paging rule for the three lists: count / 7 + 1 pages (an empty page after a full one),
// moves within 1 .. pages, each move shown, the rows of the last page. Row 1 of the last page
// chooses the entry 7 x (pages - 1).
TEST(ListScreens, OnePagingRuleForTheThreeLists) {
  struct Screen {
    const char* list;
    const char16_t *next, *prev, *choose, *counter, *pages, *row1, *row7;
  };
  const Screen screens[] = {
      {"favourites", u"callBackFvrNextPage", u"callBackFvrPrevPage", u"callBackFvr",
       u"@FVR_CUR_PAGE@", u"@FVR_NUM_PAGES@", u"@FAVORITE_NAME_1@", u"@FAVORITE_NAME_7@"},
      {"peers", u"callBackPeerNextPage", u"callBackPeerPrevPage", u"callBackPeerInfo",
       u"@PEER_CUR_PAGE@", u"@PEER_NUM_PAGES@", u"@PEER_NAME_1@", u"@PEER_NAME_7@"},
      {"waypoints", u"callBackWptNextPage", u"callBackWptPrevPage", u"callBackWptInfo",
       u"@WPT_CUR_PAGE@", u"@WPT_NUM_PAGES@", u"@WPT_NAME_1@", u"@WPT_NAME_7@"},
  };
  struct Case {
    size_t count;
    const char16_t* firstCounter;
    const char16_t* lastCounter;
    const char16_t* pages;
    const char16_t* lastRow1;  // "" when the last page is empty
    const char16_t* lastRow7;
  };
  const Case cases[] = {
      {0, u" 1/ 1", u" 1/ 1", u"1", u"", u""},
      {7, u" 1/ 2", u" 2/ 2", u"2", u"", u""},
      {8, u" 1/ 2", u" 2/ 2", u"2", u"N7", u""},
      {14, u" 1/ 3", u" 3/ 3", u"3", u"", u""},
      {15, u" 1/ 3", u" 3/ 3", u"3", u"N14", u""},
      {20, u" 1/ 3", u" 3/ 3", u"3", u"N14", u""},
      {21, u" 1/ 4", u" 4/ 4", u"4", u"", u""},
  };
  for (size_t kind = 0; kind < 3; ++kind) {
    const Screen& s = screens[kind];
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.list) + ", " + std::to_string(c.count) + " entries");
      Lists l;
      for (size_t i = 0; i < c.count; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"N" + std::u16string(digits.begin(), digits.end());
        if (kind == 0) l.favourites.Add(float(i), 50.0f, name);
        if (kind == 1) l.AddPeer(name, float(i));
        if (kind == 2) l.AddWaypoint(name, float(i), 50.0f);
      }
      if (kind == 0) l.favourites.ShowPage();
      if (kind == 1) l.peers.ShowPage();
      if (kind == 2) l.waypoints.ShowPage();
      EXPECT_EQ(l.Var(s.counter), c.firstCounter);
      EXPECT_EQ(l.Var(s.pages), c.pages);
      EXPECT_EQ(l.Var(s.row1), c.count > 0 ? u"N0" : u"");
      l.Fire(s.prev);  // already on the first page
      EXPECT_EQ(l.Var(s.counter), c.firstCounter);
      for (int i = 0; i < 10; ++i) l.Fire(s.next);  // to the last page, and no further
      EXPECT_EQ(l.Var(s.counter), c.lastCounter);
      EXPECT_EQ(l.Var(s.row1), c.lastRow1);
      EXPECT_EQ(l.Var(s.row7), c.lastRow7);
      l.Fire(s.choose, 1);
      const std::u16string chosen = *c.lastRow1 ? c.lastRow1 : u"";
      if (kind == 0) {
        EXPECT_EQ(l.shown.size(), chosen.empty() ? 0u : 1u);
      } else if (kind == 1) {
        EXPECT_EQ(l.Var(u"@INFO_PEER_NAME@"), chosen);
      } else {
        EXPECT_EQ(l.Var(u"@INFO_WPT_NAME@"), chosen);
      }
      for (int i = 0; i < 10; ++i) l.Fire(s.prev);
      EXPECT_EQ(l.Var(s.counter), c.firstCounter);
    }
  }
}

// A list that was never shown has no page count yet: its screen stays empty and does not page.
TEST(ListScreens, AListNeverShownStaysEmptyAndDoesNotPage) {
  Lists l;
  for (int i = 0; i < 9; ++i) l.favourites.Add(0, 0, u"F");
  l.Fire(u"callBackFvrNextPage");
  EXPECT_EQ(l.Var(u"@FVR_CUR_PAGE@"), u"");
  EXPECT_EQ(l.Var(u"@FAVORITE_NAME_1@"), u"");
  EXPECT_EQ(l.favourites.Pager().Page(), 1);
}

// A waypoint list that shrinks keeps its page, even beyond the new page count, until a move.
TEST(ListScreens, AShrinkingWaypointListKeepsItsPage) {
  Lists l;
  for (int i = 0; i < 8; ++i) l.AddWaypoint(u"W", float(i), 50.0f);
  l.Fire(u"callBackWptNextPage");
  EXPECT_EQ(l.Var(u"@WPT_CUR_PAGE@"), u" 2/ 2");
  ASSERT_TRUE(l.waypoints.RemoveCurrentAndRefresh());
  ASSERT_TRUE(l.waypoints.RemoveCurrentAndRefresh());
  EXPECT_EQ(l.Var(u"@WPT_CUR_PAGE@"), u" 2/ 1");
  EXPECT_EQ(l.Var(u"@WPT_NAME_1@"), u"");
  l.Fire(u"callBackWptNextPage");
  EXPECT_EQ(l.Var(u"@WPT_CUR_PAGE@"), u" 2/ 1");
  l.Fire(u"callBackWptPrevPage");
  EXPECT_EQ(l.Var(u"@WPT_CUR_PAGE@"), u" 1/ 1");
  EXPECT_EQ(l.Var(u"@WPT_NAME_6@"), u"W");
}

TEST(InfoFrames, TheProgramsFrameNamesByIndex) {
  ASSERT_EQ(InfoFrameNames().size(), 2u);
  EXPECT_EQ(std::u16string(InfoFrameNames()[kWaypointInfoFrame]), u"wpt_info");
  EXPECT_EQ(std::u16string(InfoFrameNames()[kPeerInfoFrame]), u"peer_info");
}

// Every registry gets the lists' commands and variables, each once.
TEST(ListScreenRegistration, RegistersWhatTheRegistriesLack) {
  FavoriteList favourites;
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  WaypointSet waypoints;
  for (int registry = 0; registry < 2; ++registry) {
    CallbackRegistry commands;
    ListScreens screens(favourites, peers, waypoints, {});
    screens.RegisterCommands(commands);
    const size_t registered = commands.size();
    screens.RegisterCommands(commands);
    EXPECT_EQ(commands.size(), registered);
    for (const char16_t* name : {u"callBackFvrNextPage", u"callBackPeerInfo", u"callBackWptInfo"})
      EXPECT_NE(commands.Find(name), nullptr) << "missing from registry " << registry;
  }

  for (int registry = 0; registry < 2; ++registry) {
    ScreenVariableRegistry variables;
    ListScreens screens(favourites, peers, waypoints, {});
    screens.RegisterVariables(variables);
    screens.RegisterVariables(variables);
    for (const char16_t* name :
         {u"@FAVORITE_NAME_7@", u"@INFO_PEER_IPADDR@", u"@WPT_NUM_PAGES@", u"@TYPED_NAME@"})
      EXPECT_NE(variables.FindBuffer(name), nullptr) << "missing from registry " << registry;
    // The seven rows, the two page texts and the three information texts of three lists, and
    // the typed name.
    ScreenVariable extra(u"@EXTRA@", nullptr, nullptr, 0, -1);
    int free = 0;
    while (variables.Register(&extra)) ++free;
    EXPECT_EQ(free, ScreenVariableRegistry::kSlots - 3 * 12 - 1);
  }
}

// Each owner has its own variables; when it goes they leave the registry and the lists, so a
// later owner's screens are the ones found and shown.
TEST(ListScreenRegistration, AnOwnerThatGoesLeavesNothingBehind) {
  FavoriteList favourites;
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  WaypointSet waypoints;
  ScreenVariableRegistry variables;
  favourites.Add(1, 2, u"Первая");
  favourites.ShowPage();
  auto first = std::make_unique<ListScreens>(favourites, peers, waypoints, ListScreenActions{});
  first->RegisterVariables(variables);
  const char16_t* firstRow = variables.FindBuffer(u"@FAVORITE_NAME_1@");
  ASSERT_NE(firstRow, nullptr);
  EXPECT_EQ(std::u16string(firstRow), u"Первая");  // the page shown before it existed
  first.reset();
  EXPECT_EQ(variables.FindBuffer(u"@FAVORITE_NAME_1@"), nullptr);
  EXPECT_EQ(variables.FindBuffer(u"@TYPED_NAME@"), nullptr);
  favourites.Add(3, 4, u"Вторая");
  favourites.ShowPage();  // no hook of the owner that went

  ListScreens second(favourites, peers, waypoints, {});
  second.RegisterVariables(variables);
  const char16_t* row2 = variables.FindBuffer(u"@FAVORITE_NAME_2@");
  ASSERT_NE(row2, nullptr);
  EXPECT_EQ(std::u16string(row2), u"Вторая");
}

// The rename form's keypad: each key shows the name typed so far in "@TYPED_NAME@".
TEST(RenameKeypad, ShowsTheTypedNameAfterEveryKey) {
  FavoriteList favourites;
  PeerMarkerSet markers;
  PeerDirectory peers(&markers);
  WaypointSet waypoints;
  ScreenVariableRegistry variables;
  ListScreens screens(favourites, peers, waypoints, {});
  screens.RegisterVariables(variables);
  RenameKeypad& keypad = screens.Keypad();
  std::vector<KeypadMask> masks(10);
  masks[2].caption = u"АБВ";
  masks[3].caption = u"ГДЕ";
  keypad.SetKeys(masks);
  auto typed = [&] { return std::u16string(variables.FindBuffer(u"@TYPED_NAME@")); };
  keypad.Press(2, 1000);
  EXPECT_EQ(typed(), u"А");
  keypad.Press(2, 1500);  // again within the repeat time: the next letter
  EXPECT_EQ(typed(), u"Б");
  keypad.Press(3, 1600);
  EXPECT_EQ(typed(), u"Бг");
  keypad.Erase();
  EXPECT_EQ(typed(), u"Б");
  EXPECT_EQ(keypad.Text(), u"Б");
  keypad.Clear();
  EXPECT_EQ(typed(), u"");
  EXPECT_EQ(std::u16string(RenameKeypad::kFrame), u"wpt_rename");
}

}  // namespace
}  // namespace nivalo
