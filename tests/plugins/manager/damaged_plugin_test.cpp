// A plug-in library whose damage the system loader would die of (in dlopen, in dlclose or at the
// program's exit) is refused by name, and the host goes on and loads the sound ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "app/plugin_manager.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/library_trial.h"
#include "plugin_host.h"
#include "support/forged_library.h"
#include "support/log_capture.h"
#include "support/trial_processes.h"

namespace nivalo {

namespace {

using plugins_test::PluginHostTest;
using plugins_test::RealPlugin;
using plugins_test::FileBytes;

TEST_F(PluginHostTest, ForgedCopiesOfTheRealPlugInsAreRefusedByNameAndTheSoundOnesLoad) {
  testing_support::LogCapture log;
  std::vector<std::string> forgedFolders;
  for (const char* name : {"Herald", "trailkeep"}) {
    const std::vector<testing_support::ForgedLibrary> forgeries = testing_support::ForgeriesOf(FileBytes(RealPlugin(name)));
    // Nine entries pointed outside, four sizes made too large, one overlapping segment.
    EXPECT_EQ(forgeries.size(), 14u) << name;
    for (const testing_support::ForgedLibrary& forged : forgeries) {
      const std::string folder = std::string(name) + "-" + forged.name;
      program.MakeDir("Plugins/" + folder);
      program.WriteFile("Plugins/" + folder + "/" + folder + ".so",
                        std::string(forged.bytes.begin(), forged.bytes.end()));
      forgedFolders.push_back(folder);
    }
  }
  AddPlugin("Herald", RealPlugin("Herald"));
  AddPlugin("trailkeep", RealPlugin("trailkeep"));

  PluginManager manager;
  manager.Init();
  ASSERT_EQ(manager.LoadAll(program.device()), 1);
  EXPECT_EQ(manager.count(), 2);
  ASSERT_EQ(messages.messages.size(), forgedFolders.size());
  const std::string text = log.Text();
  for (const std::string& folder : forgedFolders) {
    SCOPED_TRACE(folder);
    const std::string library = "Plugins/" + folder + "/" + folder + ".so";
    bool boxed = false;
    for (const auto& m : messages.messages)
      boxed |= m.caption == u"Error while load DLL" && m.text == DevicePath(library);
    EXPECT_TRUE(boxed);
    EXPECT_NE(text.find(program.Path(library) + ": cannot be loaded safely: loading it on trial "),
              std::string::npos)
        << text;
  }
  // The host is still here and unloads what it loaded, as at its exit.
  manager.UnloadAll();
  EXPECT_EQ(manager.count(), 0);
}

// A library whose constructor never returns is refused once the trial's time is up, and the
// trial process does not outlive it. The trial is waited for within a bound of this test's own:
// a trial that cannot end what it started (a child that left its process group) fails here
// saying so instead of holding the suite to its time limit.
TEST(LibraryTrial, ALibraryThatNeverEndsLoadingIsRefusedAtTheTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  std::packaged_task<platform::LibraryTrial()> tryIt([] {
    return platform::TryLibrary(plugins_test::FakePlugin("HangsOnLoad"), {"pluginPreInitMethod"}, 1000);
  });
  std::future<platform::LibraryTrial> result = tryIt.get_future();
  std::thread trying(std::move(tryIt));
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the trial of a library that never ends loading had not returned 20 s after "
                     "its 1-s time-out";
    // Ended, so that the trial waiting on them returns.
    for (pid_t trial : testing_support::TrialProcesses("", ::getpid())) ::kill(trial, SIGKILL);
  }
  trying.join();
  const platform::LibraryTrial trial = result.get();
  EXPECT_EQ(trial.verdict, platform::LibraryTrial::Verdict::Unsafe);
  EXPECT_EQ(trial.reason, "loading it on trial did not end within 1 s");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// The trial child loads the library from the descriptor it is handed, by a name of its own: a
// refusal the loader words with that name used to reach the log as such.
TEST_F(PluginHostTest, ALibraryTheLoaderRefusesOnTrialIsNamedByItsPath) {
  testing_support::LogCapture log;
  AddPlugin("Undefined", plugins_test::FakePlugin("UndefinedSymbol"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  EXPECT_EQ(manager.count(), 0);
  const std::string library = program.Path("Plugins/Undefined/Undefined.so");
  EXPECT_TRUE(log.Contains(library + ": undefined symbol: nivalo_test_function_nothing_defines"))
      << log.Text();
  EXPECT_FALSE(log.Contains("/proc/self/fd/")) << log.Text();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, DevicePath("Plugins/Undefined/Undefined.so"));
}

// On a file system mounted noexec the loader can map no code and said only "failed to map
// segment from shared object"; the cause is named, and the library not tried.
TEST_F(PluginHostTest, APlugInInAFolderThatAllowsNoProgramsIsRefusedSayingSo) {
  testing_support::LogCapture log;
  AddPlugin("Herald", RealPlugin("Herald"));
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  const std::string herald = program.Path("Plugins/Herald/Herald.so");
  // Herald's file system is mounted noexec, trailkeep's is not.
  platform::DynamicLibrary::SetMountFlagsForTesting([&](int fd) -> unsigned long {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(herald.c_str(), &named) == 0 &&
                   held.st_ino == named.st_ino
               ? ST_NOEXEC | ST_NOSUID
               : ST_NOSUID;
  });
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  platform::DynamicLibrary::SetMountFlagsForTesting(nullptr);
  EXPECT_EQ(manager.count(), 1);
  EXPECT_TRUE(log.Contains(herald + ": not loaded: its folder does not allow programs to run "
                                    "(mounted noexec)\n"))
      << log.Text();
  EXPECT_FALSE(log.Contains("trailkeep.so: not loaded")) << log.Text();
  EXPECT_FALSE(log.Contains("failed to map segment")) << log.Text();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, DevicePath("Plugins/Herald/Herald.so"));
  manager.UnloadAll();
}

TEST(LibraryTrial, TheVerdictsOfASoundLibraryAMissingOneAndACrashingOne) {
  testing_support::TempFolder folder;
  const std::vector<testing_support::ForgedLibrary> forgeries = testing_support::ForgeriesOf(FileBytes(RealPlugin("Herald")));
  ASSERT_FALSE(forgeries.empty());
  folder.WriteFile("Forged.so", std::string(forgeries[0].bytes.begin(), forgeries[0].bytes.end()));

  const platform::LibraryTrial sound = platform::TryLibrary(RealPlugin("Herald"), {"pluginPreInitMethod", "noSuchEntry"}, 10000);
  EXPECT_EQ(sound.verdict, platform::LibraryTrial::Verdict::Loads) << sound.reason;
  const platform::LibraryTrial missing = platform::TryLibrary(folder.Path("Missing.so"), {}, 10000);
  EXPECT_EQ(missing.verdict, platform::LibraryTrial::Verdict::RefusedByLoader);
  EXPECT_NE(missing.reason.find("Missing.so: cannot open shared object file"), std::string::npos) << missing.reason;
  const platform::LibraryTrial crashing = platform::TryLibrary(folder.Path("Forged.so"), {}, 10000);
  EXPECT_EQ(crashing.verdict, platform::LibraryTrial::Verdict::Unsafe);
  EXPECT_EQ(crashing.reason.rfind("loading it on trial ended the process with ", 0), 0u) << crashing.reason;
}

}  // namespace

}  // namespace nivalo
