#include "ui/list_screens.h"

#include <array>

#include "app/plugin_manager.h"
#include "app/tracer.h"
#include "mapdata/favorite_list.h"
#include "mapdata/list_page.h"
#include "mapdata/peer_directory.h"
#include "mapdata/waypoint_set.h"
#include "ui/callback_registry.h"
#include "ui/screen_variable.h"

namespace nivalo {

namespace {

constexpr const char16_t* kInfoFrameNames[] = {u"wpt_info", u"peer_info"};

// The variables of one list screen, registered in the order rows 1-7, page counter, page count,
// then the information texts.
struct ListScreen {
  static constexpr uint32_t kRowCapacity = 16, kPageCapacity = 8;

  ListScreen(const std::array<const char16_t*, 9>& names,
             const std::array<const char16_t*, 3>& infoNames,
             const std::array<uint32_t, 3>& infoCapacities) {
    for (int i = 0; i < ListPage::kRows; ++i)
      rowVars[i] = ScreenVariable(names[size_t(i)], nullptr, rows[i], kRowCapacity, -1);
    counterVar = ScreenVariable(names[7], nullptr, counter, kPageCapacity, -1);
    pagesVar = ScreenVariable(names[8], nullptr, pages, kPageCapacity, -1);
    for (size_t i = 0; i < 3; ++i)
      infoVars[i] = ScreenVariable(infoNames[i], nullptr, info[i], infoCapacities[i], -1);
  }
  // Registers the variables the registry does not already hold, so a second call adds nothing
  // twice.
  void Register(ScreenVariableRegistry& registry) {
    auto add = [&registry](ScreenVariable& v) {
      if (registry.FindBuffer(v.name) != v.buffer) registry.Register(&v);
    };
    for (ScreenVariable& v : rowVars) add(v);
    add(counterVar);
    add(pagesVar);
    for (ScreenVariable& v : infoVars) add(v);
  }
  void Show(const ListPage& page) {
    for (int i = 0; i < ListPage::kRows; ++i) rowVars[i].SetValue(page.rows[i].c_str());
    counterVar.SetValue(page.counter.c_str());
    pagesVar.SetValue(page.pageCount.c_str());
  }
  void SetInfo(size_t i, const std::u16string& text) { infoVars[i].SetValue(text.c_str()); }

