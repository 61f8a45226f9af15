// A temporary program folder with plug-in libraries copied into Plugins\<Name>\<Name>.so.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/message_recorder.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace plugins_test {

inline std::string FakePlugin(const std::string& variant) {
  return std::string(FAKE_PLUGIN_DIR) + "/" + variant + ".so";
}

inline std::string RealPlugin(const std::string& name) {
  return std::string(NIVALO_PROGRAM_DIR) + "/Plugins/" + name + "/" + name + ".so";
}

// The bytes of a file (a library, say), failing the test when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::ReadWholeFile(platform::DevicePath(path), bytes, platform::bound::kPlugInLibrary)) << path;
  return bytes;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PluginHostTest : public ::testing::Test {
 protected:
  // Copies `library` to Plugins/<folder>/<file or folder>.so.
  void AddPlugin(const std::string& folder, const std::string& library, std::string file = "") {
    if (file.empty()) file = folder + ".so";
    program.MakeDir("Plugins/" + folder);
    std::filesystem::copy_file(library, program.Path("Plugins/" + folder + "/" + file),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The calls a fake plug-in recorded, one a line.
  std::string Events(const std::string& folder) const {
    return ReadText(program.Path("Plugins/" + folder + "/events.txt"));
  }
  std::u16string DevicePath(const std::string& relative) const {
    std::u16string path = program.device();
    for (char c : relative) path += c == '/' ? u'\\' : char16_t(c);
    return path;
  }

  testing_support::TempFolder program;
  testing_support::MessageRecorder messages;
};

}  // namespace plugins_test

}  // namespace nivalo
