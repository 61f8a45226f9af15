// Damaged files in the program folder that start-up refuses, each named in the log once, and
// the program starts without them: a plug-in library cut short or forged, a forged skin image.
#include <elf.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "navigator/program/program_run.h"
#include "platform/files.h"
#include "plugin_api/plugin_api.h"
#include "support/fifo_writer.h"
#include "support/forged_library.h"
#include "support/sanitizer_build.h"
#include "support/trial_processes.h"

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

// Runs the folder, whose Herald.so the loader would die of: it is refused by name once, and
// the program starts and runs to its end without it.
void ExpectHeraldRefusedAndTheRunGoesOn(const DefaultProgramFolder& p) {
  const RunResult r = p.Run(20);
  const std::string log = p.Log();
  ASSERT_EQ(r.status, 0) << log;
  EXPECT_EQ(LinesWith(log, {p.Path("Plugins/Herald/Herald.so") + ": cannot be loaded safely: "})
                .size(), 1u) << log;
  EXPECT_TRUE(InOrder(log, {"Loading plugins...", "Herald.so: cannot be loaded safely: ",
                            "Error while load DLL: ", "Plugins loaded: 1", "Start-up done",
                            "Exit"}))
      << log;
}

// Damage in a plug-in's dynamic table, or segments that overlap, used to kill the program in the
// loader at every start, naming nothing, or at its exit, after the user's drive.
TEST(NivaloStartUp, APlugInTheLoaderWouldDieOfIsRefusedByNameAndTheProgramRunsToItsEnd) {
  for (const char* forgery : {"strtab-outside", "load-overlap", "fini-array-outside"}) {
    SCOPED_TRACE(forgery);
    DefaultProgramFolder p;
    const std::string library = p.Path("Plugins/Herald/Herald.so");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(platform::DevicePath(library), bytes, platform::bound::kPlugInLibrary));
    bool written = false;
    for (const testing_support::ForgedLibrary& forged : testing_support::ForgeriesOf(bytes)) {
      if (forged.name != forgery) continue;
      ASSERT_TRUE(platform::WriteFileAtomically(platform::DevicePath(library), forged.bytes.data(),
                                                forged.bytes.size()));
      written = true;
    }
    ASSERT_TRUE(written);
    ExpectHeraldRefusedAndTheRunGoesOn(p);
  }
}

// A plug-in whose hash or symbol table is damaged inside it passes every header check and
// loads, and resolving its entry point ends the process that does it: the trial, which resolves
// what the program will, refuses it by name, and the program runs to its end without it.
TEST(NivaloStartUp, APlugInWhoseNamesCannotBeResolvedIsRefusedOnTrial) {
  for (const char* damage : {"gnu-hash-wild", "symtab-name-wild"}) {
    SCOPED_TRACE(damage);
    DefaultProgramFolder p;
    const std::string library = p.Path("Plugins/Herald/Herald.so");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(platform::DevicePath(library), bytes, platform::bound::kPlugInLibrary));
    ASSERT_TRUE(testing_support::DamageNameLookup(bytes, damage, NIVALO_PLUGIN_EXPORT_NAME));
    ASSERT_TRUE(platform::WriteFileAtomically(platform::DevicePath(library), bytes.data(),
                                              bytes.size()));
    ExpectHeraldRefusedAndTheRunGoesOn(p);
  }
}

// The AddressSanitizer build ends the trial of a library that uses objects its constructors
// never built; the other builds' trials see only what the plug-in did.
constexpr bool kSanitized = testing_support::kAddressSanitizerBuild;

