/* A tracker plug-in written in C11: the interface header compiles as strict C, and the host
   loads the library like any other. Its exports beside the plug-in entry let the test read what
   it received and how C lays out the records. */
#include "plugin_api/plugin_api.h"

static PluginDescriptor g_descriptor;
static const char16_t g_name[] = u"C_TRACKER";
static int32_t g_fixes;
static float g_lastLatitude;
static intptr_t g_hostVersion;
static int g_hasGetParam;

static int32_t Init(PluginDescriptor* descriptor) {
  const HostInterface* host = descriptor->host;
  if (host != NULL) {
    g_hostVersion = host->hostVersion;
    g_hasGetParam = host->functions != NULL && host->functionCount > kHostGetParamSlot &&
                    host->functions->slot[kHostGetParamSlot] != NULL;
  }
  return 1;
}

static int32_t Deinit(PluginDescriptor* descriptor) {
  (void)descriptor;
  return 1;
}

static int32_t Activate(PluginDescriptor* descriptor) {
  (void)descriptor;
  return 1;
}

static int32_t SetGpsData(const GpsFix* fix) {
  ++g_fixes;
  g_lastLatitude = fix->latitude;
  return 1;
}

__attribute__((visibility("default"))) PluginDescriptor* pluginPreInitMethod(void) {
  PluginDescriptor empty = {0};
  g_descriptor = empty;
  g_descriptor.hostVersion = kHostVersion;
  g_descriptor.secondaryVersion = -1;
  g_descriptor.kind = kPluginTracker;
  g_descriptor.version = 1000;
  g_descriptor.name = g_name;
  g_descriptor.init = Init;
  g_descriptor.deinit = Deinit;
  g_descriptor.activate = Activate;
  g_descriptor.deactivate = Deinit;
  g_descriptor.setGpsData = SetGpsData;
  return &g_descriptor;
}

/* What the plug-in saw: fixes received, the last latitude, the host version, slot 4 filled. */
__attribute__((visibility("default"))) void CTrackerSeen(int32_t* fixes, float* latitude,
                                                         intptr_t* hostVersion, int* getParam) {
  *fixes = g_fixes;
  *latitude = g_lastLatitude;
  *hostVersion = g_hostVersion;
  *getParam = g_hasGetParam;
}

/* Sizes and offsets as the C compiler lays the records out. */
__attribute__((visibility("default"))) void CTrackerLayout(size_t out[8]) {
  out[0] = sizeof(PluginDescriptor);
  out[1] = offsetof(PluginDescriptor, setGpsData);
  out[2] = offsetof(PluginDescriptor, detect);
  out[3] = sizeof(HostInterface);
  out[4] = sizeof(GpsFix);
  out[5] = offsetof(GpsFix, fraction);
  out[6] = sizeof(SatelliteInfo);
  out[7] = sizeof(HostFunctionTable);
}
