// A file of some 64 GB in place of each kind of file the program reads at start-up (sparse: it
// takes no disk space): each is refused by name, with its size and its kind's bound, and the
// program starts and runs to its end as it does without that file. The files read whole used
// to end every start with std::bad_alloc, naming nothing; the tracks and the camera list, read
// line by line, kept start-up going for minutes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "navigator/program/program_run.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;
using program_test::DefaultProgramFolder;
using program_test::InOrder;

constexpr int64_t kHugeBytes = int64_t(64) << 30;
// A start of 20 frames takes some seconds, in a sanitizer build some ten: minutes of reading
// are a fault.
constexpr std::chrono::seconds kHugeRunLimit{90};

struct HugeFile {
  const char* file;  // in the program folder
  const char* kind;  // as the refusal names it
};
void PrintTo(const HugeFile& f, std::ostream* out) { *out << f.file; }

class NivaloHugeFile : public ::testing::TestWithParam<HugeFile> {};

TEST_P(NivaloHugeFile, IsRefusedByNameAndTheProgramRunsToItsEnd) {
  const HugeFile& c = GetParam();
  DefaultProgramFolder p;
  const std::string path = p.Path(c.file);
  fs::create_directories(fs::path(path).parent_path());
  p.folder().WriteFile(c.file, "");
  ASSERT_EQ(::truncate(path.c_str(), off_t(kHugeBytes)), 0) << path;
  const int status = program_test::WaitForProcess(p.Start(20), kHugeRunLimit);
  const std::string log = p.Log();
  ASSERT_EQ(status, 0) << log;
  const std::string refusal = path + ": " + std::to_string(kHugeBytes) + " bytes, more than " +
                              c.kind + " holds (";
  // The last route is restored by the route worker, which may read it after start-up is done.
  EXPECT_NE(log.find(refusal), std::string::npos) << log;
  EXPECT_TRUE(InOrder(log, {"Start-up done", "Exit"})) << log;
  // Refused, it is left as it was, not written over.
  EXPECT_EQ(int64_t(fs::file_size(path)), kHugeBytes);
}

// Each kind the program reads at every start whose reader took the whole file in memory or went
// through it line by line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NivaloHugeFile,
    ::testing::Values(HugeFile{"skin/ground_480x640.png", "an image"},
                      HugeFile{"DejaVuSans.ttf", "a font"},
                      HugeFile{"day.skn", "a map skin"},
                      HugeFile{"waypoints.wpt", "a waypoint file"},
                      HugeFile{"lastroute.idx", "a route file"},
                      HugeFile{"Tracks/t1.plt", "a track"},
                      HugeFile{"demo.plt", "a track"},
                      HugeFile{"speedcam.txt", "a speed camera list"},
                      HugeFile{"Plugins/Herald/Herald.so", "a plug-in library"}),
    [](const ::testing::TestParamInfo<HugeFile>& info) {
      std::string name = info.param.file;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace nivalo