// One bit of a dynamic tag flipped, and the loader takes the library without a word: Herald's
// DT_PLTREL (its PLT left unrelocated) passed the trial and ended the program at the first
// sentence of a receiver; trailkeep's DT_INIT_ARRAY (its constructors never run) recorded no
// track and said nothing.
TEST(NivaloStartUp, APlugInThatFailsOnlyWhenItsCodeRunsIsFoundOnTrial) {
  DefaultProgramFolder p;
  struct Flip {
    const char* library;
    int tag;
    int bit;
  };
  for (const Flip& flip : {Flip{"Plugins/Herald/Herald.so", DT_PLTREL, 3},
                           Flip{"Plugins/trailkeep/trailkeep.so", DT_INIT_ARRAY, 6}}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(platform::DevicePath(p.Path(flip.library)), bytes,
                                           platform::bound::kPlugInLibrary));
    ASSERT_TRUE(testing_support::FlipDynamicTag(bytes, flip.tag, flip.bit)) << flip.library;
    ASSERT_TRUE(platform::WriteFileAtomically(platform::DevicePath(p.Path(flip.library)),
                                              bytes.data(), bytes.size()));
  }
  const RunResult r = p.Run(20);
  const std::string log = p.Log();
  ASSERT_EQ(r.status, 0) << log;
  const std::string herald = p.Path("Plugins/Herald/Herald.so");
  const std::string trailkeep = p.Path("Plugins/trailkeep/trailkeep.so");
  EXPECT_EQ(LinesWith(log, {herald + ": cannot be loaded safely: loading it on trial ended the "
                                     "process with "}).size(), 1u) << log;
  // The AddressSanitizer build ends its trial: it uses objects its constructors never built.
  const bool refused = LinesWith(log, {trailkeep + ": cannot be loaded safely: "}).size() == 1;
  EXPECT_TRUE(kSanitized ? refused : !refused) << log;
  if (!refused) {
    EXPECT_EQ(LinesWith(log, {trailkeep + ": on trial, it recorded nothing of the fixes it was given"})
                  .size(), 1u) << log;
  }
  EXPECT_TRUE(InOrder(log, {"Loading plugins...", "Herald.so: cannot be loaded safely: ",
                            "Error while load DLL: ",
                            refused ? "trailkeep.so: cannot be loaded safely: "
                                    : "trailkeep.so: on trial, it recorded nothing",
                            refused ? "Plugins loaded: 0" : "Plugins loaded: 1", "Start-up done",
                            "Exit"}))
      << log;
  // The trial wrote its track somewhere of its own, not here.
  EXPECT_FALSE(fs::exists(p.Path("Tracks")));
}

// One bit of trailkeep's read-only data segment size flipped (the loader zero-fills its texts):
// the plug-in passed the trial, then recorded the drive as "Tracks/.plt" of NUL bytes, and
// nothing said so. The log now says that trips will not be recorded.
TEST(NivaloStartUp, ATrackerWhoseTrialRecordingIsNoTrackIsNamed) {
  DefaultProgramFolder p;
  const std::string trailkeep = p.Path("Plugins/trailkeep/trailkeep.so");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(platform::DevicePath(trailkeep), bytes,
                                      platform::bound::kPlugInLibrary));
  // The linker of the sanitizer builds (lld) puts the read-only data before the code: no such
  // cut there.
  if (!testing_support::CutReadOnlyData(bytes, 292))
    GTEST_SKIP() << "trailkeep's read-only data lies before its code";
  ASSERT_TRUE(platform::WriteFileAtomically(platform::DevicePath(trailkeep), bytes.data(), bytes.size()));
  const RunResult r = p.Run(20);
  const std::string log = p.Log();
  ASSERT_EQ(r.status, 0) << log;
  EXPECT_EQ(LinesWith(log, {trailkeep + ": on trial, its recording is not a track of the fixes "
                                        "it was given (Tracks/.plt: a file of no name, NUL "
                                        "bytes): trips will not be recorded"})
                .size(), 1u) << log;
  EXPECT_TRUE(InOrder(log, {"Loading plugins...", "trailkeep.so: ", "Start-up done", "Exit"})) << log;
}

