/*
 * Keeps the host's interface record, which plug-ins reach through their descriptor, and the
 * manager that loads, lists, activates and unloads them. Init puts the parameter functions into
 * their slots, then LoadAll reads the configuration and passes each library path to LoadOne, which
 * enters accepted plug-ins in parallel arrays under one index. The calls by kind, the fix delivery
 * and the screens then walk those arrays up to count_. The C host functions reach the application
 * and the parameters through two file-level pointers, and do nothing useful while these are null.
 */
#include "app/plugin_manager.h"

#include <cstring>

#include "app/format.h"
#include "app/plugin_trial.h"
#include "app/text_util.h"
#include "app/tracer.h"
#include "platform/clock.h"
#include "platform/exit_signal.h"
#include "platform/files.h"
#include "platform/library_trial.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// Constant-initialised, so plug-ins unloaded by static destructors still find it intact.
HostDataSlots g_dataSlots = {};
HostFunctionTable g_functionTable = {};
// Active plug-ins receive the address of this record, so a slot filled or emptied after their init
// is seen through the pointer they already hold.
HostInterface g_hostInterface = {kHostVersion,      kHostSecondaryVersion, &g_dataSlots,
                                 kHostDataSlotCount, &g_functionTable,      kHostFunctionSlotCount};

// The manager whose parameters the host functions serve (the last one initialised).
PluginManager* g_paramManager = nullptr;
// Not owned. Null before InstallHostApplication binds an object and again after it is called with
// null.
HostApplication* g_application = nullptr;

constexpr char16_t kIsActive[] = u"isactive";
constexpr char16_t kTrue[] = u"true";

// Copies at most capacity - 1 characters and terminates.
void CopyCut(char16_t* buffer, int capacity, std::u16string_view text) {
  // The capacity must be at least 1, since capacity - 1 is cast to an unsigned size. With capacity
  // 16, a text of 20 characters keeps 15 and the terminator goes to index 15.
  size_t n = text.size() < size_t(capacity - 1) ? text.size() : size_t(capacity - 1);
  // An empty view may carry a null data pointer, which memcpy must not be given even for zero
  // bytes; ShowListPage passes such a view for empty rows.
  if (n > 0) std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
}

}  // namespace

// ---- Host interface -----------------------------------------------------------------------

HostInterface& HostInterfaceInstance() { return g_hostInterface; }

// Passing null empties the slot, which is how InstallHostApplication withdraws its functions.
void SetHostFunction(int slot, HostFunction function) {
  HostInterface& host = g_hostInterface;
  if (slot >= 0 && host.functions != nullptr && host.functionCount > slot) {
    host.functions->slot[slot] = function;
  }
}

// Only the pointer is stored, so the data has to outlive its use by the plug-ins.
void SetHostDataSlot(int slot, const void* data) {
  HostInterface& host = g_hostInterface;
  if (slot >= 0 && host.dataSlots != nullptr && host.dataSlotCount > slot) {
    host.dataSlots->slot[slot] = data;
  }
}

void InstallHostTracer() {
  SetHostFunction(kHostTracerSlot, reinterpret_cast<HostFunction>(&TracerPrintfW));
}

// The pointer changes before the slots do. A plug-in that kept a function address after unbinding
// still meets the null check inside the function.
void InstallHostApplication(HostApplication* application) {
  g_application = application;
  HostFunction show = application ? reinterpret_cast<HostFunction>(&HostShowPosition) : nullptr;
  HostFunction fix = application ? reinterpret_cast<HostFunction>(&HostGetCurrentFix) : nullptr;
  SetHostFunction(kHostShowPositionSlot, show);
  SetHostFunction(kHostGetCurrentFixSlot, fix);
}

extern "C" void HostShowPosition(float longitude, float latitude) {
  if (g_application != nullptr) g_application->ShowPosition(longitude, latitude);
}

// The descriptor's name selects the section, so two plug-ins of the same name share their
// parameters. The null checks come first because a string view cannot be built from a null key.
extern "C" int32_t HostGetParam(PluginDescriptor* descriptor, const char16_t* key,
                                const char16_t** value) {
  if (descriptor == nullptr || key == nullptr || value == nullptr || g_paramManager == nullptr) {
    return 0;
  }
  return g_paramManager->config().GetParam(TextView(descriptor->name), key, value) ? 1 : 0;
}

