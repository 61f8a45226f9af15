// Herald: the NMEA 0183 position provider plug-in (kind PROTOCOL). The library's one export,
// pluginPreInitMethod, hands the host the descriptor; the entries work on one static parser
// state, bound by init.
#include <atomic>

#include "plugin_api/plugin_api.h"
#include "plugins/herald/nmea.h"

namespace {

constexpr char16_t kName[] = u"HERALD";
constexpr char16_t kVendor[] = u"Nivalo Ltd.";
constexpr char16_t kAuthor[] = u"Nivalo Ltd.";

herald::NmeaState g_state;  // reset when the library is loaded
// Bound by init on the main thread, read by feed on the port thread.
std::atomic<herald::NmeaState*> g_bound{nullptr};
PluginDescriptor g_descriptor;

extern "C" {

int32_t NmeaInit(PluginDescriptor*) {
  g_bound.store(&g_state);
  return 1;
}

int32_t NmeaDeinit(PluginDescriptor*) { return 1; }
int32_t NmeaActivate(PluginDescriptor*) { return 1; }
int32_t NmeaDeactivate(PluginDescriptor*) { return 1; }

// The entries below do nothing before init has bound the state.
int32_t NmeaGetPosition(GpsFix* out) {
  herald::NmeaState* state = g_bound.load();
  return state != nullptr && herald::NmeaTakeFix(*state, out) ? 1 : 0;
}

int32_t NmeaGetSatellites(SatelliteInfo* table, int32_t* count) {
  herald::NmeaState* state = g_bound.load();
  return state != nullptr && herald::NmeaTakeSatellites(*state, table, count) ? 1 : 0;
}

void NmeaFeedBytes(const uint8_t* bytes, uint32_t length) {
  herald::NmeaState* state = g_bound.load();
  if (state != nullptr) herald::NmeaFeedBytes(*state, bytes, length);
}

int32_t NmeaSampleSize(void) { return herald::kSampleSize; }

int32_t NmeaDetect(const uint8_t* bytes, int32_t length) { return herald::NmeaDetect(bytes, length); }

}  // extern "C"

void HeraldFillDescriptor() {
  g_descriptor = PluginDescriptor{};
  g_descriptor.hostVersion = 3000;
  g_descriptor.secondaryVersion = -1;
  g_descriptor.kind = kPluginProtocol;
  g_descriptor.version = 1000;
  g_descriptor.name = kName;
  g_descriptor.vendor = kVendor;
  g_descriptor.author = kAuthor;
  g_descriptor.init = NmeaInit;
  g_descriptor.deinit = NmeaDeinit;
  g_descriptor.activate = NmeaActivate;
  g_descriptor.deactivate = NmeaDeactivate;
  g_descriptor.getPosition = NmeaGetPosition;
  g_descriptor.getSatellites = NmeaGetSatellites;
  g_descriptor.feedBytes = NmeaFeedBytes;
  g_descriptor.sampleSize = NmeaSampleSize;
  g_descriptor.detect = NmeaDetect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PluginDescriptor* pluginPreInitMethod(void) {
  HeraldFillDescriptor();
  return &g_descriptor;
}
