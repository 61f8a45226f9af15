/*
 * Connects three paged lists to the variables and commands of the skin. A hook on each list's
 * pager receives a page and copies it into that list's texts, so the commands for turning pages
 * only have to move the pager. Commands that pick a row read the record from the list and hand it
 * to the application through the actions. Each command reaches its owner through the pointer
 * stored with its handler. The owner has to withdraw the hooks and variables before it goes, since
 * both point into it.
 */
#include "ui/list_screens.h"

#include <algorithm>

#include "app/plugin_manager.h"
#include "mapdata/favorite_list.h"
#include "mapdata/peer_directory.h"
#include "mapdata/waypoint_set.h"
#include "ui/callback_registry.h"

namespace nivalo {

namespace {

// In the order of InfoFrame, whose values index this list: 0 is wpt_info, 1 is peer_info.
constexpr const char16_t* kInfoFrameNames[] = {u"wpt_info", u"peer_info"};

// In the order of Kind, by which the constructor picks an entry. The last three numbers are the
// capacities of the information texts.
const ListScreenTexts::Names kScreenNames[] = {
    {{u"@FAVORITE_NAME_1@", u"@FAVORITE_NAME_2@", u"@FAVORITE_NAME_3@", u"@FAVORITE_NAME_4@",
      u"@FAVORITE_NAME_5@", u"@FAVORITE_NAME_6@", u"@FAVORITE_NAME_7@"},
     u"@FVR_CUR_PAGE@",
     u"@FVR_NUM_PAGES@",
     {u"@INFO_FVR_NAME@", u"@INFO_FVR_LAT@", u"@INFO_FVR_LON@"},
     {32, 16, 16}},
    {{u"@PEER_NAME_1@", u"@PEER_NAME_2@", u"@PEER_NAME_3@", u"@PEER_NAME_4@", u"@PEER_NAME_5@",
      u"@PEER_NAME_6@", u"@PEER_NAME_7@"},
     u"@PEER_CUR_PAGE@",
     u"@PEER_NUM_PAGES@",
     {u"@INFO_PEER_NAME@", u"@INFO_PEER_PHONE@", u"@INFO_PEER_IPADDR@"},
     {32, 16, 16}},
    {{u"@WPT_NAME_1@", u"@WPT_NAME_2@", u"@WPT_NAME_3@", u"@WPT_NAME_4@", u"@WPT_NAME_5@",
      u"@WPT_NAME_6@", u"@WPT_NAME_7@"},
     u"@WPT_CUR_PAGE@",
     u"@WPT_NUM_PAGES@",
     {u"@INFO_WPT_NAME@", u"@INFO_WPT_LAT@", u"@INFO_WPT_LON@"},
     {32, 16, 16}},
};

// Keeps the low 16 bits, so a row is 0 to 65535 and never negative: 0x10002 gives 2.
int32_t Row(uint32_t user) { return int32_t(user & 0xFFFF); }

// The send slot is a plug-in's: only a plug-in that can send fills it.
HostSendFn PluginSender() {
  const HostInterface& host = HostInterfaceInstance();
  // A count of n covers slots 0 to n - 1, so it must exceed the slot's index before the slot is
  // read. The slot itself can still be null, which the caller tests.
  if (!host.functions || host.functionCount <= kHostSendSlot) return nullptr;
  return reinterpret_cast<HostSendFn>(host.functions->slot[kHostSendSlot]);
}

}  // namespace

std::span<const char16_t* const> InfoFrameNames() { return kInfoFrameNames; }

// ---- one screen's texts ----

ListScreenTexts::ListScreenTexts(const Names& names) {
  // The variables are given the buffers of this object, so it must stay where it is; a copy's
  // variables would still use the old buffers.
  for (int i = 0; i < ListPage::kRows; ++i)
    rowVars_[i] = ScreenVariable(names.rows[i], nullptr, rows_[i], kRowCapacity, -1);
  counterVar_ = ScreenVariable(names.counter, nullptr, counter_, kPageCapacity, -1);
  pagesVar_ = ScreenVariable(names.pages, nullptr, pages_, kPageCapacity, -1);
  // The buffers hold kInfoCapacity characters, so a larger capacity in the names is cut to that:
  // 16 stays 16, 64 would become 32.
  for (size_t i = 0; i < 3; ++i)
    infoVars_[i] = ScreenVariable(names.info[i], nullptr, info_[i],
                                  std::min(names.infoCapacity[i], kInfoCapacity), -1);
}

void ListScreenTexts::Show(const ListPage& page) {
  for (int i = 0; i < ListPage::kRows; ++i) rowVars_[i].SetValue(page.rows[i].c_str());
  counterVar_.SetValue(page.counter.c_str());
  pagesVar_.SetValue(page.pageCount.c_str());
}

std::vector<ScreenVariable*> ListScreenTexts::Variables() {
  std::vector<ScreenVariable*> out;
  for (ScreenVariable& v : rowVars_) out.push_back(&v);
  out.push_back(&counterVar_);
  out.push_back(&pagesVar_);
  for (ScreenVariable& v : infoVars_) out.push_back(&v);
  return out;
}

// ---- the rename keypad ----

RenameKeypad::RenameKeypad()
    : typedName_(u"@TYPED_NAME@", nullptr, typedNameBuffer_, NameEntry::kMaxLength + 1, -1) {}

void RenameKeypad::Press(uint32_t key, uint32_t tick) {
  entry_.Press(key, tick);
  Show();
}

void RenameKeypad::Erase() {
  entry_.Erase();
  Show();
}

void RenameKeypad::Clear() {
  entry_.Clear();
  Show();
}

// ---- the commands ----

struct ListScreens::Commands {
  // Makes a plain function of the handler type out of each command body. The owner must be the
  // ListScreens pointer given to UiHandler in RegisterCommands, since the cast from void* checks
  // nothing.
  template <void (*body)(ListScreens&, int32_t row)>
  static int32_t Handler(void* owner, UiElement*, int32_t, int32_t, int32_t, int32_t,
                         uint32_t user) {
    body(*static_cast<ListScreens*>(owner), Row(user));
    return 0;
  }

