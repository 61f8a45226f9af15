// The host side of the plug-in interface: the one HostInterface with its data and function
// slots, and PluginManager, which loads the libraries under "Plugins\" at start-up, checks their
// descriptors, decides their activity from "plugins_config.xml", initialises the active ones,
// activates them by kind, hands fixes to the trackers, fills the texts of the plug-in list and
// information screens, and unloads everything at exit.
//
// Main thread only, except that the GPS port's thread calls the feed entry of the chosen
// PROTOCOL plug-in; the manager's tables do not change after loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/plugin_config.h"
#include "plugin_api/plugin_api.h"
#include "platform/dynamic_library.h"

namespace nivalo {

// ---- Host interface -----------------------------------------------------------------------

// The host's one interface record (version 3000/2, 5 data slots, 10 function slots, all empty
// until filled). It lives in static storage from before main to the end of the process.
HostInterface& HostInterfaceInstance();
// Fill one slot; a slot the table does not have is left alone.
void SetHostFunction(int slot, HostFunction function);
void SetHostDataSlot(int slot, const void* data);

// Start-up puts the log writer into its slot before the plug-ins are loaded.
void InstallHostTracer();

// What the host functions of slots 3 and 7 need of the application object.
class HostApplication {
 public:
  virtual ~HostApplication() = default;
  // Opens the route menu at the point, centres the map there in free browsing, shows the
  // navigation screen and highlights the point.
  virtual void ShowPosition(float longitude, float latitude) = 0;
  // The map view's last fix record, or null when there is none.
  virtual GpsFix* CurrentFix() = 0;
  // The centre of the map in degrees.
  virtual void MapCentre(float* longitude, float* latitude) = 0;
};

// Called once the application object exists (null when it goes): binds it and fills slots 3
// (HostShowPosition) and 7 (HostGetCurrentFix). Until then both host functions do nothing.
void InstallHostApplication(HostApplication* application);

// The application's fix when it has a position, else `centre` made a fix at the map centre
// with the system time and fix byte 1 (what slot 7 hands out).
GpsFix* FixOrMapCentre(HostApplication& application, GpsFix& centre);

extern "C" {
// Slot 3: nothing while no application is bound.
void HostShowPosition(float longitude, float latitude);
// Slot 4: 0 when an argument is null or the plug-in's section lacks the key (*value untouched).
int32_t HostGetParam(PluginDescriptor* descriptor, const char16_t* key, const char16_t** value);
// Slot 5: stores the value in memory under the plug-in's name and the key; always 1.
int32_t HostSetParam(PluginDescriptor* descriptor, const char16_t* key, const char16_t* value);
// Slot 7: the map view's fix when it has a position, else a fix at the map centre with the
// system time and fix byte 1 (one static record, valid until the next call).
void HostGetCurrentFix(GpsFix** out);
}

// ---- Plug-in manager ----------------------------------------------------------------------

// A text shown by the plug-in screens: a screen variable name and its fixed buffer.
struct PluginScreenText {
  const char16_t* name;
  char16_t* buffer;
  int capacity;  // characters, terminator included
};

class PluginManager {
 public:
  static constexpr int kMaxPlugins = 30;
  static constexpr int kRowsPerPage = 7;
  static constexpr int kScreenTextCount = 14;

  PluginManager();
  ~PluginManager();  // unloads what is still loaded
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Empties the screen texts and puts HostGetParam and HostSetParam (served from this manager's
  // parameters) into slots 4 and 5.
  void Init();
  // Loads every plug-in under programFolder + "Plugins\" (Plugins\<Name>\<Name>.so). A library
  // that does not load, lacks the export, gives no descriptor or fails the version rule gets a
  // message box and is skipped. Returns 1.
  int LoadAll(std::u16string_view programFolder);
  // Calls deinit of every loaded plug-in (also those never initialised) and frees its library.
  void UnloadAll();

  // The version rule: the required version's thousands equal the host's and its remainder is
  // not above the host's; likewise the secondary version unless it is -1.
  static bool CheckVersion(const HostInterface& host, intptr_t required, intptr_t requiredSecondary);

  // From *index on, the first plug-in of exactly this kind: its descriptor, *index set past it
  // and *active its activity. Null when none is left or *index is out of range.
  PluginDescriptor* FindNextOfKind(uint32_t kind, int* index, bool* active) const;
  // Activates (deactivates) the plug-ins of the kind in load order, stopping at the first
  // inactive one.
  void ActivateKind(uint32_t kind);
  void DeactivateKind(uint32_t kind);
  // Every active TRACKER and INFO plug-in gets the fix, in load order.
  void SendFixToTrackers(const GpsFix* fix);

  int count() const { return count_; }
  PluginDescriptor* descriptor(int index) const;
  bool active(int index) const { return index >= 0 && index < count_ && active_[index]; }
  const std::u16string& folder() const { return folder_; }
  PluginConfig& config() { return config_; }

  // The plug-in list and information screens. The fourteen texts, in registration order:
  // @PLUGIN_NAME_1@..7, @PLUGIN_CUR_PAGE@, @PLUGIN_NUM_PAGES@, @PLUGIN_INFO_NAME@, _VEND@,
  // _AUTH@, _VERS@, _TYPE@.
  const PluginScreenText* ScreenTexts() const { return texts_; }
  int CurrentPage() const { return page_; }
  int PageCount() const { return count_ / kRowsPerPage + 1; }
  void ShowListPage();
  // callBackPlgNextPage / callBackPlgPrevPage: false when there is no such page.
  bool NextPage();
  bool PrevPage();
  // callBackPlgInfo: fills the information texts of the pressed row (1 to 7, the low 16 bits of
  // the user value) on the current page. True when that row holds a plug-in; the caller then
  // shows the frame kPluginInfoFrame.
  bool ShowInfo(uintptr_t userValue);
  static constexpr const char16_t* kPluginInfoFrame = u"plugin_info";
  static const char16_t* KindName(uintptr_t kind);

 private:
  void ActivateKindWith(uint32_t kind, bool activate);
  bool LoadOne(const std::u16string& path);

  std::u16string programFolder_;
  std::u16string folder_;
  std::unique_ptr<platform::DynamicLibrary> libraries_[kMaxPlugins];
  PluginDescriptor* descriptors_[kMaxPlugins] = {};
  bool active_[kMaxPlugins] = {};
  int count_ = 0;
  PluginConfig config_;

  int page_ = 1;
  char16_t names_[kRowsPerPage][16] = {};
  char16_t curPage_[8] = {};
  char16_t numPages_[8] = {};
  char16_t infoName_[16] = {};
  char16_t infoVendor_[16] = {};
  char16_t infoAuthor_[16] = {};
  char16_t infoVersion_[16] = {};
  char16_t infoType_[16] = {};
  PluginScreenText texts_[kScreenTextCount];
};

// The program's one manager, built before main runs and unloading its plug-ins at exit.
PluginManager& PluginManagerInstance();

}  // namespace nivalo