  char16_t rows[ListPage::kRows][kRowCapacity] = {};
  char16_t counter[kPageCapacity] = {};
  char16_t pages[kPageCapacity] = {};
  char16_t info[3][32] = {};
  ScreenVariable rowVars[ListPage::kRows];
  ScreenVariable counterVar, pagesVar;
  ScreenVariable infoVars[3];
};

enum ListKind { kFavouriteList, kPeerList, kWaypointList };

ListScreen& Screen(ListKind kind) {
  static ListScreen screens[] = {
      {{u"@FAVORITE_NAME_1@", u"@FAVORITE_NAME_2@", u"@FAVORITE_NAME_3@", u"@FAVORITE_NAME_4@",
        u"@FAVORITE_NAME_5@", u"@FAVORITE_NAME_6@", u"@FAVORITE_NAME_7@", u"@FVR_CUR_PAGE@",
        u"@FVR_NUM_PAGES@"},
       {u"@INFO_FVR_NAME@", u"@INFO_FVR_LAT@", u"@INFO_FVR_LON@"},
       {32, 16, 16}},
      {{u"@PEER_NAME_1@", u"@PEER_NAME_2@", u"@PEER_NAME_3@", u"@PEER_NAME_4@", u"@PEER_NAME_5@",
        u"@PEER_NAME_6@", u"@PEER_NAME_7@", u"@PEER_CUR_PAGE@", u"@PEER_NUM_PAGES@"},
       {u"@INFO_PEER_NAME@", u"@INFO_PEER_PHONE@", u"@INFO_PEER_IPADDR@"},
       {32, 16, 16}},
      {{u"@WPT_NAME_1@", u"@WPT_NAME_2@", u"@WPT_NAME_3@", u"@WPT_NAME_4@", u"@WPT_NAME_5@",
        u"@WPT_NAME_6@", u"@WPT_NAME_7@", u"@WPT_CUR_PAGE@", u"@WPT_NUM_PAGES@"},
       {u"@INFO_WPT_NAME@", u"@INFO_WPT_LAT@", u"@INFO_WPT_LON@"},
       {32, 16, 16}},
  };
  return screens[kind];
}

// The host's slot n when the table has it and it is filled.
HostFunction HostSlot(int n) {
  const HostInterface& host = HostInterfaceInstance();
  if (!host.functions || host.functionCount <= n) return nullptr;
  return host.functions->slot[n];
}

void ShowOnMap(float longitude, float latitude) {
  if (HostFunction f = HostSlot(kHostShowPositionSlot))
    reinterpret_cast<HostShowPositionFn>(f)(longitude, latitude);
}

// The information screens open through the registry that the info command was found in.
void ShowInfoFrame(void* commands, InfoFrame frame) {
  CallbackRegistry& registry = *static_cast<CallbackRegistry*>(commands);
  if (UiHandler show = registry.Find(u"callBackShowUserFrameName"))
    show(nullptr, 0, 0, 0, 0, frame);
}

int32_t Row(uint32_t user) { return int32_t(user & 0xFFFF); }

// ---- favourites ----
int32_t FvrNextPage(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  FavoriteList::Instance().NextPage();
  return 0;
}
int32_t FvrPrevPage(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  FavoriteList::Instance().PrevPage();
  return 0;
}
int32_t Fvr(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t user) {
  if (const FavoriteRecord* r = FavoriteList::Instance().RecordOfRow(Row(user)))
    ShowOnMap(r->longitude, r->latitude);
  return 0;
}
int32_t Nothing(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }

// ---- peers ----
int32_t PeerNextPage(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  PeerDirectory::Instance().NextPage();
  return 0;
}
int32_t PeerPrevPage(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  PeerDirectory::Instance().PrevPage();
  return 0;
}
int32_t PeerInfoCommand(void* commands, UiElement*, int32_t, int32_t, int32_t, int32_t,
                        uint32_t user) {
  PeerDirectory& peers = PeerDirectory::Instance();
  if (!peers.SelectRow(Row(user))) return 0;
  const nivalo::PeerInfo info = peers.SelectedInfo();
  Screen(kPeerList).SetInfo(0, info.name);
  Screen(kPeerList).SetInfo(1, info.phone);
  Screen(kPeerList).SetInfo(2, info.ipaddr);
  ShowInfoFrame(commands, kPeerInfoFrame);
  return 0;
}
// Sends the own position to the selected peer through the send slot, which only a plug-in
// fills.
int32_t PeerSendBySms(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t user) {
  const PeerRecord* peer = PeerDirectory::Instance().Selected();
  if (user != 0 || !peer) return 0;
  GpsFix* fix = nullptr;
  if (HostFunction get = HostSlot(kHostGetCurrentFixSlot))
    reinterpret_cast<HostGetCurrentFixFn>(get)(&fix);
  if (HostFunction send = HostSlot(kHostSendSlot))
    reinterpret_cast<HostSendFn>(send)(peer->phone.c_str(), fix);
  return 0;
}

// ---- waypoints ----
int32_t WptNextPage(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  WaypointSet::Instance().NextPage();
  return 0;
}
int32_t WptPrevPage(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  WaypointSet::Instance().PrevPage();
  return 0;
}
int32_t Wp(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t user) {
  WaypointSet& set = WaypointSet::Instance();
  set.SelectRow(Row(user));
  if (const GeoPoint* w = set.CurrentItem()) ShowOnMap(w->longitude, w->latitude);
  return 0;
}
int32_t WptInfo(void* commands, UiElement*, int32_t, int32_t, int32_t, int32_t,
                uint32_t user) {
  WaypointSet& set = WaypointSet::Instance();
  set.SelectRow(Row(user));
  WaypointInfo info;
  if (!set.CurrentInfo(&info)) return 0;
  Screen(kWaypointList).SetInfo(0, info.name);
  Screen(kWaypointList).SetInfo(1, info.latitude);
  Screen(kWaypointList).SetInfo(2, info.longitude);
  ShowInfoFrame(commands, kWaypointInfoFrame);
  return 0;
}

}  // namespace

std::span<const char16_t* const> InfoFrameNames() { return kInfoFrameNames; }

void RegisterListScreens(ScreenVariableRegistry& variables) {
  for (ListKind kind : {kFavouriteList, kPeerList, kWaypointList}) Screen(kind).Register(variables);
  FavoriteList::Instance().Pager().SetHook(
      [](const ListPage& page) { Screen(kFavouriteList).Show(page); });
  PeerDirectory::Instance().Pager().SetHook(
      [](const ListPage& page) { Screen(kPeerList).Show(page); });
  WaypointSet::Instance().Pager().SetHook(
      [](const ListPage& page) { Screen(kWaypointList).Show(page); });
}

void RegisterListCommands(CallbackRegistry& commands) {
  const CallbackTableEntry favourites[] = {{u"callBackFvrNextPage", FvrNextPage},
                                           {u"callBackFvrPrevPage", FvrPrevPage},
                                           {u"callBackFvr", Fvr},
                                           {u"callBackFvrInfo", Nothing},
                                           {nullptr, nullptr}};
  const CallbackTableEntry peers[] = {{u"callBackPeerNextPage", PeerNextPage},
                                      {u"callBackPeerPrevPage", PeerPrevPage},
                                      {u"callBackPeer", Nothing},
                                      {u"callBackPeerInfo", {&PeerInfoCommand, &commands}},
                                      {u"callBackPeerSendBySMS", PeerSendBySms},
                                      {nullptr, nullptr}};
  const CallbackTableEntry waypoints[] = {{u"callBackWptNextPage", WptNextPage},
                                          {u"callBackWptPrevPage", WptPrevPage},
                                          {u"callBackWp", Wp},
                                          {u"callBackWptInfo", {&WptInfo, &commands}},
                                          {nullptr, nullptr}};
  for (const CallbackTableEntry* table : {favourites, peers, waypoints}) {
    if (commands.Find(table->name) != table->handler) commands.RegisterTable(table);
  }
}

}  // namespace nivalo
