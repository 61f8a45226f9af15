// A plug-in library whose damage the system loader would die of (in dlopen, in dlclose or at the
// program's exit) is refused by name, and the host goes on and loads the sound ones.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/plugin_manager.h"
#include "platform/files.h"
#include "platform/library_trial.h"
#include "plugin_host.h"
#include "support/forged_library.h"
#include "support/log_capture.h"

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
// trial process does not outlive it.
TEST(LibraryTrial, ALibraryThatNeverEndsLoadingIsRefusedAtTheTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  const platform::LibraryTrial trial =
      platform::TryLibrary(plugins_test::FakePlugin("HangsOnLoad"), {"pluginPreInitMethod"}, 1000);
  EXPECT_EQ(trial.verdict, platform::LibraryTrial::Verdict::Unsafe);
  EXPECT_EQ(trial.reason, "loading it on trial did not end within 1 s");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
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