  // ---- favourites ----
  static void FvrNextPage(ListScreens& s, int32_t) { s.favourites_.NextPage(); }
  static void FvrPrevPage(ListScreens& s, int32_t) { s.favourites_.PrevPage(); }
  static void Fvr(ListScreens& s, int32_t row) {
    if (const FavoriteRecord* r = s.favourites_.RecordOfRow(row))
      s.ShowOnMap(r->longitude, r->latitude);
  }
  static void Nothing(ListScreens&, int32_t) {}

  // ---- peers ----
  static void PeerNextPage(ListScreens& s, int32_t) { s.peers_.NextPage(); }
  static void PeerPrevPage(ListScreens& s, int32_t) { s.peers_.PrevPage(); }
  static void PeerInfoCommand(ListScreens& s, int32_t row) {
    // A row that cannot be selected ends the command here, before any text changes or the form
    // opens.
    if (!s.peers_.SelectRow(row)) return;
    const PeerInfo info = s.peers_.SelectedInfo();
    ListScreenTexts& screen = s.screens_[kPeers];
    screen.SetInfo(0, info.name);
    screen.SetInfo(1, info.phone);
    screen.SetInfo(2, info.ipaddr);
    s.ShowInfoForm(kPeerInfoFrame);
  }
  // Sends the own position to the selected peer through the send slot, which only a plug-in
  // fills.
  static void PeerSendBySms(ListScreens& s, int32_t row) {
    // Takes the peer selected earlier, not one found by row; a command with a row other than 0 is
    // ignored.
    const PeerRecord* peer = s.peers_.Selected();
    if (row != 0 || !peer) return;
    HostSendFn send = PluginSender();
    if (!send) return;
    // The plug-in gets a pointer to this local, which ends with the command; without a currentFix
    // function it gets null for the fix.
    const GpsFix fix = s.actions_.currentFix ? s.actions_.currentFix() : GpsFix{};
    send(peer->phone.c_str(), s.actions_.currentFix ? &fix : nullptr);
  }

