// Opens the program log in a temporary folder for the test's lifetime and reads it back.
#pragma once

#include <string>

#include "app/tracer.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace navblocks_test {

class LogCapture {
 public:
  LogCapture() { TracerOpen((folder_.device() + u"tracer.txt").c_str()); }
  ~LogCapture() { TracerClose(); }
  std::string Text() const { return folder_.ReadFile("tracer.txt"); }
  bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }
  size_t Count(const std::string& s) const {
    const std::string t = Text();
    size_t n = 0;
    for (size_t p = t.find(s); p != std::string::npos; p = t.find(s, p + 1)) ++n;
    return n;
  }

 private:
  testing_support::TempFolder folder_;
};

}  // namespace navblocks_test

}  // namespace nivalo