extern "C" int32_t HostSetParam(PluginDescriptor* descriptor, const char16_t* key,
                                const char16_t* value) {
  // Memory only: plugins_config.xml is read at start-up and never written.
  if (descriptor != nullptr && key != nullptr && value != nullptr && g_paramManager != nullptr) {
    g_paramManager->config().SetParam(TextView(descriptor->name), key, value);
  }
  return 1;
}

// A fix byte of 0 counts as no position. The result points either at the application's own record
// or at the caller's centre, so the caller must not free it and centre has to live as long as the
// result is used. Fields not assigned here keep what centre held before.
GpsFix* FixOrMapCentre(HostApplication& application, GpsFix& centre) {
  GpsFix* fix = application.CurrentFix();
  if (fix != nullptr && fix->fix != 0) return fix;
  application.MapCentre(&centre.longitude, &centre.latitude);
  platform::SystemTime now = platform::UtcTime();
  centre.year = now.year;
  centre.month = uint8_t(now.month);
  centre.day = uint8_t(now.day);
  centre.hour = uint8_t(now.hour);
  centre.minute = uint8_t(now.minute);
  centre.second = uint8_t(now.second);
  centre.fix = 1;
  return &centre;
}

// While no application is bound, *out is left untouched, so the plug-in has to set it beforehand
// if it wants to notice.
extern "C" void HostGetCurrentFix(GpsFix** out) {
  static GpsFix centreFix = {};
  if (out == nullptr || g_application == nullptr) return;
  *out = FixOrMapCentre(*g_application, centreFix);
}

// ---- Plug-in manager ----------------------------------------------------------------------

PluginManager::PluginManager() {
  // Names and buffers are paired by position, so both lists must keep the same order and length.
  static const char16_t* const kNames[kScreenTextCount] = {
      u"@PLUGIN_NAME_1@",    u"@PLUGIN_NAME_2@",    u"@PLUGIN_NAME_3@",    u"@PLUGIN_NAME_4@",
      u"@PLUGIN_NAME_5@",    u"@PLUGIN_NAME_6@",    u"@PLUGIN_NAME_7@",    u"@PLUGIN_CUR_PAGE@",
      u"@PLUGIN_NUM_PAGES@", u"@PLUGIN_INFO_NAME@", u"@PLUGIN_INFO_VEND@", u"@PLUGIN_INFO_AUTH@",
      u"@PLUGIN_INFO_VERS@", u"@PLUGIN_INFO_TYPE@"};
  char16_t* buffers[kScreenTextCount] = {names_[0], names_[1], names_[2], names_[3], names_[4],
                                         names_[5], names_[6], curPage_,  numPages_, infoName_,
                                         infoVendor_, infoAuthor_, infoVersion_, infoType_};
  for (int i = 0; i < kScreenTextCount; ++i) {
    // Entries 7 and 8 are curPage_ and numPages_, the two buffers of 8 characters; the others hold
    // 16. Moving an entry in the lists means changing these indexes too.
    int capacity = (i == 7 || i == 8) ? 8 : 16;
    texts_[i] = PluginScreenText{kNames[i], buffers[i], capacity};
  }
}

PluginManager::~PluginManager() {
  UnloadAll();
  // Cleared only after UnloadAll, so a deinit may still read or set parameters. If another manager
  // was initialised later, its registration stays.
  if (g_paramManager == this) g_paramManager = nullptr;
}

// Has to run before LoadAll, because a plug-in's init may already ask for its parameters.
void PluginManager::Init() {
  for (PluginScreenText& text : texts_) text.buffer[0] = 0;
  g_paramManager = this;
  SetHostFunction(kHostGetParamSlot, reinterpret_cast<HostFunction>(&HostGetParam));
  SetHostFunction(kHostSetParamSlot, reinterpret_cast<HostFunction>(&HostSetParam));
}

bool PluginManager::CheckVersion(const HostInterface& host, intptr_t required,
                                 intptr_t requiredSecondary) {
  // Against a host version of 3000, 3000 fits, 3001 fails as 1 is above 0, and 2999 fails because
  // its thousands are 2. Against a secondary version of 2, the values 0 to 2 fit.
  auto fits = [](intptr_t wanted, intptr_t have) {
    return wanted / 1000 == have / 1000 && wanted % 1000 <= have % 1000;
  };
  if (!fits(required, host.hostVersion)) return false;
  return requiredSecondary == -1 || fits(requiredSecondary, host.secondaryVersion);
}

