// Arbitrary bytes as an XML file for every reader of the XML layer; then the settings read from
// them are written and read back, and must come back unchanged.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app_settings.h"
#include "app/screen_settings.h"
#include "app/speed_view_table.h"
#include "app/translator.h"
#include "app/type_descriptions.h"
#include "fuzz_scratch_folder.h"
#include "platform/files.h"

using namespace nivalo;

namespace {

using fuzz_files::Scratch;

template <typename Reader>
void ParseWith(Reader& reader, const uint8_t* data, size_t size) {
  if (size == 0) return;  // fmemopen refuses an empty buffer
  // Each call opens its own stream, so every reader starts at the first byte. The cast only
  // satisfies the signature of fmemopen, as mode "rb" never writes to the input.
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f) XmlParseStream(&reader, f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder serves all inputs of the process, and each run writes the same config.xml in it.
  static Scratch scratch;

  ScreenSettingsReader screen;
  ParseWith(screen, data, size);
  Translator translator;
  ParseWith(translator, data, size);
  TypeDescTable types;
  ParseWith(types, data, size);
  SpeedViewTable speeds;
  ParseWith(speeds, data, size);
  // Looks up a negative, a zero, an ordinary and a large value in whatever table was parsed; the
  // results are ignored, since only a crash counts here.
  for (int v : {-10, 0, 55, 1000}) speeds.Lookup(v);

  AppSettings settings;
  ParseWith(settings, data, size);
  // Without a scratch folder the round trip is skipped, though all the readers have already run.
  if (scratch.folder.empty()) return 0;
  const std::u16string path = platform::DevicePath(scratch.folder + "/config.xml");
  if (!settings.Save(path)) abort();
  // A fresh object, so nothing from the first parse can hide a value lost in the file.
  AppSettings reread;
  if (!reread.Load(path)) abort();
  const std::u16string AppSettings::*texts[] = {
      &AppSettings::mapdirectory,    &AppSettings::translatexml,   &AppSettings::wptfile,
      &AppSettings::dayskin,         &AppSettings::nightskin,      &AppSettings::selectedcountry,
      &AppSettings::selectedregion,  &AppSettings::selectedcity,
  };
  // Any text the parser accepted has to survive saving, including characters that need escaping in
  // XML.
  for (auto field : texts)
    if (settings.*field != reread.*field) abort();
  if (settings.port != reread.port || settings.maxfps != reread.maxfps ||
      settings.unpaved != reread.unpaved || settings.minangle != reread.minangle)
    abort();
  return 0;
}
