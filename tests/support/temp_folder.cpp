/*
 * Creates a uniquely named folder and deletes it with the object. Relative names are simply
 * appended to native_, so it has to end in a slash.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace nivalo {

namespace testing_support {

TempFolder::TempFolder() {
  // Kept non-const because mkdtemp replaces the six X characters in place.
  std::string tmpl = (std::filesystem::temp_directory_path() / "nivalo-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  native_ = tmpl + "/";
}

TempFolder::~TempFolder() {
  // With an error_code a failed removal cannot throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(native_, ec);
}

std::u16string TempFolder::device() const { return platform::DevicePath(native_); }

void TempFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p(native_ + relative);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string TempFolder::ReadFile(const std::string& relative) const {
  std::ifstream in(native_ + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempFolder::MakeDir(const std::string& relative) const {
  std::filesystem::create_directories(native_ + relative);
}

}  // namespace testing_support

}  // namespace nivalo