int PluginManager::LoadAll(std::u16string_view programFolder) {
  // Trial children register it from a constructor; this keeps the exercise linked in.
  platform::RegisterLibraryExercise(&ExercisePluginOnTrial);
  // Read before the first library is loaded, since LoadOne looks up each plug-in's activity there.
  config_.Load(programFolder);
  programFolder_.assign(programFolder);
  folder_.assign(programFolder);
  // Nothing adds a separator in front, so programFolder must already end in one.
  folder_ += u"Plugins\\";

  for (const platform::DirEntry& entry : platform::FindFiles(folder_ + u"*")) {
    if (entry.name.empty() || entry.name[0] == u'.' || !entry.isDirectory) continue;
    // The folder N holds the library N.so.
    std::u16string path = folder_ + entry.name + u'\\' + entry.name + u".so";
    // Start-up goes on to its end and the exit, without trying the rest on the way.
    if (platform::ExitSignalPending()) {
      TracerPrintfW(1, u"Not loaded, the program is ending: %s\n", path.c_str());
      // Going on instead of leaving the loop gets each remaining library its own log line.
      continue;
    }
    if (count_ >= kMaxPlugins) {
      TracerPrintfW(1, u"Too many plugins, skipped: %s\n", path.c_str());
      continue;
    }
    LoadOne(path);
  }
  ShowListPage();
  return 1;
}

// The tables change only at the very end, so an early return drops the local library object and
// leaves entries 0 to count_ - 1 without gaps.
bool PluginManager::LoadOne(const std::u16string& path) {
  auto library = std::make_unique<platform::DynamicLibrary>();
  // The trial runs the plug-in as the program will (plugin_trial.h) before it is loaded here.
  if (!library->Load(path, {NIVALO_PLUGIN_EXPORT_NAME}, platform::Utf16ToUtf8(programFolder_))) {
    TracerPrintf(1, "%s\n", library->Error().c_str());
    // A trial given up for the program's end is no fault of the library to show.
    if (!platform::ExitSignalPending()) platform::ShowMessageBox(u"Error while load DLL", path);
    return false;
  }
  if (!library->Note().empty())
    TracerPrintf(1, "%s: on trial, %s\n", platform::NativePath(path).c_str(),
                 library->Note().c_str());
  auto preInit = reinterpret_cast<PluginPreInitMethod>(library->Symbol(NIVALO_PLUGIN_EXPORT_NAME));
  if (preInit == nullptr) {
    platform::ShowMessageBox(u"Wrong DLL", path);
    return false;
  }
  // Called for inactive plug-ins as well, because the name that decides the activity comes from
  // the descriptor.
  PluginDescriptor* descriptor = preInit();
  if (descriptor == nullptr || descriptor->hostVersion == -1 ||
      descriptor->kind == uintptr_t(-1) ||
      !CheckVersion(g_hostInterface, descriptor->hostVersion, descriptor->secondaryVersion)) {
    platform::ShowMessageBox(u"Incompatible Nivalo DLL", path);
    return false;
  }

  std::u16string_view name = TextView(descriptor->name);
  const char16_t* isActive = nullptr;
  bool active = true;
  if (config_.GetParam(name, kIsActive, &isActive)) {
    active = TextView(isActive) == kTrue;  // exactly "true": "True" is inactive
  } else {
    // A plug-in without the setting counts as active, and the default is stored so that a later
    // HostGetParam finds it.
    config_.SetParam(name, kIsActive, kTrue);
  }
  if (active) {
    // Set before init, which may already call host functions. An inactive plug-in gets neither,
    // but is still entered in the tables and shown in the list.
    descriptor->host = &g_hostInterface;
    if (descriptor->init != nullptr) descriptor->init(descriptor);
  }
  libraries_[count_] = std::move(library);
  descriptors_[count_] = descriptor;
  active_[count_] = active;
  ++count_;
  return true;
}

void PluginManager::UnloadAll() {
  for (int i = 0; i < kMaxPlugins; ++i) {
    PluginDescriptor* descriptor = descriptors_[i];
    // Must precede the library's release below, as the entry's code lies in that library. A second
    // UnloadAll finds only null entries and does nothing.
    if (descriptor != nullptr && descriptor->deinit != nullptr) descriptor->deinit(descriptor);
    descriptors_[i] = nullptr;
    active_[i] = false;
    libraries_[i].reset();
  }
  count_ = 0;
  folder_.clear();
}

PluginDescriptor* PluginManager::descriptor(int index) const {
  return index >= 0 && index < count_ ? descriptors_[index] : nullptr;
}

