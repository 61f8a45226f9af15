// The trial a plug-in passes before the program loads it: its code run as the program will run
// it, on the very file that is then loaded, in a process group that ends with the trial.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/plugin_manager.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/library_trial.h"
#include "plugin_host.h"
#include "support/forged_library.h"
#include "support/sanitizer_build.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/trial_processes.h"

namespace nivalo {

namespace {

namespace fs = std::filesystem;
using plugins_test::FakePlugin;
using plugins_test::RealPlugin;
using plugins_test::FileBytes;

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(platform::WriteFileAtomically(platform::DevicePath(path), bytes.data(), bytes.size()));
}

// The built plug-in with one bit of one dynamic tag flipped.
std::vector<uint8_t> Flipped(const char* name, int tag, int bit) {
  std::vector<uint8_t> bytes = FileBytes(RealPlugin(name));
  EXPECT_TRUE(testing_support::FlipDynamicTag(bytes, tag, bit)) << name;
  return bytes;
}

// A forged copy of the built Herald that kills whatever loads it.
std::vector<uint8_t> Killer() {
  for (testing_support::ForgedLibrary& forged : testing_support::ForgeriesOf(FileBytes(RealPlugin("Herald"))))
    if (forged.name == "strtab-outside") return forged.bytes;
  ADD_FAILURE() << "no forgery";
  return {};
}

// A program folder whose path has at most 15 characters (so its text is short enough to be kept
// inside a string object), removed at the end.
class ShortFolder {
 public:
  ShortFolder() {
    char pattern[] = "/tmp/nvXXXXXX";
    if (::mkdtemp(pattern) != nullptr) native_ = std::string(pattern) + "/";
  }
  ~ShortFolder() {
    std::error_code ignored;
    if (!native_.empty()) fs::remove_all(native_, ignored);
  }
  const std::string& native() const { return native_; }

