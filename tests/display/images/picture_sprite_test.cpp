// Pictures and sprites, plain (drawn through PixelView::Blit) and on the screen (drawn through
// the surface blits onto the back buffer), and the image bitmaps they load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "display/core/display_fixture.h"
#include "display/image_bitmap.h"
#include "display/images/image_builders.h"
#include "display/picture.h"
#include "display/resources.h"
#include "display/sprite.h"
#include "platform/text.h"
#include "support/temp_folder.h"

namespace nivalo {

using display_test::Screen;
using image_test::Bmp;
using image_test::EncodeRows;

namespace {

class PictureTest : public ::testing::Test {
 protected:
  // A 24-bit BMP whose pixel (x, y) is colour(x, y), 0xRRGGBB.
  std::u16string WriteBmp(const std::string& name, int32_t w, int32_t h,
                          const std::function<uint32_t(int32_t, int32_t)>& colour) {
    Bmp bmp{w, h, 24};
    bmp.pixels = EncodeRows(w, h, 24, false, colour);
    const auto bytes = bmp.File();
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return folder.device() + platform::Utf8ToUtf16(name);
  }
  uint16_t Back(int32_t x, int32_t y) { return screen.back().PixelAt(x, y); }

  Screen screen;
  testing_support::TempFolder folder;
};

// A 4 x 2 picture: left half white, right column magenta (the key), the rest red.
uint32_t PictureColour(int32_t x, int32_t) { return x < 2 ? 0xFFFFFF : x == 3 ? 0xFF00FF : 0xFF0000; }

TEST_F(PictureTest, ScreenPictureLoadsKeyedAndDrawsOpaqueOrTranslucent) {
  ASSERT_EQ(screen.openStatus, GFX_OK);
  const std::u16string path = WriteBmp("pic.bmp", 4, 2, PictureColour);
  ScreenPicture picture(&screen.device, &screen.display);
  picture.LoadFile(path.c_str());
  PixelView view;
  picture.GetPixelView(&view);
  ASSERT_NE(view.owner, nullptr);
  EXPECT_EQ(view.colorKey, kMagentaKey);
  EXPECT_TRUE(picture.ownsImage());

  ASSERT_EQ(screen.back().FillRect(nullptr, 0x000000, 0, nullptr), GFX_OK);
  picture.x = 10;
  picture.y = 20;
  ASSERT_TRUE(picture.Draw());
  EXPECT_EQ(Back(10, 20), 0xFFFF);
  EXPECT_EQ(Back(12, 21), 0xF800);
  EXPECT_EQ(Back(13, 20), 0x0000);  // keyed
  EXPECT_EQ(Back(14, 20), 0x0000);

  // Translucent: drawn at full size, blended over the black background.
  picture.SetAlpha(100);
  picture.x = 30;
  ASSERT_TRUE(picture.Draw());
  EXPECT_NE(Back(30, 20), 0x0000);
  EXPECT_NE(Back(30, 20), 0xFFFF);
  EXPECT_NE(Back(32, 21), 0x0000);
  EXPECT_EQ(Back(33, 20), 0x0000);
  EXPECT_EQ(Back(34, 20), 0x0000);

  // The plain picture's drawing goes through PixelView::Blit onto any view.
  PixelView target;
  PixelView::Allocate(&target, 6, 3, 2, PIXEL_FORMAT_565, nullptr);
  const RECT all{0, 0, 5, 2};
  PixelView::FillRect(&target, &all, 0);
  picture.SetAlpha(255);
  picture.x = 1;
  picture.y = 1;
  ASSERT_TRUE(picture.Picture::DrawOn(target));
  uint16_t p;
  std::memcpy(&p, target.bits + 1 * target.yStep + 1 * 2, 2);
  EXPECT_EQ(p, 0xFFFF);
  std::memcpy(&p, target.bits + 1 * target.yStep + 4 * 2, 2);
  EXPECT_EQ(p, 0x0000);
  // Alpha 254 blends with weight 63/64: white over black.
  PixelView::FillRect(&target, &all, 0);
  picture.SetAlpha(254);
  ASSERT_TRUE(picture.Picture::DrawOn(target));
  std::memcpy(&p, target.bits + 1 * target.yStep + 1 * 2, 2);
  EXPECT_EQ(p, 0xF7DE);
  PixelView::Free(&target);
}

TEST_F(PictureTest, ScreenPictureWithoutImageOrTargetDrawsNothing) {
  ScreenPicture picture(&screen.device, &screen.display);
  picture.LoadFile((folder.device() + u"missing.bmp").c_str());
  PixelView view;
  picture.GetPixelView(&view);
  EXPECT_EQ(view.owner, nullptr);
  EXPECT_FALSE(picture.Draw());
  picture.SetAlpha(10);
  EXPECT_EQ(picture.alpha(), 255);  // no image: alpha unchanged

  ScreenPicture detached(&screen.device, nullptr);
  detached.LoadFile(WriteBmp("a.bmp", 2, 2, PictureColour).c_str());
  EXPECT_FALSE(detached.Draw());
}

TEST_F(PictureTest, SetImageTakesAViewWithoutOwningIt) {
  PixelView shared;
  const COLORREF key = 0x00FF00;
  LoadImageBitmap(&shared, &screen.device, WriteBmp("s.bmp", 4, 2, PictureColour).c_str(), &key);
  ASSERT_NE(shared.owner, nullptr);
  EXPECT_EQ(shared.colorKey, key);
  {
    ScreenPicture picture(&screen.device, &screen.display);
    ASSERT_TRUE(picture.SetImage(shared, false));
    EXPECT_FALSE(picture.ownsImage());
    COLORREF now = 0;
    shared.owner->GetColourKey(&now);
    EXPECT_EQ(now, kMagentaKey);  // the picture keys the shared image magenta
    EXPECT_FALSE(picture.SetImage(PixelView{}, true));
  }
  // The picture is gone; the image it did not own is still there.
  EXPECT_EQ(shared.owner->GetWidth(), 4);
  ReleaseImageBitmap(&shared);
  EXPECT_EQ(shared.owner, nullptr);
}

TEST_F(PictureTest, ProgramBitmapResourceLoadsIntoAPicture) {
  ScreenPicture picture(&screen.device, &screen.display);
  picture.LoadResource(IDB_PROGRAM_ICON);
  PixelView view;
  picture.GetPixelView(&view);
  ASSERT_NE(view.owner, nullptr);
  EXPECT_EQ(view.width, 16);
  PixelView missing;
  LoadResourceImageBitmap(&missing, &screen.device, 4242, nullptr);
  EXPECT_EQ(missing.owner, nullptr);
  LoadResourceImageBitmap(&missing, nullptr, IDB_PROGRAM_ICON, nullptr);
  EXPECT_EQ(missing.bits, nullptr);
}

TEST_F(PictureTest, SelectFrameWalksTheStripAndClampsPastItsEnd) {
  PixelView strip;
  CreateImageBitmap(&strip, &screen.device, 64, 32, nullptr);
  Sprite sprite;
  ASSERT_TRUE(sprite.SetImageFrames(strip, 16, 16));
  EXPECT_TRUE(sprite.SelectFrame(5));
  EXPECT_EQ(sprite.sourceX(), 16);
  EXPECT_EQ(sprite.sourceY(), 16);
  EXPECT_FALSE(sprite.SelectFrame(8));
  EXPECT_EQ(sprite.sourceX(), 0);
  EXPECT_EQ(sprite.sourceY(), 16);
  // Keeping the frame size, or the whole image without one.
  ASSERT_TRUE(sprite.SetImage(strip));
  EXPECT_EQ(sprite.frameWidth(), 16);
  ASSERT_TRUE(sprite.SetImageFrames(strip, 0, 0));
  EXPECT_EQ(sprite.frameWidth(), 64);
  EXPECT_EQ(sprite.frameHeight(), 32);
  EXPECT_FALSE(sprite.SetImageFrames(PixelView{}, 16, 16));
  Sprite empty;
  EXPECT_FALSE(empty.SelectFrame(0));
  EXPECT_FALSE(empty.LoadFile(u"ignored", 4, 4));
  ReleaseImageBitmap(&strip);
}

// A strip of three 2 x 2 frames: red, green, blue, each with a magenta top-left pixel.
uint32_t StripColour(int32_t x, int32_t y) {
  if (x % 2 == 0 && y == 0) return 0xFF00FF;
  const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  return colours[x / 2];
}

TEST_F(PictureTest, ScreenSpriteDrawsTheSelectedFrameKeyed) {
  const std::u16string path = WriteBmp("strip.bmp", 6, 2, StripColour);
  ScreenSprite sprite(&screen.device, &screen.display);
  ASSERT_TRUE(sprite.LoadFile(path.c_str(), 2, 2));
  EXPECT_TRUE(sprite.ownsImage());
  ASSERT_TRUE(sprite.SelectFrame(1));
  ASSERT_EQ(screen.back().FillRect(nullptr, 0x000000, 0, nullptr), GFX_OK);
  sprite.x = 5;
  sprite.y = 6;
  ASSERT_EQ(sprite.Draw(), GFX_OK);
  EXPECT_EQ(Back(5, 6), 0x0000);  // keyed
  EXPECT_EQ(Back(6, 6), 0x07E0);
  EXPECT_EQ(Back(5, 7), 0x07E0);
  EXPECT_EQ(Back(7, 6), 0x0000);

  // The plain drawing onto a view selects the same frame.
  PixelView target;
  PixelView::Allocate(&target, 4, 4, 2, PIXEL_FORMAT_565, nullptr);
  const RECT all{0, 0, 3, 3};
  PixelView::FillRect(&target, &all, 0);
  ASSERT_TRUE(sprite.SelectFrame(2));
  sprite.x = sprite.y = 0;
  ASSERT_EQ(sprite.DrawOn(target), 0);
  uint16_t p;
  std::memcpy(&p, target.bits + target.yStep, 2);
  EXPECT_EQ(p, 0x001F);
  PixelView::Free(&target);

  EXPECT_FALSE(sprite.LoadFile((folder.device() + u"missing.bmp").c_str(), 2, 2));
  EXPECT_NE(sprite.Draw(), GFX_OK);
}

}  // namespace

}  // namespace nivalo
