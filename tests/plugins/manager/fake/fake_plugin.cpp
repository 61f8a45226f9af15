// A test plug-in, built in several variants (FAKE_VARIANT). It appends every call it receives
// to "events.txt" beside its library, so a test can read them even after the library is gone.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "plugin_api/plugin_api.h"

// The preprocessor picks one variant by these numbers. The first two differ only in the name they
// report; the others change the descriptor, return none, or leave out the entry point.
#define FAKE_TRACKER_A 1
#define FAKE_TRACKER_B 2
#define FAKE_FUTURE_HOST 3
#define FAKE_NULL_DESCRIPTOR 4
#define FAKE_NO_EXPORT 5
#define FAKE_KIND_MINUS_ONE 6
#define FAKE_LONG_NAME 7
#define FAKE_SECONDARY_3 8

namespace {

// Static, so the pointer handed to the host stays valid while the library is loaded. The
// FAKE_NO_EXPORT variant compiles its user away, hence maybe_unused.
[[maybe_unused]] PluginDescriptor g_descriptor;

// dladdr on the function's own address tells which copy of the library is running, so copies in
// different folders keep separate records.
void Event(const std::string& text) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Event), &info) == 0 || info.dli_fname == nullptr) return;
  std::string path = info.dli_fname;
  // "Plugins/B/B.so" gives "Plugins/B/events.txt". Without a slash, npos + 1 wraps to 0 and the
  // bare file name remains.
  path = path.substr(0, path.find_last_of('/') + 1) + "events.txt";
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
  }
}

// The count is tested before the slot is read: a count of 10 admits slots 0 to 9. A null entry
// counts as absent.
bool HasSlot(const HostInterface* host, int slot) {
  return host != nullptr && host->functions != nullptr && host->functionCount > slot &&
         host->functions->slot[slot] != nullptr;
}

extern "C" {

int32_t FakeInit(PluginDescriptor* d) {
  const HostInterface* h = d->host;
  Event("init host=" + std::to_string(h != nullptr) + " slot3=" + std::to_string(HasSlot(h, 3)) +
        " slot4=" + std::to_string(HasSlot(h, 4)) + " slot5=" + std::to_string(HasSlot(h, 5)) +
        " slot6=" + std::to_string(HasSlot(h, 6)) + " slot7=" + std::to_string(HasSlot(h, 7)));
  // A plug-in writes the program's log through the host's tracer slot, with wide formats.
  if (HasSlot(h, kHostTracerSlot)) {
    // The table holds one generic function type, so the slot must be cast to its real signature
    // before the call.
    auto log = reinterpret_cast<HostTracerFn>(h->functions->slot[kHostTracerSlot]);
    log(1, u"%s: init with %d host functions\n", d->name, int(h->functionCount));
  }
  return 1;
}
int32_t FakeDeinit(PluginDescriptor*) {
  Event("deinit");
  return 1;
}
int32_t FakeActivate(PluginDescriptor*) {
  Event("activate");
  return 1;
}
int32_t FakeDeactivate(PluginDescriptor*) {
  Event("deactivate");
  return 1;
}
int32_t FakeSetGpsData(const GpsFix* fix) {
  // The cast drops the fraction: 55.5 is recorded as "fix 55".
  Event("fix " + std::to_string(int(fix->latitude)));
  return 1;
}

}  // extern "C"

}  // namespace

#if FAKE_VARIANT != FAKE_NO_EXPORT
// C linkage keeps the name unmangled, so a lookup by name finds it.
extern "C" __attribute__((visibility("default"))) PluginDescriptor* pluginPreInitMethod(void) {
  Event("preinit");
#if FAKE_VARIANT == FAKE_NULL_DESCRIPTOR
  return nullptr;
#endif
  // Clears what an earlier call left; entries not set below stay null or zero.
  g_descriptor = PluginDescriptor{};
  g_descriptor.hostVersion = 3000;
  g_descriptor.secondaryVersion = -1;
  g_descriptor.kind = kPluginTracker;
  g_descriptor.version = 1000;
  g_descriptor.name = FAKE_VARIANT == FAKE_TRACKER_B ? u"TRACKER_B" : u"TRACKER_A";
  g_descriptor.vendor = u"Test vendor";
  g_descriptor.author = u"Test author";
#if FAKE_VARIANT == FAKE_FUTURE_HOST
  g_descriptor.hostVersion = 3001;
#elif FAKE_VARIANT == FAKE_KIND_MINUS_ONE
  g_descriptor.kind = uintptr_t(-1);
#elif FAKE_VARIANT == FAKE_SECONDARY_3
  g_descriptor.secondaryVersion = 3;
#elif FAKE_VARIANT == FAKE_LONG_NAME
  g_descriptor.name = u"ABCDEFGHIJKLMNOPQRST";
  g_descriptor.version = 2015;
  g_descriptor.kind = kPluginService;
#endif
  g_descriptor.init = FakeInit;
  g_descriptor.deinit = FakeDeinit;
  g_descriptor.activate = FakeActivate;
  g_descriptor.deactivate = FakeDeactivate;
  g_descriptor.setGpsData = FakeSetGpsData;
  return &g_descriptor;
}
#else
// The library still loads, but looking up the plug-in entry point fails.
extern "C" __attribute__((visibility("default"))) int somethingElse(void) { return 0; }
#endif
