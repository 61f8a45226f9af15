// Damaged files in the program folder that start-up refuses, each named in the log once, and
// the program starts without them: a plug-in library cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "navigator/program/program_run.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::DefaultProgramFolder;
using program_test::InOrder;
using program_test::RunResult;

// The lines of `log` that hold every one of `words`, ignoring case.
std::vector<std::string> LinesWith(const std::string& log, std::vector<std::string> words) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  for (std::string& w : words) w = lower(w);
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::string l = lower(line);
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return l.find(w) != std::string::npos; }))
      found.push_back(line);
  }
  return found;
}

// The loader maps a library's segments from the file as its headers describe them; cut short,
// the library used to end the program with a bus error inside the loader at every start.
TEST(NivaloStartUp, APlugInCutShortIsRefusedByNameAndTheProgramStartsWithoutIt) {
  for (int percent : {1, 10}) {
    SCOPED_TRACE(std::to_string(percent) + " %");
    DefaultProgramFolder p;
    const std::string library = p.Path("Plugins/Herald/Herald.so");
    fs::resize_file(library, fs::file_size(library) * percent / 100);
    const RunResult r = p.Run(20);
    ASSERT_EQ(r.status, 0) << p.Log();
    const std::string log = p.Log();
    EXPECT_EQ(LinesWith(log, {library + ": cut short: "}).size(), 1u) << log;
    EXPECT_TRUE(InOrder(log, {"Loading plugins...", "Herald.so: cut short: ",
                              "Error while load DLL: ", "Plugins loaded: 1", "Start-up done"}));
  }
}

}  // namespace
}  // namespace nivalo