 private:
  std::string native_;
};

// The AddressSanitizer build ends the trial of a library that uses objects its constructors
// never built; the other builds' trials see only what the plug-in did.
constexpr bool kSanitized = testing_support::kAddressSanitizerBuild;

// Herald with its PLT left unrelocated passes the loader and used to end the program at the
// first sentence a receiver sent; trailkeep without its constructors recorded no track, saying
// nothing, or ended the program in its init where the program folder's path is short.
TEST(PluginTrial, APlugInThatFailsOnlyWhenItsCodeRunsIsFoundOnTrial) {
  ShortFolder shortFolder;
  testing_support::TempFolder longFolder;
  ASSERT_FALSE(shortFolder.native().empty());
  ASSERT_LE(shortFolder.native().size(), 15u);
  ASSERT_GT(longFolder.native().size(), 15u);
  struct Case {
    std::string folder;
    bool trackerLoads;
  };
  for (const Case& c : {Case{shortFolder.native(), false}, Case{longFolder.native(), !kSanitized}}) {
    SCOPED_TRACE(c.folder);
    Write(c.folder + "Plugins/Herald/Herald.so", Flipped("Herald", DT_PLTREL, 3));
    Write(c.folder + "Plugins/trailkeep/trailkeep.so", Flipped("trailkeep", DT_INIT_ARRAY, 6));
    // The sound ones beside them load without a remark, and their trial writes nothing here.
    Write(c.folder + "Plugins/Receiver/Receiver.so", FileBytes(RealPlugin("Herald")));
    Write(c.folder + "Plugins/Tracker/Tracker.so", FileBytes(RealPlugin("trailkeep")));
    testing_support::LogCapture log;
    testing_support::MessageRecorder messages;
    {
      PluginManager manager;
      manager.Init();
      manager.LoadAll(platform::DevicePath(c.folder));
      EXPECT_EQ(manager.count(), c.trackerLoads ? 3 : 2);
      manager.UnloadAll();
    }
    const std::string text = log.Text();
    // A signal, or a sanitizer's exit status in the sanitizer builds.
    const std::string crashed = ": cannot be loaded safely: loading it on trial ended the process with ";
    EXPECT_NE(text.find(c.folder + "Plugins/Herald/Herald.so" + crashed), std::string::npos) << text;
    const std::string tracker = c.folder + "Plugins/trailkeep/trailkeep.so";
    if (c.trackerLoads) {
      EXPECT_NE(text.find(tracker + ": on trial, it recorded nothing of the fixes it was given\n"),
                std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find(tracker + crashed), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("Tracker.so: on trial"), std::string::npos) << text;
    EXPECT_EQ(messages.messages.size(), c.trackerLoads ? 1u : 2u);
    EXPECT_FALSE(fs::exists(c.folder + "Tracks"));
  }
}

// The trial child loads the file the program opened, not what its path names by then.
TEST(PluginTrial, TheTrialTriesTheFileItIsHandedWhateverThePathNamesLater) {
  testing_support::TempFolder folder;
  Write(folder.Path("Herald.so"), FileBytes(RealPlugin("Herald")));
  Write(folder.Path("killer.so"), Killer());
  const int fd = platform::OpenForReading(folder.Path("Herald.so"));
  ASSERT_GE(fd, 0);
  fs::rename(folder.Path("killer.so"), folder.Path("Herald.so"));
  const platform::LibraryTrial handed =
      platform::TryLibrary(folder.Path("Herald.so"), {NIVALO_PLUGIN_EXPORT_NAME}, 10000, fd);
  ::close(fd);
  EXPECT_EQ(handed.verdict, platform::LibraryTrial::Verdict::Loads) << handed.reason;
  const platform::LibraryTrial byPath =
      platform::TryLibrary(folder.Path("Herald.so"), {NIVALO_PLUGIN_EXPORT_NAME}, 10000);
  EXPECT_EQ(byPath.verdict, platform::LibraryTrial::Verdict::Unsafe);
}

// Between the trial and the program's own load another file renamed over the library, or the
// library rewritten in place, used to be loaded untried (a forged one killed the program inside
// the loader).
TEST(PluginTrial, ALibraryThatChangesAfterItsTrialIsRefusedByName) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const std::vector<uint8_t>& forged);
  };
  const Case cases[] = {
      {"renamed over", [](const std::string& path, const std::vector<uint8_t>& forged) {
         Write(path + ".new", forged);
         fs::rename(path + ".new", path);
       }},
      {"rewritten in place", [](const std::string& path, const std::vector<uint8_t>& forged) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, forged.data(), forged.size(), 0), ssize_t(forged.size()));
         ::close(fd);
       }},
  };
  const std::vector<uint8_t> killer = Killer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    const std::string library = folder.Path("Plugins/Herald/Herald.so");
    Write(library, FileBytes(RealPlugin("Herald")));
    int changes = 0;
    platform::DynamicLibrary::SetBeforeLoadForTesting([&](const std::string& path) {
      if (path == library) c.change(path, killer), ++changes;
    });
    testing_support::LogCapture log;
    testing_support::MessageRecorder messages;
    PluginManager manager;
    manager.Init();
    manager.LoadAll(folder.device());
    platform::DynamicLibrary::SetBeforeLoadForTesting(nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager.count(), 0);
    EXPECT_TRUE(log.Contains(library + ": changed after its trial: not loaded\n")) << log.Text();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, u"Error while load DLL");
  }
  // Unchanged, the library loads as before.
  testing_support::TempFolder folder;
  Write(folder.Path("Plugins/Herald/Herald.so"), FileBytes(RealPlugin("Herald")));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(folder.device());
  EXPECT_EQ(manager.count(), 1);
}