// A plug-in whose activate never returns, on trial when the program is killed (SIGKILL) or asked
// to end (SIGTERM): the trial used to run on after a SIGKILL, its scratch folder left in the
// temporary folder, and a SIGTERM was served only after the trial's 10 s. Now the trial ends with
// the program, its folder goes, and a signal ends it at once.
TEST(NivaloStartUp, APlugInOnTrialHoldsNeitherTheProgramsEndNorOutlivesIt) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sigdescr_np(signal));
    DefaultProgramFolder p;
    fs::create_directories(p.Path("Plugins/Blocks"));
    fs::copy_file(std::string(NIVALO_FAKE_PLUGIN_DIR) + "/BlocksInActivate.so",
                  p.Path("Plugins/Blocks/Blocks.so"));
    const std::string temporary = p.Path("tmp");
    fs::create_directories(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::string restore = before != nullptr ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const pid_t pid = p.Start(20);
    if (before != nullptr)
      ::setenv("TMPDIR", restore.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    ASSERT_GT(pid, 0);
    auto scratchFolders = [&] {
      std::vector<std::string> found;
      for (const auto& e : fs::directory_iterator(temporary)) found.push_back(e.path());
      return found;
    };
    // On trial once its scratch folder is there and its processes run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((scratchFolders().empty() || testing_support::TrialProcesses(temporary).empty()) &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool onTrial = !testing_support::TrialProcesses(temporary).empty();
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(pid, onTrial ? signal : SIGKILL);
    const int status = program_test::WaitForStatus(pid);
    const auto ended = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(onTrial) << "Blocks.so was not seen on trial within 30 s";
    const std::string log = p.Log();
    if (signal == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
      // Well within the trial's 10 s, on a loaded machine too.
      EXPECT_LT(ended, std::chrono::seconds(5));
      EXPECT_TRUE(InOrder(log, {"Loading plugins...",
                                p.Path("Plugins/Blocks/Blocks.so") +
                                    ": cannot be loaded safely: its trial was given up: the "
                                    "program is ending",
                                "Start-up done", "Exit"}))
          << log;
    }
    std::vector<pid_t> left;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!(left = testing_support::TrialProcesses(temporary)).empty() || !scratchFolders().empty()) &&
           std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (pid_t trial : left) ::kill(trial, SIGKILL);
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the trial still ran 10 s after the program ended";
    EXPECT_TRUE(scratchFolders().empty()) << "the trial's scratch folder was still there 10 s after the program ended";
  }
}

// A named pipe where Herald.so belongs used to stop start-up for ever at "Loading plugins...",
// deaf to SIGTERM (the writer here only ends such a wait, so the old fault fails the test).
TEST(NivaloStartUp, ANamedPipeInPlaceOfAPlugInIsRefusedByNameAndStartUpGoesOn) {
  DefaultProgramFolder p;
  const std::string library = p.Path("Plugins/Herald/Herald.so");
  fs::remove(library);
  const testing_support::FifoWriter pipe(library);
  const RunResult r = p.Run(20);
  const std::string log = p.Log();
  ASSERT_EQ(r.status, 0) << log;
  EXPECT_EQ(LinesWith(log, {library + ": a named pipe, not a regular file: not read"}).size(), 1u)
      << log;
  EXPECT_TRUE(InOrder(log, {"Loading plugins...", library + ": not a regular file",
                            "Error while load DLL: ", "Plugins loaded: 1", "Start-up done",
                            "Exit"}))
      << log;
}

// Named pipes that nothing ever opens for writing, in place of a list, a map, the font and a
// plug-in: each is refused by name without waiting, and the run ends by itself as it would
// without them (in a second here). An open that waited for a writer would wait for ever: the run
// is killed after 90 s, and the failure gives the last line its log reached.
TEST(NivaloStartUp, NamedPipesThatNothingWritesAreRefusedAtOnceWhereverAFileBelongs) {
  DefaultProgramFolder p;
  const std::vector<std::string> pipes = {p.Path("waypoints.wpt"), p.Path("Maps/ozyorsk.ndm"),
                                          p.Path("DejaVuSans.ttf"),
                                          p.Path("Plugins/Herald/Herald.so")};
  for (const std::string& pipe : pipes) {
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;
  }
  const int status = program_test::WaitForProcess(p.Start(20), std::chrono::seconds(90));
  const std::string log = p.Log();
  const size_t lastLine = log.find_last_of('\n', log.size() > 1 ? log.size() - 2 : 0);
  ASSERT_EQ(status, 0) << "the run did not end by itself; its log stops at: "
                       << log.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
  for (const std::string& pipe : pipes) {
    EXPECT_FALSE(LinesWith(log, {pipe + ": a named pipe, not a regular file: not read"}).empty())
        << log;
    EXPECT_TRUE(fs::is_fifo(pipe)) << pipe;
  }
  EXPECT_TRUE(InOrder(log, {"Plugins loaded: 1", "Start-up done", "Exit"})) << log;
}

