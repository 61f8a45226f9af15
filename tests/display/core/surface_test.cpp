/*
 * Tests the life of a surface: creating its 565 buffer, lending the pixels out through a lock or a
 * device context, clipping, colour conversion and release. A surface depends on its device, whose
 * display must be open and whose orientation must still be the one the surface was created under.
 * Calls made in the wrong state must return a specific error code, so many tests walk through the
 * states in order. Each Screen is declared before the surfaces that use its device, so it outlives
 * them.
 */
#include <gtest/gtest.h>

#include "display/graphics.h"
#include "display_fixture.h"

namespace nivalo {

using display_test::Screen;

TEST(ColourTest, PacksColourrefTo565) {
  struct Case {
    COLORREF colour;
    uint16_t packed;
  };
  // A COLORREF holds red in its low byte, while 565 holds red in the top five bits. Low bits are
  // cut, not rounded: 0x00080408 leaves one unit in each channel, 0x0800 + 0x0020 + 0x0001 =
  // 0x0821, and 0x00070307 leaves nothing.
  const Case cases[] = {{0x00FF00FF, 0xF81F}, {0x00FFFFFF, 0xFFFF}, {0x000000FF, 0xF800},
                        {0x0000FF00, 0x07E0}, {0x00FF0000, 0x001F}, {0x00000000, 0x0000},
                        {0x00080408, 0x0821}, {0x00070307, 0x0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(display_test::Hex(c.colour));
    EXPECT_EQ(ColourTo565(c.colour), c.packed);
  }
}

TEST(SurfaceTest, CreateAllocatesEvenSizedBuffer) {
  Screen screen;
  ASSERT_EQ(screen.openStatus, GFX_OK);
  Surface s(&screen.device);
  ASSERT_EQ(s.Create(0, 5, 3), GFX_OK);
  // Both sides are rounded up to even: 6 x 4 pixels of 2 bytes make 48, while the reported size
  // stays 5 x 3.
  EXPECT_EQ(s.bufferSize(), 48u);
  EXPECT_EQ(s.flags(), SURFACE_SYSTEM_MEMORY);
  EXPECT_EQ(s.GetWidth(), 5);
  EXPECT_EQ(s.GetHeight(), 3);
  // Portrait 565 display: rows of even width, top to bottom.
  EXPECT_EQ(s.layout(), (SurfaceLayout{1, 6, 0}));
  // Zero size is a valid request that leaves the surface without pixels, and it may be repeated.
  EXPECT_EQ(s.Create(0, 0, 0), GFX_OK);
  EXPECT_FALSE(s.HasPixels());
  EXPECT_EQ(s.Create(0, 0, 0), GFX_OK);
}

TEST(SurfaceTest, CreateRefusesBadFlags) {
  Screen screen;
  Surface s(&screen.device);
  for (uint32_t flags : {0x300u, 0xE00u, 0x400u, 0x208u, 0x1000u, 0x800u}) {
    SCOPED_TRACE(display_test::Hex(flags));
    EXPECT_EQ(s.Create(flags, 4, 4), GFX_E_INVALIDARG);
  }
  // Unsupported is a separate answer from invalid: 0x400 alone is malformed, but together with
  // 0x200 it gets this code.
  EXPECT_EQ(s.Create(0x200, 4, 4), GFX_E_UNSUPPORTED);
  EXPECT_EQ(s.Create(0x600, 4, 4), GFX_E_UNSUPPORTED);
}

TEST(SurfaceTest, CreateRefusesSizesThatWouldOverflow) {
  Screen screen;
  Surface s(&screen.device);
  EXPECT_EQ(s.Create(0, -2, 4), GFX_E_INVALIDARG);
  EXPECT_EQ(s.Create(0, 4, -1), GFX_E_INVALIDARG);
  // The buffer would need 9.8 billion bytes; a 32-bit product would wrap to about 1.2 billion and
  // allocate far too little.
  EXPECT_EQ(s.Create(0, 70000, 70000), GFX_E_OUTOFMEMORY);
  // Rounding this side up to even gives 0x80000000, which no longer fits a signed 32-bit integer.
  EXPECT_EQ(s.Create(0, 0x7FFFFFFF, 0x7FFFFFFF), GFX_E_OUTOFMEMORY);
  EXPECT_FALSE(s.HasPixels());
  // Missing pixels are reported ahead of the null argument; once the surface is created, the same
  // call gives GFX_E_INVALIDARG.
  EXPECT_EQ(s.Lock(nullptr), GFX_E_NOT_INITIALISED);
}

TEST(SurfaceTest, CreateNeedsOpenDisplayAndUnlockedOrdinarySurface) {
  GraphicsDevice device;
  Surface s(&device);
  EXPECT_EQ(s.Create(0, 4, 4), GFX_E_WRONG_MODE);
  Screen screen;
  EXPECT_EQ(screen.display.Create(0, 4, 4), GFX_E_DISPLAY_SURFACE);
  Surface t(&screen.device);
  ASSERT_EQ(t.Create(0, 4, 4), GFX_OK);
  PixelView v;
  ASSERT_EQ(t.Lock(&v), GFX_OK);
  // Replacing the buffer now would leave the pointer in v dangling.
  EXPECT_EQ(t.Create(0, 8, 8), GFX_E_LOCKED);
}

TEST(SurfaceTest, RecreateKeepsBufferAtSameOrTransposedSize) {
  Screen screen;
  Surface s(&screen.device);
  ASSERT_EQ(s.Create(0, 240, 320), GFX_OK);
  RECT clip{10, 10, 20, 20};
  ASSERT_EQ(s.SetClipRect(&clip), GFX_OK);
  uint16_t* before = s.pixels();
  // The same size keeps the buffer and the clip rectangle but takes the new flags.
  ASSERT_EQ(s.Create(SURFACE_SYSTEM_MEMORY | SURFACE_NO_BOUNDS_CHECK, 240, 320), GFX_OK);
  EXPECT_EQ(s.pixels(), before);
  EXPECT_EQ(s.clipRect(), clip);
  EXPECT_EQ(s.flags(), SURFACE_SYSTEM_MEMORY | SURFACE_NO_BOUNDS_CHECK);
  // Swapped sides need the same number of bytes, so the buffer stays, but the clip rectangle is
  // dropped because it was set for the old shape.
  ASSERT_EQ(s.Create(0, 320, 240), GFX_OK);
  EXPECT_EQ(s.pixels(), before);
  EXPECT_EQ(s.clipRect(), RECT{});
  EXPECT_EQ(s.GetWidth(), 320);
  ASSERT_EQ(s.Create(0, 100, 100), GFX_OK);
  EXPECT_EQ(s.bufferSize(), 100u * 100 * 2);
}

TEST(SurfaceTest, ColourKeySurvivesReleaseAndClearZeroes) {
  Screen screen;
  Surface s(&screen.device);
  s.SetColourKey(0xFF00FF);
  ASSERT_EQ(s.Create(SURFACE_CLEAR, 3, 3), GFX_OK);
  // The loop covers the padding too: 3 x 3 is stored as 4 x 4, so 16 pixels must be zero.
  for (uint32_t i = 0; i < s.bufferSize() / 2; ++i) ASSERT_EQ(s.pixels()[i], 0);
  s.Release();
  COLORREF key = 0;
  EXPECT_EQ(s.GetColourKey(&key), GFX_OK);
  EXPECT_EQ(key, 0xFF00FFu);
  EXPECT_EQ(s.GetColourKey(nullptr), GFX_E_INVALIDARG);
}

TEST(SurfaceTest, LockUnlockStates) {
  Screen screen;
  Surface s(&screen.device);
  PixelView v;
  EXPECT_EQ(s.Lock(&v), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(s.Unlock(), GFX_E_NOT_INITIALISED);
  ASSERT_EQ(s.Create(0, 7, 5), GFX_OK);
  EXPECT_EQ(s.Lock(nullptr), GFX_E_INVALIDARG);
  EXPECT_EQ(s.Unlock(), GFX_E_WRONG_STATE);
  v.colorKey = 0x123456;
  ASSERT_EQ(s.Lock(&v), GFX_OK);
  EXPECT_EQ(v.width, 7);
  EXPECT_EQ(v.height, 5);
  EXPECT_EQ(v.xStep, 2);
  // Steps in the view count bytes, unlike those of layout(): width 7 is padded to 8 pixels, or 16
  // bytes a row.
  EXPECT_EQ(v.yStep, 16);
  EXPECT_EQ(v.format, PIXEL_FORMAT_565);
  EXPECT_EQ(v.bits, reinterpret_cast<uint8_t*>(s.PixelAddress(0, 0)));
  EXPECT_EQ(v.colorKey, 0x123456u);  // not touched
  EXPECT_EQ(s.Lock(&v), GFX_E_LOCKED);
  EXPECT_EQ(s.FillRect(nullptr, 0, 0, nullptr), GFX_E_LOCKED);
  EXPECT_EQ(s.Unlock(), GFX_OK);
}

TEST(SurfaceTest, DeviceContextCopiesPixelsOutAndBack) {
  Screen screen;
  auto s = screen.Make(3, 2, 0x0000FF);
  HDC dc = nullptr;
  EXPECT_EQ(s->GetDC(nullptr), GFX_E_INVALIDARG);
  EXPECT_EQ(s->ReleaseDC(nullptr), GFX_E_INVALIDARG);
  ASSERT_EQ(s->GetDC(&dc), GFX_OK);
  ASSERT_NE(dc, nullptr);
  // Rows of the device context are padded to even width as well, hence the 1 * 4 + 2 index below.
  EXPECT_EQ(dc->width, 4);
  EXPECT_EQ(dc->masks[0], 0xF800u);
  EXPECT_EQ(dc->bits[0], 0xF800);
  // A surface lent through GetDC can only be given back through ReleaseDC, which copies the edited
  // pixels home.
  EXPECT_EQ(s->Unlock(), GFX_E_DC_OUT);
  EXPECT_EQ(s->GetDC(&dc), GFX_E_LOCKED);
  dc->bits[1 * 4 + 2] = 0x001F;  // pixel (2, 1)
  ASSERT_EQ(s->ReleaseDC(dc), GFX_OK);
  EXPECT_EQ(s->PixelAt(2, 1), 0x001F);
  EXPECT_EQ(s->PixelAt(0, 0), 0xF800);
  EXPECT_EQ(s->ReleaseDC(dc), GFX_E_WRONG_STATE);
  PixelView v;
  ASSERT_EQ(s->Lock(&v), GFX_OK);
  // This pointer is not a device context, so the call has to be refused on the surface's state,
  // not on what the pointer leads to.
  HDC other = reinterpret_cast<HDC>(&v);
  EXPECT_EQ(s->ReleaseDC(other), GFX_E_WRONG_STATE);  // locked, but no device context out
}

TEST(SurfaceTest, ClipRectIsLimitedToTheSurface) {
  Screen screen;
  Surface s(&screen.device);
  EXPECT_EQ(s.SetClipRect(nullptr), GFX_E_NOT_INITIALISED);
  ASSERT_EQ(s.Create(0, 240, 320), GFX_OK);
  const RECT outside{300, 300, 400, 400};
  ASSERT_EQ(s.SetClipRect(&outside), GFX_OK);
  // Each edge is limited on its own: right becomes min(400, 240) = 240, left of the 300 on the
  // left edge. Such an empty rectangle does not block drawing, as the fill below reaches (100,
  // 100).
  EXPECT_EQ(s.clipRect(), (RECT{300, 300, 240, 320}));  // empty: no clipping
  EXPECT_EQ(s.FillRect(nullptr, 0xFFFFFF, 0, nullptr), GFX_OK);
  EXPECT_EQ(s.PixelAt(100, 100), 0xFFFF);
  const RECT reversed{50, 60, -10, 10};
  ASSERT_EQ(s.SetClipRect(&reversed), GFX_OK);
  // Reversed edges are put in order first, giving {-10, 10, 50, 60}, and then the left edge is
  // raised to 0.
  EXPECT_EQ(s.clipRect(), (RECT{0, 10, 50, 60}));
  ASSERT_EQ(s.SetClipRect(nullptr), GFX_OK);
  EXPECT_EQ(s.clipRect(), (RECT{0, 0, 240, 320}));
}

TEST(SurfaceTest, ColourToNativeAndDisplayMemory) {
  Screen screen;
  auto s = screen.Make(2, 2);
  uint32_t v = 0;
  EXPECT_EQ(s->ColourToNative(0xFF00FF, nullptr), GFX_E_INVALIDARG);
  EXPECT_EQ(s->ColourToNative(0xFF00FF, &v), GFX_OK);
  EXPECT_EQ(v, 0xF81Fu);
  Surface empty(&screen.device);
  // Conversion needs a created surface, although no pixel is read or written.
  EXPECT_EQ(empty.ColourToNative(0, &v), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(s->IsDisplayMemory(), GFX_E_NOT_DISPLAY_MEMORY);
  EXPECT_EQ(s->CheckDisplayMemory(), GFX_E_NOT_DISPLAY_MEMORY);
}

TEST(SurfaceTest, OrientationChangeMakesOldSurfacesStale) {
  Screen screen;
  auto s = screen.Make(10, 20);
  ASSERT_EQ(screen.display.SetOrientation(ORIENT_90), GFX_OK);
  PixelView v;
  EXPECT_EQ(s->Lock(&v), GFX_E_WRONG_MODE);
  EXPECT_EQ(s->FillRect(nullptr, 0, 0, nullptr), GFX_E_WRONG_MODE);
  // Creating the surface again stamps it with the current orientation, which makes it usable.
  ASSERT_EQ(s->Create(0, 20, 10), GFX_OK);
  EXPECT_EQ(s->stamp(), ORIENT_90);
  EXPECT_EQ(s->Lock(&v), GFX_OK);
}

TEST(SurfaceTest, NativeOrientationSurfaceRefusesDrawing) {
  Screen screen;
  Surface s(&screen.device);
  // Creation succeeds with this flag; the refusal comes only when something is drawn.
  ASSERT_EQ(s.Create(SURFACE_NATIVE_ORIENTATION, 4, 4), GFX_OK);
  EXPECT_EQ(s.FillRect(nullptr, 0, 0, nullptr), GFX_E_NATIVE_ORIENTATION);
  EXPECT_EQ(s.DrawLine(0, 0, 3, 3, 0, 0, nullptr), GFX_E_NATIVE_ORIENTATION);
}

// Construction alone gives a valid device with default state, but the display stays closed until
// it is opened separately.
TEST(DeviceTest, FreshDeviceState) {
  GraphicsDevice device;
  ASSERT_TRUE(device.IsValid());
  const DeviceState& s = *device.state();
  EXPECT_EQ(s.nativeOrientation, ORIENT_0);
  EXPECT_EQ(s.currentOrientation, ORIENT_0);
  EXPECT_EQ(s.systemFontColour, 0xFFFFFFu);
  EXPECT_FALSE(s.open);
  EXPECT_EQ(s.builtinFont.filled, 91);
}

}  // namespace nivalo
