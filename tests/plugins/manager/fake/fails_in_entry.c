/* A plug-in that fails in one of its entries, FAIL_IN (an Entry below): it dies there (a trap),
   or with FAIL_BY_BLOCKING never returns from it. A PROTOCOL plug-in, or a TRACKER when it fails
   in its fix entry. */
#include <unistd.h>

#include "plugin_api/plugin_api.h"

enum Entry { kInit = 1, kActivate, kSampleSize, kDetect, kFeed, kPosition, kSatellites,
             kDeactivate, kDeinit, kFix };

static PluginDescriptor descriptor;

static void Fail(enum Entry entry) {
  if (entry != FAIL_IN) return;
#ifdef FAIL_BY_BLOCKING
  for (;;) pause();
#else
  __builtin_trap();
#endif
}

static int32_t Init(PluginDescriptor* d) { (void)d; Fail(kInit); return 1; }
static int32_t Activate(PluginDescriptor* d) { (void)d; Fail(kActivate); return 1; }
static int32_t SampleSize(void) { Fail(kSampleSize); return 64; }
static int32_t Detect(const uint8_t* bytes, int32_t size) { (void)bytes; (void)size; Fail(kDetect); return 1; }
static void Feed(const uint8_t* bytes, uint32_t size) { (void)bytes; (void)size; Fail(kFeed); }
static int32_t Position(GpsFix* fix) { (void)fix; Fail(kPosition); return 0; }
static int32_t Satellites(SatelliteInfo* table, int32_t* count) { (void)table; *count = 0; Fail(kSatellites); return 0; }
static int32_t Deactivate(PluginDescriptor* d) { (void)d; Fail(kDeactivate); return 1; }
static int32_t Deinit(PluginDescriptor* d) { (void)d; Fail(kDeinit); return 1; }
static int32_t Fix(const GpsFix* fix) { (void)fix; Fail(kFix); return 0; }

__attribute__((visibility("default"))) PluginDescriptor* pluginPreInitMethod(void) {
  static const PluginDescriptor empty;
  descriptor = empty;
  descriptor.hostVersion = 3000;
  descriptor.secondaryVersion = -1;
  descriptor.version = 1000;
  descriptor.kind = FAIL_IN == kFix ? kPluginTracker : kPluginProtocol;
  descriptor.name = u"FAILS";
  descriptor.vendor = u"Test";
  descriptor.author = u"Test";
  descriptor.init = Init;
  descriptor.deinit = Deinit;
  descriptor.activate = Activate;
  descriptor.deactivate = Deactivate;
  descriptor.sampleSize = SampleSize;
  descriptor.detect = Detect;
  descriptor.feedBytes = Feed;
  /* One word: a receiver's position, or a tracker's fix. */
  if (FAIL_IN == kFix)
    descriptor.setGpsData = Fix;
  else
    descriptor.getPosition = Position;
  descriptor.getSatellites = Satellites;
  return &descriptor;
}