// Waits, within a bound of its own, for the process to end; false when it still runs then.
bool EndsWithin(pid_t pid, std::chrono::seconds bound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (testing_support::Runs(pid) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !testing_support::Runs(pid);
}

// A constructor that starts a process runs in the trial too; what it started used to live on
// after the trial, and after the program, and a helper that left the trial's process group (for
// a session of its own) outlived even the trial that ended its group.
TEST(PluginTrial, NothingALibraryStartsOnTrialOutlivesTheTrial) {
  for (const bool ownSession : {false, true}) {
    SCOPED_TRACE(ownSession ? "a helper in a session of its own" : "a helper in the trial's group");
    testing_support::TempFolder folder;
    const std::string record = folder.Path("helper.pid");
    ::setenv("NIVALO_TEST_HELPER_PID", record.c_str(), 1);
    if (ownSession) ::setenv("NIVALO_TEST_HELPER_SETSID", "1", 1);
    const platform::LibraryTrial trial = platform::TryLibrary(FakePlugin("StartsHelper"), {}, 10000);
    ::unsetenv("NIVALO_TEST_HELPER_PID");
    ::unsetenv("NIVALO_TEST_HELPER_SETSID");
    EXPECT_EQ(trial.verdict, platform::LibraryTrial::Verdict::Loads) << trial.reason;
    const pid_t helper = pid_t(std::atoi(plugins_test::ReadText(record).c_str()));
    ASSERT_GT(helper, 0);
    // Ended before the trial returned; a helper still running far longer after it is one the
    // trial left behind.
    const bool ended = EndsWithin(helper, std::chrono::seconds(10));
    if (!ended) ::kill(helper, SIGKILL);
    EXPECT_TRUE(ended) << "the helper " << helper << " still ran 10 s after the trial";
  }
}

// The scratch folders under `temporary`.
std::vector<std::string> ScratchFoldersIn(const std::string& temporary) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(temporary))
    if (entry.path().filename().string().rfind("nivalo-trial-", 0) == 0) found.push_back(entry.path());
  return found;
}

// A program killed (SIGKILL) while a plug-in that never returns from its activate was on trial
// used to leave the trial running for ever, and its scratch folder in the temporary folder.
TEST(PluginTrial, ATrialEndsWithTheProgramThatAskedForItAndItsScratchFolderGoes) {
  testing_support::TempFolder temporary;
  const std::string blocks = FakePlugin("BlocksInActivate");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::setenv("TMPDIR", temporary.native().c_str(), 1);
    platform::TryLibrary(blocks, {NIVALO_PLUGIN_EXPORT_NAME}, 600000, -1, std::string("/"));
    std::_Exit(0);
  }
  // The trial runs once its scratch folder is there and its processes are found.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((ScratchFoldersIn(temporary.native()).empty() ||
          testing_support::TrialProcesses(temporary.native()).empty()) &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool started = !testing_support::TrialProcesses(temporary.native()).empty();
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  ASSERT_TRUE(started) << "no trial of " << blocks << " was seen running within 20 s";
  std::vector<pid_t> left;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!(left = testing_support::TrialProcesses(temporary.native())).empty() ||
          !ScratchFoldersIn(temporary.native()).empty()) &&
         std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (pid_t pid : left) ::kill(pid, SIGKILL);
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the trial still ran 10 s after the program was killed";
  EXPECT_TRUE(ScratchFoldersIn(temporary.native()).empty())
      << "the trial's scratch folder was still there 10 s after the program was killed";
}

// Scratch folders that programs killed before they could remove them left (these of pids no
// process has, and of a program that still runs) are removed at the next trial.
TEST(PluginTrial, TheScratchFoldersOfProgramsNoLongerRunningGoAtTheNextTrial) {
  testing_support::TempFolder temporary;
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) std::_Exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = temporary.Path("nivalo-trial-" + std::to_string(gone) + "-Ab12Cd");
  const std::string running = temporary.Path("nivalo-trial-" + std::to_string(::getpid()) + "-Ef34Gh");
  for (const std::string& folder : {stale, running}) {
    fs::create_directories(folder + "/folder/Tracks");
    std::ofstream(folder + "/folder/Tracks/2024-01-01_12-00-00.plt") << "left";
  }
  const char* before = std::getenv("TMPDIR");
  const std::string restore = before != nullptr ? before : "";
  ::setenv("TMPDIR", temporary.native().c_str(), 1);
  const platform::LibraryTrial trial = platform::TryLibrary(
      RealPlugin("trailkeep"), {NIVALO_PLUGIN_EXPORT_NAME}, 10000, -1, std::string("/"));
  if (before != nullptr)
    ::setenv("TMPDIR", restore.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(trial.verdict, platform::LibraryTrial::Verdict::Loads) << trial.reason;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_EQ(ScratchFoldersIn(temporary.native()), std::vector<std::string>{running});
}

