// The real nivalo, headless, on a copy of the default program folder: the demo track drives
// through the demo town and what is said on the way reaches the WAV sink.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace nivalo {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// At 30 frames a second: the drive turns from its first street after about 87 s, and the camera
// ahead on the next street is announced right after the turn.
constexpr int kFramesPastFirstTurn = 3000;

// The default program folder without one of its two prompt folders, so that whatever sound is
// recorded comes from the other.
class DemoRun {
 public:
  explicit DemoRun(const char* withoutPrompts) {
    fs::copy(NIVALO_PROGRAM_DIR, folder_.Path("nivalo"), fs::copy_options::recursive);
    for (const char* leftover : {"tracer.txt", "nivalo.lock", "lastroute.idx"})
      fs::remove(folder_.Path("nivalo/") + leftover);
    fs::remove_all(folder_.Path("nivalo/sound/") + withoutPrompts);
  }

  int Run(int frames) const {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("NIVALO_DISPLAY", "headless", 1);
      setenv("NIVALO_FRAMES", std::to_string(frames).c_str(), 1);
      setenv("NIVALO_AUDIO", ("wav:" + Wav()).c_str(), 1);
      unsetenv("NIVALO_SNAPSHOT");
      unsetenv("NIVALO_INPUT");
      if (!freopen(folder_.Path("stdout.txt").c_str(), "w", stdout)) _exit(126);
      const std::string exe = folder_.Path("nivalo/nivalo");
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Wav() const { return folder_.Path("drive.wav"); }
  std::string Log() const { return Slurp(folder_.Path("nivalo/tracer.txt")); }
  // Bytes of sound recorded (the WAV file less its 44-byte head), 0 without a file.
  size_t SoundBytes() const {
    const std::string wav = Slurp(Wav());
    return wav.size() > 44 ? wav.size() - 44 : 0;
  }

 private:
  testing_support::TempFolder folder_;
};

// Waits for the speed cameras: start-up gives the map view no camera set yet, so speedcam.txt is
// not read and no camera is announced.
TEST(DemoDrive, DISABLED_TheCameraAheadIsAnnouncedThroughTheWavSink) {
  DemoRun run("route");
  ASSERT_EQ(run.Run(kFramesPastFirstTurn), 0) << run.Log();
  const std::string log = run.Log();
  EXPECT_NE(log.find("Demo mode"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: cannot open"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sound: skipped damaged"), std::string::npos) << log;
  // A camera warning with its speed limit is a few words: more than a second of sound.
  EXPECT_GT(run.SoundBytes(), 16000u) << log;
}

// Waits for a route to follow at start-up: the default program folder has none and start-up
// restores no last route yet, so the demo track drives without guidance.
TEST(DemoDrive, DISABLED_TheRoutePromptsAreSpokenThroughTheWavSink) {
  DemoRun run("Warn");
  ASSERT_EQ(run.Run(kFramesPastFirstTurn), 0) << run.Log();
  // The start of the route and the first turn are announced.
  EXPECT_GT(run.SoundBytes(), 2 * 16000u) << run.Log();
}

}  // namespace
}  // namespace nivalo