// *index works as a cursor that starts at 0. With kinds A, B, A and a search for A, the calls
// return entries 0 and 2, leaving 1 and then 3 in *index; the third call returns null as 3 is out
// of range.
PluginDescriptor* PluginManager::FindNextOfKind(uint32_t kind, int* index, bool* active) const {
  if (index == nullptr || *index < 0 || *index >= count_) return nullptr;
  for (int i = *index; i < count_; ++i) {
    if (descriptors_[i]->kind != kind) continue;
    *index = i + 1;
    if (active != nullptr) *active = active_[i];
    return descriptors_[i];
  }
  return nullptr;
}

void PluginManager::ActivateKindWith(uint32_t kind, bool activate) {
  int index = 0;
  bool active = false;
  // If the kind has an active, an inactive and another active plug-in in load order, only the
  // first is called.
  while (PluginDescriptor* descriptor = FindNextOfKind(kind, &index, &active)) {
    // Plug-ins of the kind after an inactive one are not visited.
    if (!active) return;
    PluginEntry entry = activate ? descriptor->activate : descriptor->deactivate;
    if (entry != nullptr) entry(descriptor);
  }
}

void PluginManager::ActivateKind(uint32_t kind) { ActivateKindWith(kind, true); }

void PluginManager::DeactivateKind(uint32_t kind) { ActivateKindWith(kind, false); }

void PluginManager::SendFixToTrackers(const GpsFix* fix) {
  for (int i = 0; i < count_; ++i) {
    PluginDescriptor* descriptor = descriptors_[i];
    bool tracker = descriptor->kind == kPluginTracker || descriptor->kind == kPluginInfo;
    // The test is the configured activity, not whether activate was called, so INFO plug-ins get
    // fixes without activation. Each receives the same pointer.
    if (tracker && active_[i] && descriptor->setGpsData != nullptr) descriptor->setGpsData(fix);
  }
}

// ---- List and information screens ---------------------------------------------------------

void PluginManager::ShowListPage() {
  int pages = PageCount();
  CopyCut(curPage_, 8, FormatWide(u"%2d/%2d", page_, pages));
  CopyCut(numPages_, 8, FormatWide(u"%d", pages));
  // With 9 plug-ins, page 2 covers indexes 7 to 13: rows 0 and 1 show plug-ins 7 and 8, and the
  // other five are emptied so that no names of the previous page remain.
  for (int i = (page_ - 1) * kRowsPerPage; i < page_ * kRowsPerPage; ++i) {
    char16_t* row = names_[i % kRowsPerPage];
    CopyCut(row, 16, i < count_ ? TextView(descriptors_[i]->name) : std::u16string_view());
  }
}

bool PluginManager::NextPage() {
  if (page_ >= PageCount()) return false;
  ++page_;
  ShowListPage();
  return true;
}

bool PluginManager::PrevPage() {
  if (page_ <= 1) return false;
  --page_;
  ShowListPage();
  return true;
}

const char16_t* PluginManager::KindName(uintptr_t kind) {
  switch (kind) {
    case kPluginProtocol: return u"PROTOCOL";
    case kPluginMapLoader: return u"MAPLOADER";
    case kPluginTracker: return u"TRACKER";
    case kPluginInfo: return u"INFO";
    case kPluginProvider: return u"PROVIDER";
    case kPluginPort: return u"PORT";
    case kPluginService: return u"SERVICE";
    default: return u"UNKNOWN";
  }
}

bool PluginManager::ShowInfo(uintptr_t userValue) {
  int row = int(userValue & 0xFFFF);
  // Rows count from 1 and indexes from 0: row 3 on page 2 is 7 + 3 - 1 = 9. When the index is out
  // of range, the information texts keep their former content.
  int index = (page_ - 1) * kRowsPerPage + row - 1;
  if (index < 0 || index >= count_) return false;
  const PluginDescriptor* d = descriptors_[index];
  CopyCut(infoName_, 16, TextView(d->name));
  CopyCut(infoVendor_, 16, TextView(d->vendor));
  CopyCut(infoAuthor_, 16, TextView(d->author));
  CopyCut(infoType_, 16, KindName(d->kind));
  uint32_t version = uint32_t(d->version);
  // The remainder is not padded with zeros: 2015 becomes "2.15" and 3005 becomes "3.5".
  CopyCut(infoVersion_, 16, FormatWide(u"%u.%u", version / 1000, version % 1000));
  return true;
}

PluginManager& PluginManagerInstance() {
  // Constructed on the first call; its destructor unloads the remaining plug-ins when static
  // objects are destroyed at exit.
  static PluginManager manager;
  return manager;
}

}  // namespace nivalo