  // ---- waypoints ----
  static void WptNextPage(ListScreens& s, int32_t) { s.waypoints_.NextPage(); }
  static void WptPrevPage(ListScreens& s, int32_t) { s.waypoints_.PrevPage(); }
  static void Wp(ListScreens& s, int32_t row) {
    s.waypoints_.SelectRow(row);
    if (const GeoPoint* w = s.waypoints_.CurrentItem()) s.ShowOnMap(w->longitude, w->latitude);
  }
  static void WptInfo(ListScreens& s, int32_t row) {
    s.waypoints_.SelectRow(row);
    WaypointInfo info;
    if (!s.waypoints_.CurrentInfo(&info)) return;
    ListScreenTexts& screen = s.screens_[kWaypoints];
    screen.SetInfo(0, info.name);
    screen.SetInfo(1, info.latitude);
    screen.SetInfo(2, info.longitude);
    s.ShowInfoForm(kWaypointInfoFrame);
  }
};

// ---- the owner ----

ListScreens::ListScreens(FavoriteList& favourites, PeerDirectory& peers, WaypointSet& waypoints,
                         ListScreenActions actions)
    : favourites_(favourites),
      peers_(peers),
      waypoints_(waypoints),
      actions_(std::move(actions)),
      screens_{ListScreenTexts(kScreenNames[kFavourites]), ListScreenTexts(kScreenNames[kPeers]),
               ListScreenTexts(kScreenNames[kWaypoints])} {
  // The second argument marks the hook as this object's, so that DropHook(this) in the destructor
  // can find it.
  favourites_.Pager().SetHook([this](const ListPage& p) { screens_[kFavourites].Show(p); }, this);
  peers_.Pager().SetHook([this](const ListPage& p) { screens_[kPeers].Show(p); }, this);
  waypoints_.Pager().SetHook([this](const ListPage& p) { screens_[kWaypoints].Show(p); }, this);
}

ListScreens::~ListScreens() {
  // The hooks go first, so no page change can write to texts that are being withdrawn.
  favourites_.Pager().DropHook(this);
  peers_.Pager().DropHook(this);
  waypoints_.Pager().DropHook(this);
  for (ScreenVariableRegistry* registry : registries_) {
    for (ListScreenTexts& screen : screens_)
      for (ScreenVariable* v : screen.Variables()) registry->Unregister(v);
    registry->Unregister(&keypad_.Variable());
  }
}

void ListScreens::RegisterVariables(ScreenVariableRegistry& variables) {
  auto add = [&variables](ScreenVariable* v) {
    // Compares buffers and not only names, so a second call adds nothing, while a name held with
    // another buffer does not count as registered here.
    if (variables.FindBuffer(v->name) != v->buffer) variables.Register(v);
  };
  for (ListScreenTexts& screen : screens_)
    for (ScreenVariable* v : screen.Variables()) add(v);
  add(&keypad_.Variable());
  if (std::find(registries_.begin(), registries_.end(), &variables) == registries_.end())
    registries_.push_back(&variables);
}

void ListScreens::RegisterCommands(CallbackRegistry& commands) {
  using C = Commands;
  auto row = [this](const char16_t* name, UiHandler::Method method) {
    return CallbackTableEntry{name, UiHandler(method, this)};
  };
  // The null entry ends the table, because RegisterTable gets a pointer and no count.
  const CallbackTableEntry favourites[] = {
      row(u"callBackFvrNextPage", &C::Handler<&C::FvrNextPage>),
      row(u"callBackFvrPrevPage", &C::Handler<&C::FvrPrevPage>),
      row(u"callBackFvr", &C::Handler<&C::Fvr>),
      row(u"callBackFvrInfo", &C::Handler<&C::Nothing>),
      {nullptr, nullptr}};
  const CallbackTableEntry peers[] = {
      row(u"callBackPeerNextPage", &C::Handler<&C::PeerNextPage>),
      row(u"callBackPeerPrevPage", &C::Handler<&C::PeerPrevPage>),
      row(u"callBackPeer", &C::Handler<&C::Nothing>),
      row(u"callBackPeerInfo", &C::Handler<&C::PeerInfoCommand>),
      row(u"callBackPeerSendBySMS", &C::Handler<&C::PeerSendBySms>),
      {nullptr, nullptr}};
  const CallbackTableEntry waypoints[] = {
      row(u"callBackWptNextPage", &C::Handler<&C::WptNextPage>),
      row(u"callBackWptPrevPage", &C::Handler<&C::WptPrevPage>),
      row(u"callBackWp", &C::Handler<&C::Wp>),
      row(u"callBackWptInfo", &C::Handler<&C::WptInfo>),
      {nullptr, nullptr}};
  for (const CallbackTableEntry* table : {favourites, peers, waypoints}) {
    // The first name stands for its whole table: if callBackFvrNextPage already has this owner's
    // handler, all four favourite commands are skipped.
    if (commands.Find(table->name) != table->handler) commands.RegisterTable(table);
  }
}

void ListScreens::ShowOnMap(float longitude, float latitude) {
  // An action the application left empty is skipped; calling it would throw.
  if (actions_.showOnMap) actions_.showOnMap(longitude, latitude);
}

void ListScreens::ShowInfoForm(InfoFrame frame) {
  if (actions_.showInfoForm) actions_.showInfoForm(frame);
}

}  // namespace nivalo
