/*
 * Answers questions about the machine from the /sys and /proc files, system calls and one
 * environment variable. Facts that cannot be read fall back to defaults.
 */
#include "platform/device.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string& FilesRoot() {
  static std::string root;
  return root;
}

// A file that is missing or cannot be opened gives an empty string, which the callers take as "not
// there" and try the next source.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(FilesRoot() + path);
  std::string line;
  if (in) std::getline(in, line);
  // Device-tree strings end with a zero byte, which would otherwise become part of the name.
  line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

std::u16string OemInfo() {
  std::string s = ReadFirstLine("/sys/class/dmi/id/product_name");
  if (s.empty()) s = ReadFirstLine("/proc/device-tree/model");
  if (s.empty()) s = "Linux";
  return Utf8ToUtf16(s);
}

std::u16string DeviceName() { return OemInfo(); }

std::u16string PlatformType() {
  const char* p = std::getenv("NIVALO_PLATFORM");
  if (p && std::string(p) == "SmartPhone") return u"SmartPhone";
  return u"PocketPC";
}

// When the call fails, all four sizes stay 0. The kernel counts in units of mem_unit bytes, and a
// unit of 0 is taken as 1.
MemoryStatus GetMemoryStatus() {
  MemoryStatus m;
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) {
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.totalPhysical = uint64_t(si.totalram) * unit;
    m.availablePhysical = uint64_t(si.freeram + si.bufferram) * unit;
    m.totalVirtual = m.totalPhysical + uint64_t(si.totalswap) * unit;
    m.availableVirtual = m.availablePhysical + uint64_t(si.freeswap) * unit;
  }
  return m;
}

// On failure both outputs keep their old values. Free space is what an unprivileged user may still
// fill, without the blocks reserved for root.
bool GetDiskFreeSpace(std::u16string_view path, uint64_t& freeBytes, uint64_t& totalBytes) {
  struct statvfs st {};
  std::string p = path.empty() ? "." : NativePath(path);
  if (::statvfs(p.c_str(), &st) != 0) return false;
  freeBytes = uint64_t(st.f_bavail) * st.f_frsize;
  totalBytes = uint64_t(st.f_blocks) * st.f_frsize;
  return true;
}

PowerStatus GetPowerStatus() {
  PowerStatus s;
  // The first battery with a readable capacity decides; with none, the defaults stay: mains power
  // and 255.
  for (const char* bat : {"/sys/class/power_supply/BAT0", "/sys/class/power_supply/BAT1"}) {
    std::string cap = ReadFirstLine(std::string(bat) + "/capacity");
    if (!cap.empty()) {
      int v = std::atoi(cap.c_str());
      s.batteryPercent = uint8_t(std::clamp(v, 0, 100));
      std::string status = ReadFirstLine(std::string(bat) + "/status");
      // A missing or unreadable status also counts as mains power, as does "Full".
      s.acLine = status != "Discharging";
      break;
    }
  }
  return s;
}

void KeepAwake() {
  // The SDL back end disables the screen saver when it opens; nothing else to do per call.
}

bool GetBluetoothRadioMode(uint32_t& mode) {
  mode = 1;
  return true;
}
bool SetBluetoothRadioMode(uint32_t) { return true; }

void SetDeviceFilesRootForTesting(const std::string& root) { FilesRoot() = root; }

}  // namespace platform
