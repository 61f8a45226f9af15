// The list screens of favourites, peers and waypoints: what their variables show page by page,
// and where a chosen row goes (the map through the host's slot 3, an information form).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/plugin_manager.h"
#include "mapdata/favorite_list.h"
#include "mapdata/peer_directory.h"
#include "mapdata/waypoint_set.h"
#include "support/gps_fix.h"
#include "ui/callback_registry.h"
#include "ui/list_screens.h"
#include "ui/screen_variable.h"

namespace nivalo {
namespace {

std::u16string Var(const char16_t* name) {
  const char16_t* buffer = ScreenVariableRegistry::Instance().FindBuffer(name);
  return buffer ? std::u16string(buffer) : u"<none>";
}

// The commands the list screens' tests fire, as the program registers them.
CallbackRegistry& Commands() {
  static CallbackRegistry commands;
  return commands;
}

void Fire(const char16_t* command, uint32_t user = 0) {
  UiHandler h = Commands().Find(command);
  ASSERT_NE(h, nullptr) << "not registered";
  h(nullptr, 0, 0, 0, 0, user);
}

std::vector<std::pair<float, float>> g_shown;
void RecordShowPosition(float longitude, float latitude) { g_shown.emplace_back(longitude, latitude); }

std::vector<uint32_t> g_frames;
int32_t RecordFrame(UiElement* sender, int32_t, int32_t, int32_t, int32_t, uint32_t user) {
  if (!sender) g_frames.push_back(user);
  return 0;
}

struct ListScreens : ::testing::Test {
  static void SetUpTestSuite() {
    Commands().Register(u"callBackShowUserFrameName", RecordFrame);
    RegisterListScreens(ScreenVariableRegistry::Instance());
    RegisterListScreens(ScreenVariableRegistry::Instance());  // nothing twice
    RegisterListCommands(Commands());
    RegisterListCommands(Commands());
    SetHostFunction(kHostShowPositionSlot, reinterpret_cast<HostFunction>(RecordShowPosition));
  }
  void SetUp() override {
    g_shown.clear();
    g_frames.clear();
    FavoriteList::Instance().Clear();
    while (FavoriteList::Instance().PrevPage()) {}
  }
};

TEST_F(ListScreens, FavouritePagesOfSevenRows) {
  FavoriteList& list = FavoriteList::Instance();
  for (int i = 1; i <= 8; ++i)
    list.Add(float(i), 50.0f + float(i), i == 8 ? u"Восьмая любимая точка" : u"Точка");
  list.ShowPage();
  EXPECT_EQ(Var(u"@FVR_CUR_PAGE@"), u" 1/ 2");
  EXPECT_EQ(Var(u"@FVR_NUM_PAGES@"), u"2");
  EXPECT_EQ(Var(u"@FAVORITE_NAME_7@"), u"Точка");
  Fire(u"callBackFvrNextPage");
  EXPECT_EQ(Var(u"@FVR_CUR_PAGE@"), u" 2/ 2");
  EXPECT_EQ(Var(u"@FAVORITE_NAME_1@"), u"Восьмая любимая");  // cut to 15
  EXPECT_EQ(Var(u"@FAVORITE_NAME_2@"), u"");
  Fire(u"callBackFvrNextPage");  // the last page stays
  EXPECT_EQ(Var(u"@FVR_CUR_PAGE@"), u" 2/ 2");
  Fire(u"callBackFvr", 1);
  Fire(u"callBackFvr", 2);  // beyond the last favourite: nothing
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_FLOAT_EQ(g_shown[0].first, 8.0f);
  EXPECT_FLOAT_EQ(g_shown[0].second, 58.0f);
  Fire(u"callBackFvrPrevPage");
  EXPECT_EQ(Var(u"@FVR_CUR_PAGE@"), u" 1/ 2");
}

TEST_F(ListScreens, APeerRowFillsTheInformationFormOrClearsTheChoice) {
  PeerDirectory& peers = PeerDirectory::Instance();
  const GpsFix fix = testing_support::FixAt(30.3f, 59.9f);
  ASSERT_EQ(peers.UpdateFromMessage(u"Оля", u"owner", 0, &fix, 1000), 1);
  peers.ShowPage();
  EXPECT_EQ(Var(u"@PEER_NAME_1@"), u"Оля");
  Fire(u"callBackPeerInfo", 1);
  EXPECT_EQ(Var(u"@INFO_PEER_NAME@"), u"Оля");
  EXPECT_EQ(g_frames, std::vector<uint32_t>{kPeerInfoFrame});
  Fire(u"callBackPeerInfo", 7);  // an empty row
  EXPECT_EQ(peers.Selected(), nullptr);
  EXPECT_EQ(g_frames.size(), 1u);
  Fire(u"callBackPeerSendBySMS");  // nothing selected, no send slot: nothing happens
}

TEST_F(ListScreens, AWaypointRowShowsLatitudeAndLongitudeUnderTheirOwnNames) {
  WaypointSet& set = WaypointSet::Instance();
  auto w = std::make_unique<GeoPoint>();
  w->name = u"Дом";
  w->longitude = 37.5f;
  w->latitude = 55.75f;
  w->x = 100;
  w->y = 200;
  set.AddAndRefresh(std::move(w));
  EXPECT_EQ(Var(u"@WPT_NAME_1@"), u"Дом");
  Fire(u"callBackWptInfo", 1);
  EXPECT_EQ(Var(u"@INFO_WPT_NAME@"), u"Дом");
  EXPECT_EQ(Var(u"@INFO_WPT_LAT@").substr(0, 5), u"55.75");
  EXPECT_EQ(Var(u"@INFO_WPT_LON@").substr(0, 4), u"37.5");
  EXPECT_EQ(g_frames, std::vector<uint32_t>{kWaypointInfoFrame});
  Fire(u"callBackWp", 1);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_FLOAT_EQ(g_shown[0].second, 55.75f);
}

TEST(InfoFrames, TheProgramsFrameNamesByIndex) {
  ASSERT_EQ(InfoFrameNames().size(), 2u);
  EXPECT_EQ(std::u16string(InfoFrameNames()[kWaypointInfoFrame]), u"wpt_info");
  EXPECT_EQ(std::u16string(InfoFrameNames()[kPeerInfoFrame]), u"peer_info");
}

// Every registry gets the lists' commands and variables, each once.
TEST(ListScreenRegistration, RegistersWhatTheRegistriesLack) {
  for (int registry = 0; registry < 2; ++registry) {
    CallbackRegistry commands;
    RegisterListCommands(commands);
    const size_t registered = commands.size();
    RegisterListCommands(commands);
    EXPECT_EQ(commands.size(), registered);
    for (const char16_t* name : {u"callBackFvrNextPage", u"callBackPeerInfo", u"callBackWptInfo"})
      EXPECT_NE(commands.Find(name), nullptr) << "missing from registry " << registry;
  }

  for (int registry = 0; registry < 2; ++registry) {
    ScreenVariableRegistry variables;
    RegisterListScreens(variables);
    RegisterListScreens(variables);
    for (const char16_t* name : {u"@FAVORITE_NAME_7@", u"@INFO_PEER_IPADDR@", u"@WPT_NUM_PAGES@"})
      EXPECT_NE(variables.FindBuffer(name), nullptr) << "missing from registry " << registry;
    // The seven rows, the two page texts and the three information texts of three lists.
    ScreenVariable extra(u"@EXTRA@", nullptr, nullptr, 0, -1);
    int free = 0;
    while (variables.Register(&extra)) ++free;
    EXPECT_EQ(free, ScreenVariableRegistry::kSlots - 3 * 12);
  }
}

}  // namespace
}  // namespace nivalo
