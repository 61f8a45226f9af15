#include "app/plugin_trial.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/plugin_manager.h"
#include "platform/files.h"
#include "platform/library_trial.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// Three seconds of a receiver driving east at 35 km/h: position, fix, satellites.
constexpr std::string_view kSentences[] = {
    "GPRMC,120000.00,A,5542.3000,N,03736.0000,E,35.0,90.0,010124,,,A",
    "GPGGA,120000.00,5542.3000,N,03736.0000,E,1,08,1.0,150.0,M,14.0,M,,",
    "GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,1.8,1.0,1.5",
    "GPGSV,2,1,08,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45",
    "GPGSV,2,2,08,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45",
    "GPRMC,120001.00,A,5542.3000,N,03736.0100,E,35.0,90.0,010124,,,A",
    "GPGGA,120001.00,5542.3000,N,03736.0100,E,1,08,1.0,150.0,M,14.0,M,,",
    "GPRMC,120002.00,A,5542.3000,N,03736.0200,E,35.0,90.0,010124,,,A",
    "GPGGA,120002.00,5542.3000,N,03736.0200,E,1,08,1.0,150.0,M,14.0,M,,",
};
constexpr int kTrialFixes = 5;

std::string ReceiverBytes() {
  std::string out;
  for (std::string_view body : kSentences) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char check[8];
    std::snprintf(check, sizeof check, "*%02X\r\n", sum);
    out += '$';
    out += body;
    out += check;
  }
  return out;
}

GpsFix TrialFix(int second) {
  GpsFix fix{};
  fix.longitude = 37.6f + 0.0002f * float(second);
  fix.latitude = 55.705f;
  fix.altitude = 150.0f;
  fix.speed = 35.0f;
  fix.course = 90.0f;
  fix.pdop = 1.8f;
  fix.hdop = 1.0f;
  fix.vdop = 1.5f;
  fix.year = 2024;
  fix.fix = 3;
  fix.day = 1;
  fix.month = 1;
  fix.hour = 12;
  fix.second = uint8_t(second);
  return fix;
}

// The trial's host: the defaults of every parameter, a log that goes nowhere.
void TrialShowPosition(float, float) {}
int32_t TrialGetParam(PluginDescriptor*, const char16_t*, const char16_t**) { return 0; }
int32_t TrialSetParam(PluginDescriptor*, const char16_t*, const char16_t*) { return 1; }
void TrialGetCurrentFix(GpsFix** out) {
  static GpsFix fix = TrialFix(0);
  if (out != nullptr) *out = &fix;
}
void TrialTracer(uint32_t, const char16_t*, ...) {}
int32_t TrialUpdatePeer(const char16_t*, const char16_t*, uintptr_t, const GpsFix*) { return 1; }

// The most of a recording that is read: the trial's few fixes take far less in any format.
constexpr size_t kRecordingReadBound = 1 << 20;

// Whether `text` holds a decimal number within a metre or so of each fix's latitude and
// longitude, whatever the format around them (as OziExplorer, GPX or CSV tracks write them).
bool HoldsTheFixes(const std::string& text) {
  std::vector<double> numbers;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (!(c == '-' || (c >= '0' && c <= '9'))) {
      ++at;
      continue;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error == std::errc() && end > text.data() + at) {
      numbers.push_back(value);
      at = size_t(end - text.data());
    } else {
      ++at;
    }
  }
  auto holds = [&](double wanted) {
    return std::any_of(numbers.begin(), numbers.end(),
                       [&](double n) { return std::fabs(n - wanted) < 0.00005; });
  };
  for (int second = 0; second < kTrialFixes; ++second) {
    const GpsFix fix = TrialFix(second);
    if (!holds(double(fix.latitude)) || !holds(double(fix.longitude))) return false;
  }
  return true;
}

// What is wrong with the tracker's recording in `folder`: empty when one of its files is a
// track of the trial's fixes, else the remark for the log.
std::string RecordingFault(const std::string& folder) {
  std::string first;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || it->file_size(ignored) == 0) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text(kRecordingReadBound, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    const std::string name = it->path().filename().string();
    std::string why;
    // ".plt": a name of nothing but its extension.
    if (name.front() == '.') why = "a file of no name";
    if (text.find('\0') != std::string::npos) why += why.empty() ? "NUL bytes" : ", NUL bytes";
    if (why.empty() && HoldsTheFixes(text)) return {};
    if (why.empty()) why = "not the fixes' positions";
    if (first.empty())
      first = std::filesystem::path(it->path()).lexically_relative(folder).string() + ": " + why;
  }
  if (first.empty()) return "it recorded nothing of the fixes it was given";
  return "its recording is not a track of the fixes it was given (" + first +
         "): trips will not be recorded";
}