// Each entry the program calls of a plug-in, with the data it will give it: a plug-in that dies
// in any of them (a receiver plug-in on its first bytes, say) is refused on trial, before the
// program itself calls it.
TEST(PluginTrial, APlugInThatDiesInAnyEntryTheProgramCallsIsRefusedOnTrial) {
  for (const char* entry : {"Init", "Activate", "SampleSize", "Detect", "Feed", "Position",
                            "Satellites", "Deactivate", "Deinit", "Fix"}) {
    SCOPED_TRACE(entry);
    testing_support::TempFolder folder;
    const std::string library = folder.Path("Plugins/Fails/Fails.so");
    Write(library, FileBytes(FakePlugin(std::string("DiesIn") + entry)));
    testing_support::LogCapture log;
    testing_support::MessageRecorder messages;
    PluginManager manager;
    manager.Init();
    manager.LoadAll(folder.device());
    EXPECT_EQ(manager.count(), 0);
    EXPECT_TRUE(log.Contains(library + ": cannot be loaded safely: loading it on trial ended the "
                                       "process with "))
        << log.Text();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, u"Error while load DLL");
  }
}

// A tracker whose trial recording is no track of the fixes it was given is named, saying that
// trips will not be recorded: one bit of trailkeep's read-only data segment size flipped (the
// loader zero-fills its texts) passed the trial, then recorded each trip as "Tracks/.plt" of NUL
// bytes, and nothing said so. Sound trackers load without a remark.
TEST(PluginTrial, ATrackerWhoseRecordingIsNoTrackOfItsFixesIsNamed) {
  const std::string notATrack = ": on trial, its recording is not a track of the fixes it was given (";
  const std::string notRecorded = "): trips will not be recorded\n";
  struct Case {
    std::string name;
    std::vector<uint8_t> library;
    std::string remark;  // after the library's path; empty for none
  };
  std::vector<Case> cases = {
      {"NUL bytes", FileBytes(FakePlugin("RecordsNulBytes")),
       notATrack + "Tracks/.plt: a file of no name, NUL bytes" + notRecorded},
      {"no positions", FileBytes(FakePlugin("RecordsNoPositions")),
       notATrack + "Tracks/track.plt: not the fixes' positions" + notRecorded},
      {"nothing", FileBytes(FakePlugin("RecordsNothing")),
       ": on trial, it recorded nothing of the fixes it was given\n"},
      {"positions", FileBytes(FakePlugin("RecordsPositions")), ""},
      {"trailkeep", FileBytes(RealPlugin("trailkeep")), ""},
  };
  // The linker of the sanitizer builds (lld) puts the read-only data before the code: no such
  // cut there.
  std::vector<uint8_t> cut = FileBytes(RealPlugin("trailkeep"));
  if (testing_support::CutReadOnlyData(cut, 292))
    cases.push_back({"trailkeep cut", cut, notATrack + "Tracks/.plt: a file of no name, NUL bytes" + notRecorded});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    const std::string library = folder.Path("Plugins/Tracker/Tracker.so");
    Write(library, c.library);
    testing_support::LogCapture log;
    testing_support::MessageRecorder messages;
    PluginManager manager;
    manager.Init();
    manager.LoadAll(folder.device());
    EXPECT_EQ(manager.count(), 1);
    if (c.remark.empty())
      EXPECT_FALSE(log.Contains("on trial")) << log.Text();
    else
      EXPECT_TRUE(log.Contains(library + c.remark)) << log.Text();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(fs::exists(folder.Path("Tracks")));
    manager.UnloadAll();
  }
}

}  // namespace

}  // namespace nivalo
