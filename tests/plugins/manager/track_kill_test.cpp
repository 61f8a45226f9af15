// trailkeep as a power cut or a crash finds it: a program that recorded k fixes and is killed
// leaves a track of exactly those k points, each a whole line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/plugin_manager.h"
#include "plugin_host.h"
#include "plugins/trailkeep/track_format.h"
#include "support/gps_fix.h"

namespace nivalo {

namespace {

using plugins_test::PluginHostTest;
using plugins_test::ReadText;
using plugins_test::RealPlugin;

GpsFix KillFix(int i) {
  return testing_support::FixAt(37.5 + i * 1e-4, 55.75).Speed(40).At(2010, 5, 20, 12, i / 60 % 60, i % 60);
}

TEST_F(PluginHostTest, AKilledRecorderLeavesEveryFixTaken) {
  AddPlugin("trailkeep", RealPlugin("trailkeep"));
  for (int k : {1, 2, 7, 150}) {
    SCOPED_TRACE(k);
    std::filesystem::remove_all(program.Path("Tracks"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      PluginManager manager;
      manager.Init();
      manager.LoadAll(program.device());
      manager.ActivateKind(kPluginTracker);
      for (int i = 0; i < k; ++i) {
        GpsFix fix = KillFix(i);
        manager.SendFixToTrackers(&fix);
      }
      const char done = 1;
      if (::write(ready[1], &done, 1) != 1) ::_exit(2);
      for (;;) ::pause();  // killed here, with the track still open
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(program.Path("Tracks")))
      files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    std::string expected = trailkeep::TrackHeader("\\" + name);
    for (int i = 0; i < k; ++i) expected += trailkeep::TrackPointLine(KillFix(i), i == 0 ? 1 : 0);
    EXPECT_EQ(ReadText(files[0].string()), expected);
  }
}

}  // namespace

}  // namespace nivalo
