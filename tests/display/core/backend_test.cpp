/*
 * Checks how a display back end is picked from environment variables, and what the caller learns
 * when none can be made. The chooser tests set variables through a scoped helper, call
 * CreateDisplayBackend and look at either the returned object or the error text. The snapshot test
 * takes the other route: it opens a Screen directly from a config, presents twice and reads the
 * written PNG files back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "display_fixture.h"
#include "platform/display_backend.h"
#include "platform/fb_display.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, since the pointer from getenv may stop being
    // valid once the environment changes. had_ keeps "was unset" apart from "was set to an empty
    // string", which the destructor must restore differently.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace

TEST(BackendChooserTest, UnknownNameListsTheValidOnes) {
  ScopedEnv display("NIVALO_DISPLAY", "vga");
  std::string error;
  EXPECT_EQ(platform::CreateDisplayBackend(error), nullptr);
  for (const char* name : {"vga", "sdl", "fb", "headless"}) {
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

TEST(BackendChooserTest, HeadlessWithScreenSize) {
  ScopedEnv display("NIVALO_DISPLAY", "headless");
  ScopedEnv screen("NIVALO_SCREEN", "320x200");
  std::string error;
  auto backend = platform::CreateDisplayBackend(error);
  ASSERT_NE(backend, nullptr) << error;
  EXPECT_STREQ(backend->Name(), "headless");
  const platform::DisplayProperties p = backend->GxGetDisplayProperties();
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 200);
  // This nests inside `screen` on the same variable. Destructors run in reverse, so "320x200"
  // comes back first and then the value from before the test.
  ScopedEnv bad("NIVALO_SCREEN", "320by200");
  EXPECT_EQ(platform::CreateDisplayBackend(error), nullptr);
  EXPECT_NE(error.find("NIVALO_SCREEN"), std::string::npos);
}

TEST(BackendChooserTest, ParseScreenSize) {
  struct Case {
    const char* text;
    bool ok;
    int32_t w, h;
  };
  // Either case of the separator is accepted, but a zero or absent side, trailing text and 99999
  // are refused.
  const Case cases[] = {{"480x640", true, 480, 640}, {"800X480", true, 800, 480},
                        {"0x10", false, 0, 0},       {"10x", false, 0, 0},
                        {"x10", false, 0, 0},        {"10x10x", false, 0, 0},
                        {"99999x10", false, 0, 0},   {"", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t w = 0, h = 0;
    EXPECT_EQ(platform::ParseScreenSize(c.text, w, h), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
  int32_t w, h;
  EXPECT_FALSE(platform::ParseScreenSize(nullptr, w, h));
}

TEST(HeadlessDisplayTest, SnapshotsEachPresentedFrame) {
  testing_support::TempFolder folder;
  platform::HeadlessConfig config = platform::HeadlessConfig::Portrait565(8, 6);
  config.snapshotFolder = folder.native();
  display_test::Screen screen(config);
  ASSERT_EQ(screen.openStatus, GFX_OK);
  const RECT dot{2, 3, 3, 4};
  ASSERT_EQ(screen.back().FillRect(&dot, 0x0000FF, 0, nullptr), GFX_OK);
  ASSERT_EQ(screen.display.Present(), GFX_OK);
  // Nothing is drawn between the two calls, yet both must write a file: numbering follows
  // presents, not changes.
  ASSERT_EQ(screen.display.Present(), GFX_OK);
  platform::RgbImage image;
  ASSERT_TRUE(platform::ReadPngRgb(folder.native() + "/frame_00002.png", image));
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 6);
  // Pixel (2, 3) in rows of 8 with 3 bytes each starts at byte (3 * 8 + 2) * 3 = 78.
  const uint8_t* red = &image.rgb[(3 * 8 + 2) * 3];
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(image.rgb[0], 0);
  EXPECT_TRUE(platform::ReadPngRgb(folder.native() + "/frame_00001.png", image));
  EXPECT_FALSE(platform::ReadPngRgb(folder.native() + "/frame_00003.png", image));
}

TEST(BackendChooserTest, FrameBufferThatCannotOpenSaysWhy) {
  std::string error;
  EXPECT_EQ(platform::FbDisplay::Create("/nonexistent/fb0", error), nullptr);
  EXPECT_NE(error.find("/nonexistent/fb0 cannot be opened"), std::string::npos) << error;
  // This path does open, so the failure has to come from the later check of what was opened.
  EXPECT_EQ(platform::FbDisplay::Create("/dev/null", error), nullptr);
  EXPECT_NE(error.find("not a frame buffer"), std::string::npos) << error;
}

}  // namespace nivalo