// The settings form's background cut to nothing just as the form opens it (a skin update
// copied over the running program truncates first): the image used to be decoded from a
// mapping of the file, and the program ended with a bus error, saving nothing.
TEST(NivaloStartUp, ASkinImageCutWhileItIsLoadedEndsNothing) {
  DefaultProgramFolder p;
  const std::string image = p.Path("skin/ground_480x640.png");
  ASSERT_TRUE(fs::exists(image));
  // Меню, Настройки at 480x640.
  p.SetInput("90 tap 39 599\n120 tap 355 169\n150 tap 387 597\n180 tap 123 237\n");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, p.Path("skin").c_str(), IN_OPEN), 0);
  std::atomic<bool> cut{false}, stop{false};
  // Its first open is at start-up, its second the form's.
  std::thread cutter([&] {
    alignas(inotify_event) char events[4096];
    int opens = 0;
    while (!stop.load()) {
      struct pollfd wait = {watch, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const ssize_t n = ::read(watch, events, sizeof events);
      for (char* at = events; n > 0 && at < events + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->len == 0 || std::strcmp(event->name, "ground_480x640.png") != 0) continue;
        if (++opens == 2) {
          fs::resize_file(image, 0);
          cut.store(true);
          return;
        }
      }
    }
  });
  const RunResult r = p.Run(200);
  stop.store(true);
  cutter.join();
  ::close(watch);
  const std::string log = p.Log();
  EXPECT_TRUE(cut.load()) << log;
  ASSERT_EQ(r.status, 0) << log;
  EXPECT_TRUE(InOrder(log, {"Start-up done", "Exit"})) << log;
}

// A PNG of some 70 bytes whose header claims w x h: a signature, the header, a few deflated bytes,
// the end.
std::string ForgedPng(uint32_t w, uint32_t h) {
  std::string png = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = type + data;
    for (int i = 3; i >= 0; --i) png += char(data.size() >> (8 * i));
    png += body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    for (int i = 3; i >= 0; --i) png += char(crc >> (8 * i));
  };
  std::string header;
  for (uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) header += char(v >> (8 * i));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
  chunk("IHDR", header);
  const Bytef rows[16] = {};
  Bytef deflated[64];
  uLongf size = sizeof deflated;
  compress2(deflated, &size, rows, sizeof rows, 9);
  chunk("IDAT", std::string(reinterpret_cast<const char*>(deflated), size));
  chunk("IEND", "");
  return png;
}

// The 480x640 menu shows this image on 48 buttons, each drawn at every frame: it used to be
// decoded again at every request, a surface of 8192 x 8192 each time, and start-up took most of
// a minute without a word in the log.
TEST(NivaloStartUp, AForgedSkinImageIsNamedOnceAndStartUpGoesOn) {
  DefaultProgramFolder p;
  const std::string forged = ForgedPng(8192, 8192);
  ASSERT_LT(forged.size(), 80u);
  ASSERT_TRUE(fs::exists(p.Path("skin/btn_146x62.png")));
  p.folder().WriteFile("skin/btn_146x62.png", forged);
  const RunResult r = p.Run(30);
  ASSERT_EQ(r.status, 0) << p.Log();
  const std::string log = p.Log();
  EXPECT_EQ(LinesWith(log, {"Can't load: ", "btn_146x62.png"}).size(), 1u) << log;
  EXPECT_NE(log.find("Start-up done"), std::string::npos) << log;
}

}  // namespace
}  // namespace nivalo
