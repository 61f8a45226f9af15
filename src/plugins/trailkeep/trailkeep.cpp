// trailkeep: the track writer plug-in (kind TRACKER). While active it appends every valid fix
// to an OziExplorer track file, one new file per activation, in the folder named by its
// "tracks_path" parameter. Files are only ever created and appended to, never rewritten. All
// entries run on the host's main thread; the track writer syncs the file on a thread of its own.
#include <dlfcn.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "plugin_api/plugin_api.h"
#include "plugins/trailkeep/track_format.h"
#include "plugins/trailkeep/track_writer.h"

namespace {

constexpr char16_t kName[] = u"TRAILKEEP";
constexpr char16_t kVendor[] = u"Nivalo Ltd.";
constexpr char16_t kAuthor[] = u"Nivalo Ltd.";
constexpr char16_t kTracksPathKey[] = u"tracks_path";
constexpr char16_t kDefaultTracksPath[] = u"\\";
constexpr size_t kTracksPathMax = 254;
// Names tried for one second before the track is given up until the next fix.
constexpr int kMaxSerial = 100;

struct Tracker {
  std::u16string tracksPath = kDefaultTracksPath;
  std::string programFolder;  // native, ending in '/'
  int newSegment = 1;
  std::u16string fileName;
  bool active = false;
  trailkeep::TrackWriter file;
  HostGetParamFn getParam = nullptr;
  HostSetParamFn setParam = nullptr;
};

Tracker g_tracker;
PluginDescriptor g_descriptor;

// The program folder: the host's data slot when it publishes one, else two levels above this
// library (Plugins/trailkeep/trailkeep.so).
std::string ProgramFolder(const HostInterface* host) {
  if (host != nullptr && host->dataSlots != nullptr && host->dataSlotCount > kHostDataProgramFolder) {
    auto folder = static_cast<const char16_t*>(host->dataSlots->slot[kHostDataProgramFolder]);
    if (folder != nullptr && folder[0] != 0) {
      std::string native = trailkeep::NativeTrackPath(u"", folder, "");
      if (native.back() != '/') native += '/';
      return native;
    }
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ProgramFolder), &info) != 0 && info.dli_fname != nullptr) {
    std::string path = info.dli_fname;
    for (int up = 0; up < 3; ++up) {
      size_t slash = path.find_last_of('/');
      if (slash == std::string::npos) return "./";
      path.resize(slash);
    }
    return path + "/";
  }
  return "./";
}

bool InProgramFolder(std::u16string_view tracksPath) {
  return trailkeep::IsDefaultTracksPath(tracksPath) || tracksPath.empty() ||
         (tracksPath[0] != u'\\' && tracksPath[0] != u'/');
}

// Creates a new track file named after the local time and writes its header. Never empties an
// existing file: a name already taken (a second activation within the same second) gets a
// serial number.
bool TrackOpenFile() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  for (int serial = 1; serial <= kMaxSerial; ++serial) {
    std::u16string name = trailkeep::TrackFileName(g_tracker.tracksPath, local, serial);
    std::string native =
        trailkeep::NativeTrackPath(g_tracker.tracksPath, name, g_tracker.programFolder);
    // A tracks folder inside the program folder ("Tracks" for the default path, or a relative
    // one the settings name) is made at the first track, its last level only; a folder
    // elsewhere must be there.
    const size_t slash = native.find_last_of('/');
    if (serial == 1 && InProgramFolder(g_tracker.tracksPath) && slash != std::string::npos)
      mkdir(native.substr(0, slash).c_str(), 0777);
    const trailkeep::TrackWriter::Created created =
        g_tracker.file.Create(native, trailkeep::TrackHeader(trailkeep::Utf16ToUtf8(name)));
    if (created == trailkeep::TrackWriter::Created::kNameTaken) continue;
    if (created == trailkeep::TrackWriter::Created::kFailed) return false;
    g_tracker.fileName = name;
    return true;
  }
  return false;
}

extern "C" {

int32_t PluginInit(PluginDescriptor* descriptor) try {
  const HostInterface* host = descriptor != nullptr ? descriptor->host : nullptr;
  if (host != nullptr && host->functions != nullptr) {
    if (host->functionCount > kHostGetParamSlot) {
      g_tracker.getParam =
          reinterpret_cast<HostGetParamFn>(host->functions->slot[kHostGetParamSlot]);
    }
    if (host->functionCount > kHostSetParamSlot) {
      g_tracker.setParam =
          reinterpret_cast<HostSetParamFn>(host->functions->slot[kHostSetParamSlot]);
    }
  }
  g_tracker.programFolder = ProgramFolder(host);
  const char16_t* value = nullptr;
  if (g_tracker.getParam != nullptr &&
      g_tracker.getParam(descriptor, kTracksPathKey, &value) != 0 && value != nullptr) {
    std::u16string_view path(value);
    g_tracker.tracksPath.assign(path.substr(0, kTracksPathMax));
  } else if (g_tracker.setParam != nullptr) {
    g_tracker.setParam(descriptor, kTracksPathKey, g_tracker.tracksPath.c_str());
  }
  return 1;
} catch (...) {
  return 1;
}

// The library may be unloaded next: the syncing thread ends here, after the track's last sync.
int32_t PluginDeInit(PluginDescriptor*) {
  g_tracker.file.Stop();
  return 1;
}

int32_t TrackerActivate(PluginDescriptor*) {
  g_tracker.active = true;
  return 1;
}

int32_t TrackerDeactivate(PluginDescriptor*) {
  if (g_tracker.active) {
    g_tracker.file.Close();
    g_tracker.active = false;
  }
  return 1;
}

// A point taken is in the file when this returns, whatever becomes of the program next; the
// storage gets it within a few seconds, without this call waiting for it.
int32_t PluginSetGPSData(const GpsFix* fix) try {
  if (fix == nullptr || !g_tracker.active || fix->fix == 0) return 0;
  if (!g_tracker.file.IsOpen()) TrackOpenFile();
  if (!g_tracker.file.IsOpen()) return 0;
  g_tracker.file.Append(trailkeep::TrackPointLine(*fix, g_tracker.newSegment));
  g_tracker.newSegment = 0;
  return 1;
} catch (...) {
  return 0;
}

}  // extern "C"

void TrailkeepFillDescriptor() {
  g_descriptor = PluginDescriptor{};
  g_descriptor.hostVersion = 3000;
  g_descriptor.secondaryVersion = -1;
  g_descriptor.kind = kPluginTracker;
  g_descriptor.version = 1000;
  g_descriptor.name = kName;
  g_descriptor.vendor = kVendor;
  g_descriptor.author = kAuthor;
  g_descriptor.init = PluginInit;
  g_descriptor.deinit = PluginDeInit;
  g_descriptor.activate = TrackerActivate;
  g_descriptor.deactivate = TrackerDeactivate;
  g_descriptor.setGpsData = PluginSetGPSData;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PluginDescriptor* pluginPreInitMethod(void) {
  TrailkeepFillDescriptor();
  return &g_descriptor;
}