// The scratch folder in device form, in `length` characters: a plug-in may treat a short text
// otherwise than a long one, so it is given one as long as the program's folder. Shorter than
// the scratch folder's path, it is named from the working folder, which is made the scratch one.
std::u16string FolderOfLength(const std::string& scratchFolder, size_t length) {
  std::u16string absolute = platform::DevicePath(scratchFolder);
  if (length >= absolute.size()) {
    absolute.insert(absolute.size() - 1, length - absolute.size(), u'\\');
    return absolute;
  }
  if (::chdir(scratchFolder.c_str()) != 0) return absolute;
  return u"." + std::u16string(std::max<size_t>(length, 2) - 1, u'\\');
}

void Call(PluginEntry entry, PluginDescriptor* descriptor) {
  if (entry != nullptr) entry(descriptor);
}

// A constructor below the trial's own (200), so the trial child finds the exercise.
__attribute__((constructor(150))) void RegisterPluginExercise() {
  platform::RegisterLibraryExercise(&ExercisePluginOnTrial);
}

}  // namespace

std::string ExercisePluginOnTrial(void* handle, const std::string& scratchFolder,
                                  const std::string& programFolder) {
  auto preInit = reinterpret_cast<PluginPreInitMethod>(::dlsym(handle, NIVALO_PLUGIN_EXPORT_NAME));
  if (preInit == nullptr) return {};
  PluginDescriptor* d = preInit();
  // The program goes no further with a descriptor it refuses.
  if (d == nullptr || d->hostVersion == -1 || d->kind == uintptr_t(-1) ||
      !PluginManager::CheckVersion(HostInterfaceInstance(), d->hostVersion, d->secondaryVersion))
    return {};

  static std::u16string folder;
  static HostDataSlots data = {};
  static HostFunctionTable functions = {};
  static HostInterface host = {kHostVersion,       kHostSecondaryVersion, &data,
                               kHostDataSlotCount, &functions,            kHostFunctionSlotCount};
  folder = FolderOfLength(scratchFolder, platform::Utf8ToUtf16(programFolder).size());
  data.slot[kHostDataProgramFolder] = folder.c_str();
  functions.slot[kHostShowPositionSlot] = reinterpret_cast<HostFunction>(&TrialShowPosition);
  functions.slot[kHostGetParamSlot] = reinterpret_cast<HostFunction>(&TrialGetParam);
  functions.slot[kHostSetParamSlot] = reinterpret_cast<HostFunction>(&TrialSetParam);
  functions.slot[kHostGetCurrentFixSlot] = reinterpret_cast<HostFunction>(&TrialGetCurrentFix);
  functions.slot[kHostTracerSlot] = reinterpret_cast<HostFunction>(&TrialTracer);
  functions.slot[kHostUpdatePeerSlot] = reinterpret_cast<HostFunction>(&TrialUpdatePeer);
  d->host = &host;
  Call(d->init, d);

  std::string note;
  const uintptr_t kind = d->kind;
  if (kind == kPluginProtocol || kind == kPluginProvider) {
    Call(d->activate, d);
    if (kind == kPluginProtocol) {
      const std::string bytes = ReceiverBytes();
      const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
      const int32_t wanted = d->sampleSize != nullptr ? d->sampleSize() : 0;
      const int32_t sample = std::clamp<int32_t>(wanted, 0, int32_t(bytes.size()));
      if (sample > 0 && d->detect != nullptr) d->detect(raw, sample);
      if (d->feedBytes != nullptr) d->feedBytes(raw, uint32_t(bytes.size()));
    }
    GpsFix fix{};
    if (d->getPosition != nullptr) d->getPosition(&fix);
    SatelliteInfo table[kSatelliteTableSize] = {};
    int32_t count = 0;
    if (d->getSatellites != nullptr) d->getSatellites(table, &count);
    Call(d->deactivate, d);
  } else if (kind == kPluginTracker || kind == kPluginInfo) {
    // An INFO plug-in gets fixes without ever being activated.
    if (kind == kPluginTracker) Call(d->activate, d);
    for (int second = 0; second < kTrialFixes; ++second) {
      const GpsFix fix = TrialFix(second);
      if (d->setGpsData != nullptr) d->setGpsData(&fix);
    }
    if (kind == kPluginTracker) {
      Call(d->deactivate, d);
      note = RecordingFault(scratchFolder);
    }
  } else if (kind == kPluginService) {
    Call(d->activate, d);
  }
  Call(d->deinit, d);
  return note;
}

}  // namespace nivalo
