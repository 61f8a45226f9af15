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

// A constructor that starts a process runs in the trial child too; what it started used to live
// on after the trial, and after the program.
TEST(PluginTrial, NothingALibraryStartsOnTrialOutlivesTheTrial) {
  testing_support::TempFolder folder;
  const std::string record = folder.Path("helper.pid");
  ::setenv("NIVALO_TEST_HELPER_PID", record.c_str(), 1);
  // Orphans of the trial child become this process's children, so the helper's end is seen.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const platform::LibraryTrial trial = platform::TryLibrary(FakePlugin("StartsHelper"), {}, 10000);
  ::unsetenv("NIVALO_TEST_HELPER_PID");
  EXPECT_EQ(trial.verdict, platform::LibraryTrial::Verdict::Loads) << trial.reason;
  const pid_t helper = pid_t(std::atoi(plugins_test::ReadText(record).c_str()));
  ASSERT_GT(helper, 0);
  int status = 0;
  pid_t ended = 0;
  // The helper was killed before the trial returned; only its end remains to be collected. A
  // helper still alive after far longer than that takes is one the trial left running.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((ended = ::waitpid(helper, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended != helper) {
    ::kill(helper, SIGKILL);
    ::waitpid(helper, &status, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(ended, helper) << "the helper outlived the trial";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace

}  // namespace nivalo
