/* A TRACKER that records each fix in "Tracks/" under the program folder the host names, as
   RECORDING says: 1 into ".plt" as NUL bytes, 2 into "track.plt" as text without the fix's
   position, 3 into "track.plt" as its latitude and longitude, 4 nowhere. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "plugin_api/plugin_api.h"

static PluginDescriptor descriptor;
static char folder[4096];

static int32_t Init(PluginDescriptor* d) {
  const HostInterface* host = d->host;
  const char16_t* name = NULL;
  if (host != NULL && host->dataSlots != NULL && host->dataSlotCount > kHostDataProgramFolder)
    name = (const char16_t*)host->dataSlots->slot[kHostDataProgramFolder];
  size_t n = 0;
  for (; name != NULL && name[n] != 0 && n + 1 < sizeof folder; ++n)
    folder[n] = name[n] == u'\\' ? '/' : (char)name[n];  /* ASCII paths only */
  folder[n] = 0;
  return 1;
}

static int32_t Ok(PluginDescriptor* d) { (void)d; return 1; }

static int32_t Fix(const GpsFix* fix) {
  if (RECORDING == 4) return 1;
  char path[4200];
  snprintf(path, sizeof path, "%s/Tracks", folder);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/Tracks/%s", folder, RECORDING == 1 ? ".plt" : "track.plt");
  FILE* out = fopen(path, "ab");
  if (out == NULL) return 0;
  if (RECORDING == 1) {
    static const char zeros[24];
    fwrite(zeros, 1, sizeof zeros, out);
  } else if (RECORDING == 2) {
    fprintf(out, "a point at %d:%02d\n", fix->hour, fix->second);
  } else {
    fprintf(out, "%f,%f\n", (double)fix->latitude, (double)fix->longitude);
  }
  fclose(out);
  return 1;
}

__attribute__((visibility("default"))) PluginDescriptor* pluginPreInitMethod(void) {
  static const PluginDescriptor empty;
  descriptor = empty;
  descriptor.hostVersion = 3000;
  descriptor.secondaryVersion = -1;
  descriptor.version = 1000;
  descriptor.kind = kPluginTracker;
  descriptor.name = u"RECORDER";
  descriptor.vendor = u"Test";
  descriptor.author = u"Test";
  descriptor.init = Init;
  descriptor.deinit = Ok;
  descriptor.activate = Ok;
  descriptor.deactivate = Ok;
  descriptor.setGpsData = Fix;
  return &descriptor;
}
