// A plug-in of this build laid into a test's program folder where the program looks for it:
// "Plugins/<name>/<name>.so".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace nivalo::testing_support {

// False when the built plug-in cannot be read.
inline bool InstallShippedPlugin(const TempFolder& folder, const std::string& name) {
  const std::string file = "Plugins/" + name + "/" + name + ".so";
  std::vector<uint8_t> library;
  if (!platform::ReadWholeFile(platform::DevicePath(NIVALO_PROGRAM_DIR "/" + file), library,
                               platform::bound::kPlugInLibrary))
    return false;
  folder.MakeDir("Plugins/" + name);
  folder.WriteFile(file, std::string(library.begin(), library.end()));
  return true;
}

}  // namespace nivalo::testing_support
