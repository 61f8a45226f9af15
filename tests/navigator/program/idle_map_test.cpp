// The real nivalo on a copy of the default program folder without its demo track: the idle map
// costs no presents, and the zoom buttons change the scale of the default tilted view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "program_run.h"

namespace nivalo {
namespace {

using program_test::DefaultProgramFolder;
using program_test::RunResult;

// The default folder without a demo track: no receiver, no demo, no route.
class IdleProgramFolder : public DefaultProgramFolder {
 public:
  IdleProgramFolder() { std::filesystem::remove(Path("demo.plt")); }
};

// Where the default skin shows the scale bar at 480 x 640 (scalecoord 80, 500 in screen.xml).
std::vector<uint8_t> ScaleBar(const std::string& shot) {
  platform::RgbImage image;
  EXPECT_TRUE(platform::ReadPngRgb(shot, image)) << shot;
  std::vector<uint8_t> band;
  if (image.width != 480 || image.height != 640) return band;
  for (int32_t y = 470; y < 510; ++y)
    for (int32_t x = 0; x < 240; ++x)
      for (int c = 0; c < 3; ++c) band.push_back(image.rgb[(size_t(y) * 480 + x) * 3 + c]);
  return band;
}

TEST(IdleMap, PresentsNoMoreThanAHandfulOfFramesOnceStarted) {
  // Start-up presents its splash and the first map frames; after that nothing changes.
  size_t presented[2] = {};
  const int frames[2] = {60, 300};
  for (int i = 0; i < 2; ++i) {
    IdleProgramFolder p;
    RunResult r = p.Run(frames[i]);
    ASSERT_EQ(r.status, 0) << r.out << p.Log();
    presented[i] = p.Snapshots().size();
  }
  ASSERT_GT(presented[0], 0u);
  // The clock on the screen may turn a minute during the run.
  EXPECT_LE(presented[1], presented[0] + 3) << presented[0] << " presents in 60 frames";
}

// The default view is tilted and follows the position; the skin's "+" and "-" buttons lie in
// its bottom bar.
TEST(IdleMap, ZoomButtonsChangeTheScaleOfTheTiltedView) {
  struct Case {
    const char* name;
    const char* taps;
  } cases[] = {{"out", "80 tap 198 598\n85 tap 198 598\n90 tap 198 598\n"},
               {"in", "80 tap 118 598\n85 tap 118 598\n90 tap 118 598\n95 tap 118 598\n"
                      "100 tap 118 598\n"}};
  for (const Case& c : cases) {
    IdleProgramFolder before, after;
    ASSERT_EQ(before.Run(120).status, 0) << before.Log();
    after.SetInput(c.taps);
    ASSERT_EQ(after.Run(120).status, 0) << after.Log();
    ASSERT_FALSE(before.Snapshots().empty());
    ASSERT_FALSE(after.Snapshots().empty());
    const std::vector<uint8_t> untouched = ScaleBar(before.Snapshots().back());
    const std::vector<uint8_t> zoomed = ScaleBar(after.Snapshots().back());
    ASSERT_FALSE(untouched.empty());
    EXPECT_NE(untouched, zoomed) << c.name << ": the scale bar did not change";
    program_test::KeepArtefact(after.Snapshots().back(),
                               std::string("nivalo_zoomed_") + c.name + ".png");
  }
}

}  // namespace
}  // namespace nivalo
