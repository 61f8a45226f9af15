// Opens the program log in a temporary folder for the test's lifetime and reads it back. The
// test program must link the library that holds the log (nivalo_app).
#pragma once

#include <string>

#include "app/tracer.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace testing_support {

class LogCapture {
 public:
  LogCapture() { TracerOpen((folder_.device() + u"tracer.txt").c_str()); }
  ~LogCapture() { TracerClose(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() const { return folder_.ReadFile("tracer.txt"); }
  bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }
  size_t Count(const std::string& s) const {
    const std::string t = Text();
    size_t n = 0;
    for (size_t p = t.find(s); p != std::string::npos; p = t.find(s, p + 1)) ++n;
    return n;
  }

 private:
  TempFolder folder_;
};

}  // namespace testing_support

}  // namespace nivalo
