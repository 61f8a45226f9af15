/*
 * Takes DisplaySurface through its life on a simulated device: choosing between GAPI and the raw
 * frame buffer, opening, presenting, suspending, turning and closing. A typical test fills in a
 * HeadlessConfig and hands it to Screen, which opens the display, then checks openStatus before it
 * draws. Results are read from status codes, from the shared DeviceState, and from the back end's
 * call counters and native pixels. What is drawn on the back buffer shows in the native pixels
 * once Present has copied it.
 */
#include <gtest/gtest.h>

#include "display/bitmap_font.h"
#include "display_fixture.h"

namespace nivalo {

using display_test::Screen;
using platform::HeadlessConfig;

namespace {
// The default version 502 leaves the raw frame buffer possible. Tests that need the GAPI path pass
// 420, the highest version in this file that rules the raw path out.
HeadlessConfig Facts(int32_t w, int32_t h, uint32_t os = 502) {
  HeadlessConfig c = HeadlessConfig::Portrait565(w, h);
  c.osVersion = os;
  return c;
}
}  // namespace

TEST(DisplayPathTest, ChosenFromDeviceFacts) {
  struct Case {
    const char* name;
    HeadlessConfig facts;
    uint32_t openFlags;
    bool raw;
  };
  auto hp = [](const char16_t* name) {
    HeadlessConfig c = Facts(240, 320);
    // The lower-case maker name here and the capitalised one in hpNoName are both deliberate
    // inputs: the NorthStar rows expect GAPI, so the lower-case form must be recognised as well.
    c.oem = u"hewlett-packard company iPAQ";
    c.hasPlatformName = true;
    c.platformName = name;
    return c;
  };
  HeadlessConfig noRaw = Facts(240, 320);
  noRaw.rawAvailable = false;
  HeadlessConfig shallow = Facts(240, 320);
  // The hook alters the reply to the raw frame buffer query. The query itself still succeeds, so
  // these two configs test the checks on its contents, unlike noRaw, where there is no reply.
  shallow.editRawReply = [](platform::RawFrameBufferInfo& r) { r.bitsPerPixel = 8; };
  HeadlessConfig noPointer = Facts(240, 320);
  noPointer.editRawReply = [](platform::RawFrameBufferInfo& r) { r.framePointer = nullptr; };
  HeadlessConfig hpNoName = Facts(240, 320);
  hpNoName.oem = u"Hewlett-Packard Company";
  const Case cases[] = {
      {"version 4.20 always uses GAPI", Facts(240, 320, 420), 0x8010, false},
      {"version 4.21 may use the raw frame buffer", Facts(240, 320, 421), 0x8010, true},
      {"large raw screen without 0x8000", Facts(480, 640), 0x0010, false},
      {"large raw screen with 0x8000", Facts(480, 640), 0x8020, true},
      {"small raw screen without 0x8000", Facts(240, 320), 0x0010, true},
      {"NorthStar platform", hp(u"NorthStar Platform"), 0x8010, false},
      {"NorthStar platform, other case", hp(u"northstar platform"), 0x8010, false},
      {"other HP platform", hp(u"Zodiac"), 0x8010, true},
      {"HP without the registry value", hpNoName, 0x8010, true},
      {"no escape reply", noRaw, 0x8010, false},
      {"escape reply of 8 bits", shallow, 0x8010, false},
      {"escape reply without pointer", noPointer, 0x8010, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Screen for each row keeps the counters at zero, which the exact count of GAPI opens
    // below relies on.
    Screen screen(c.facts, c.openFlags);
    ASSERT_EQ(screen.openStatus, GFX_OK);
    EXPECT_EQ(screen.state().rawFrameBuffer, c.raw);
    // The raw path must not open GAPI at all; the other path opens it exactly once.
    EXPECT_EQ(screen.backend.gapiOpenCalls(), c.raw ? 0 : 1);
    EXPECT_EQ(screen.state().openFlags, c.openFlags);
    EXPECT_TRUE(screen.state().frameBracketing);
  }
}

TEST(DisplayPathTest, RawReplyFormatAndSwappedSize) {
  HeadlessConfig c555 = Facts(240, 320);
  // This reply makes the display 555. The drawing calls work in 565 and refuse it with
  // GFX_E_WRONG_MODE, but Lock still succeeds and reports the format, so a caller can write such
  // pixels itself.
  c555.rawFormat = 2;
  Screen s555(c555);
  ASSERT_EQ(s555.openStatus, GFX_OK);
  EXPECT_EQ(s555.state().format, 0x60u);
  EXPECT_EQ(s555.back().FillRect(nullptr, 0, 0, nullptr), GFX_E_WRONG_MODE);
  uint32_t v;
  EXPECT_EQ(s555.back().ColourToNative(0, &v), GFX_E_WRONG_MODE);
  PixelView view;
  ASSERT_EQ(s555.back().Lock(&view), GFX_OK);
  EXPECT_EQ(view.format, PIXEL_FORMAT_555);

  // Memory of a 320 x 240 landscape frame buffer whose reply gives the portrait size.
  HeadlessConfig landscape;
  // A step in x moves 480 bytes and a step in y moves -2, so a column of 240 pixels is contiguous
  // (240 * 2 = 480). The size must therefore stay 320 x 240 even though the reply below says 240 x
  // 320.
  landscape.props = {320, 240, 480, -2, 16, 0xA0};
  landscape.editRawReply = [](platform::RawFrameBufferInfo& r) {
    r.width = 240;
    r.height = 320;
  };
  Screen s(landscape);
  ASSERT_EQ(s.openStatus, GFX_OK);
  EXPECT_EQ(s.state().width, 320);
  EXPECT_EQ(s.state().height, 240);
  EXPECT_EQ(s.display.GetWidth(), 320);
  // 320 columns of 480 bytes give 153600 bytes.
  EXPECT_EQ(s.display.bufferSize(), 320u * 480);
}

TEST(DisplayPathTest, DisplaySettingsGiveTheOrientation) {
  HeadlessConfig c = Facts(240, 320);
  c.orientationQuery = true;
  c.dmdo = 1;  // DMDO_90
  Screen screen(c);
  ASSERT_EQ(screen.openStatus, GFX_OK);
  EXPECT_EQ(screen.state().nativeOrientation, ORIENT_90);
  EXPECT_EQ(screen.state().currentOrientation, ORIENT_90);
  // The native 240 x 320 screen is turned by 90 degrees from the start, so display and back buffer
  // are both 320 wide.
  EXPECT_EQ(screen.display.GetWidth(), 320);
  EXPECT_EQ(screen.back().GetWidth(), 320);
  // Resume re-reads the native orientation only.
  screen.backend.config().dmdo = 2;
  // Resume is accepted only after Suspend, so the pair is needed to make the display read the
  // setting again.
  ASSERT_EQ(screen.display.Suspend(), GFX_OK);
  ASSERT_EQ(screen.display.Resume(), GFX_OK);
  EXPECT_EQ(screen.state().nativeOrientation, ORIENT_180);
  EXPECT_EQ(screen.state().currentOrientation, ORIENT_90);
  screen.backend.config().dmdo = 7;  // unknown: unchanged
  ASSERT_EQ(screen.display.Suspend(), GFX_OK);
  ASSERT_EQ(screen.display.Resume(), GFX_OK);
  EXPECT_EQ(screen.state().nativeOrientation, ORIENT_180);
}

TEST(DisplayOpenTest, StatusPaths) {
  Screen screen;
  ASSERT_EQ(screen.openStatus, GFX_OK);
  // Opening twice is refused and does not replace the running display.
  EXPECT_EQ(screen.display.Open(0x8010, &screen.backend, 0, 0, 0, 0, 16), GFX_E_ALREADY_OPEN);

  // The same closed surface is used for a row of failing opens, which shows that a refused Open
  // leaves it closed and ready for another try.
  GraphicsDevice device;
  DisplaySurface d(&device);
  platform::HeadlessDisplay backend(Facts(240, 320));
  EXPECT_EQ(d.Open(0x8010, nullptr, 0, 0, 0, 0, 16), GFX_E_INVALIDARG);
  EXPECT_EQ(d.Open(0x8010, &backend, 0, 0, 0, 0, 8), GFX_E_INVALIDARG);
  backend.SetWindowExists(false);
  EXPECT_EQ(d.Open(0x8010, &backend, 0, 0, 0, 0, 0), GFX_E_INVALIDARG);
  backend.SetWindowExists(true);
  backend.config().gapiAvailable = false;
  // These facts would otherwise lead to the raw path, but Open still reports GFX_E_NO_GAPI when
  // GAPI is unavailable. The status also shows that a depth of 0 passes the argument check, where
  // 8 did not.
  EXPECT_EQ(d.Open(0x8010, &backend, 0, 0, 0, 0, 0), GFX_E_NO_GAPI);
  EXPECT_FALSE(device.state()->open);
}

TEST(DisplayOpenTest, WrongDepthClosesGapi) {
  HeadlessConfig c = Facts(240, 320, 420);
  // Version 420 forces GAPI, so the depth of 8 is discovered only after GAPI has been opened. The
  // failure path must close it again, hence the one close call expected below.
  c.props.bitsPerPixel = 8;
  Screen screen(c);
  EXPECT_EQ(screen.openStatus, GFX_E_NOT_16BIT);
  EXPECT_EQ(screen.backend.gapiCloseCalls(), 1);
  EXPECT_FALSE(screen.state().open);
  EXPECT_EQ(screen.display.GetBackBuffer(), nullptr);
}

TEST(DisplayOpenTest, ImplausibleDevicePropertiesAreRefused) {
  HeadlessConfig c = Facts(240, 320, 420);
  // Neighbours in a 16-bit row are 2 bytes apart. With 6 the layout is refused under the same
  // status as a wrong depth.
  c.props.xPitch = 6;  // no contiguous axis
  Screen screen(c);
  EXPECT_EQ(screen.openStatus, GFX_E_NOT_16BIT);
  EXPECT_FALSE(screen.state().open);
}

TEST(DisplayOpenTest, OpenClearsBackBufferAndBuildsFonts) {
  Screen screen;
  ASSERT_EQ(screen.openStatus, GFX_OK);
  EXPECT_EQ(screen.display.GetWidth(), 240);
  EXPECT_EQ(screen.display.GetHeight(), 320);
  // Comparing with the constant, not just testing for non-zero, demands that its bits are all set.
  EXPECT_EQ(screen.display.flags() & SURFACE_SEPARATE_BACK_BUFFER, SURFACE_SEPARATE_BACK_BUFFER);
  EXPECT_EQ(screen.display.kind(), SURFACE_KIND_DISPLAY);
  // Drawing is directed at the back buffer, not at the frame buffer, until Present copies it.
  EXPECT_EQ(screen.state().drawingAddress, screen.back().pixels());
  EXPECT_TRUE(display_test::PixelsMatch(screen.back(), [](int, int) { return 0; }));
  EXPECT_TRUE(screen.state().plainFont->HasTables());
  EXPECT_TRUE(screen.state().outlinedFont->HasTables());
  EXPECT_EQ(screen.state().caps[0], 1u);
}

// This maker string selects a fixed layout with neither GAPI nor frame bracketing. The x pitch of
// -640 is one column of 320 pixels of 2 bytes, stepping backwards: the memory is landscape and its
// columns run from the right.
TEST(DisplayOpenTest, QuirkDeviceUsesStandInMemory) {
  HeadlessConfig c = Facts(240, 320);
  c.oem = u"COMPAQ IPAQ H3870";
  Screen screen(c);
  ASSERT_EQ(screen.openStatus, GFX_OK);
  EXPECT_EQ(screen.state().quirk, 1u);
  EXPECT_FALSE(screen.state().frameBracketing);
  EXPECT_EQ(screen.state().xPitch, -640);
  EXPECT_EQ(screen.state().format, 0xA8u);
  EXPECT_EQ(screen.backend.gapiOpenCalls(), 0);
  ASSERT_EQ(screen.back().FillRect(nullptr, 0x0000FF, 0, nullptr), GFX_OK);
  // One blue pixel at the top left on a red screen shows whether the copy honours that layout.
  // Native (0, 0) must be blue and the far corner red; a mirrored copy would put the blue
  // elsewhere.
  const RECT corner{0, 0, 1, 1};
  ASSERT_EQ(screen.back().FillRect(&corner, 0xFF0000, 0, nullptr), GFX_OK);
  ASSERT_EQ(screen.display.Present(), GFX_OK);
  EXPECT_EQ(screen.backend.NativePixel(0, 0), 0x001F);
  EXPECT_EQ(screen.backend.NativePixel(239, 319), 0xF800);
  EXPECT_EQ(screen.backend.presentedFrames(), 1);

  HeadlessConfig none = c;
  // The layout depends on the fixed frame buffer, so without it the open fails instead of falling
  // back to another path.
  none.fixedFrameBuffer = false;
  Screen refused(none);
  EXPECT_EQ(refused.openStatus, GFX_E_NOT_16BIT);
  EXPECT_FALSE(refused.state().open);
}

TEST(DisplayPresentTest, CopiesBackBufferAndBracketsFrames) {
  Screen gapi(Facts(240, 320, 420));
  ASSERT_EQ(gapi.openStatus, GFX_OK);
  // Open already begins the first frame. Present then ends it and begins the next, so one present
  // leaves two begins and one end, and drawing always happens inside a begun frame.
  EXPECT_EQ(gapi.backend.beginDrawCalls(), 1);
  const RECT r{10, 20, 11, 21};
  ASSERT_EQ(gapi.back().FillRect(&r, 0x00FF00, 0, nullptr), GFX_OK);
  ASSERT_EQ(gapi.display.Present(), GFX_OK);
  EXPECT_EQ(gapi.backend.NativePixel(10, 20), 0x07E0);
  // Right and bottom edges are exclusive, so the rectangle {10, 20, 11, 21} is one pixel and x =
  // 11 stays black.
  EXPECT_EQ(gapi.backend.NativePixel(11, 20), 0);
  EXPECT_EQ(gapi.backend.endDrawCalls(), 1);
  EXPECT_EQ(gapi.backend.beginDrawCalls(), 2);
  EXPECT_EQ(gapi.backend.presentedFrames(), 1);

  Screen raw(Facts(240, 320));
  ASSERT_EQ(raw.display.Present(), GFX_OK);
  // On the raw path there is no GAPI frame to end, but the present is counted all the same.
  EXPECT_EQ(raw.backend.endDrawCalls(), 0);
  EXPECT_EQ(raw.backend.presentedFrames(), 1);
}

TEST(DisplayPresentTest, PassesOnTheStatusOfItsCopy) {
  Screen screen;
  PixelView v;
  ASSERT_EQ(screen.back().Lock(&v), GFX_OK);
  // Present reads the back buffer, so a lock held on it makes the copy fail, and that status
  // reaches the caller. Unlock is enough to recover.
  EXPECT_EQ(screen.display.Present(), GFX_E_LOCKED);
  screen.back().Unlock();
  EXPECT_EQ(screen.display.Present(), GFX_OK);
}

TEST(DisplayStateTest, SuspendResumeAndWindowLoss) {
  Screen screen(Facts(240, 320, 420));
  // Resume needs a preceding Suspend. While suspended, a second Suspend, Present and
  // SetOrientation share the status GFX_E_LOCKED, the same one a held surface lock gives.
  EXPECT_EQ(screen.display.Resume(), GFX_E_WRONG_STATE);
  ASSERT_EQ(screen.display.Suspend(), GFX_OK);
  EXPECT_EQ(screen.display.Suspend(), GFX_E_LOCKED);
  EXPECT_EQ(screen.display.Present(), GFX_E_LOCKED);
  EXPECT_EQ(screen.display.SetOrientation(ORIENT_90), GFX_E_LOCKED);
  ASSERT_EQ(screen.display.Resume(), GFX_OK);
  EXPECT_EQ(screen.backend.suspendCalls(), 1);
  EXPECT_EQ(screen.backend.resumeCalls(), 1);
  // Losing the window makes an open display act as if it were not initialised, without closing it.
  // GAPI is still open at this point, and the Close below accounts for the single close call.
  screen.backend.SetWindowExists(false);
  EXPECT_EQ(screen.display.GetBackBuffer(), nullptr);
  EXPECT_EQ(screen.display.Present(), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(screen.display.Suspend(), GFX_E_NOT_INITIALISED);
  screen.backend.SetWindowExists(true);
  ASSERT_EQ(screen.display.Close(), GFX_OK);
  EXPECT_EQ(screen.backend.gapiCloseCalls(), 1);
  EXPECT_EQ(screen.display.GetBackBuffer(), nullptr);
  EXPECT_EQ(screen.display.Present(), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(screen.display.Suspend(), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(screen.display.Resume(), GFX_E_NOT_INITIALISED);
  // Closing a display that is already closed succeeds, so cleanup code need not track the state.
  EXPECT_EQ(screen.display.Close(), GFX_OK);
}

TEST(DisplayStateTest, CapsLostAndRestore) {
  GraphicsDevice device;
  DisplaySurface closed(&device);
  // The start value 7 makes the later check for 0 meaningful: GetCaps must really write its
  // result.
  uint32_t caps = 7;
  EXPECT_EQ(closed.GetCaps(&caps), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(closed.CheckLost(), GFX_E_NOT_INITIALISED);
  EXPECT_EQ(closed.Restore(), GFX_E_NOT_INITIALISED);
  POINT p;
  EXPECT_EQ(closed.TransformPoint(&p), GFX_E_NOT_INITIALISED);
  Screen screen;
  EXPECT_EQ(screen.display.GetCaps(nullptr), GFX_E_INVALIDARG);
  ASSERT_EQ(screen.display.GetCaps(&caps), GFX_OK);
  EXPECT_EQ(caps, 0u);
  EXPECT_EQ(screen.display.CheckLost(), GFX_E_UNSUPPORTED);
  // The flag is set by hand to reach the lost state. Restore clears it although it returns
  // GFX_E_UNSUPPORTED, which the next CheckLost shows by no longer reporting a lost display.
  screen.state().lost = true;
  EXPECT_EQ(screen.display.CheckLost(), GFX_E_DISPLAY_LOST);
  EXPECT_EQ(screen.display.Restore(), GFX_E_UNSUPPORTED);
  EXPECT_EQ(screen.display.CheckLost(), GFX_E_UNSUPPORTED);
  EXPECT_EQ(screen.display.TransformPoint(nullptr), GFX_E_INVALIDARG);
  EXPECT_EQ(screen.display.GetOrientation(nullptr), GFX_E_INVALIDARG);
}

TEST(OrientationTest, SetOrientationRotatesDisplayAndBackBuffer) {
  Screen screen;
  // Bit 0x10 by itself is no orientation, nor are 0 and 3. Together with a valid orientation the
  // bit is accepted and dropped, as the closed surface at the end shows.
  EXPECT_EQ(screen.display.SetOrientation(16), GFX_E_BAD_ORIENTATION);
  EXPECT_EQ(screen.display.SetOrientation(0), GFX_E_BAD_ORIENTATION);
  EXPECT_EQ(screen.display.SetOrientation(3), GFX_E_BAD_ORIENTATION);
  // Both shapes hold 240 * 320 = 76800 pixels, so turning changes the size and pitches but keeps
  // the same memory. The pointer must be unchanged afterwards.
  uint16_t* buffer = screen.back().pixels();
  ASSERT_EQ(screen.display.SetOrientation(ORIENT_90), GFX_OK);
  uint32_t o = 0;
  ASSERT_EQ(screen.display.GetOrientation(&o), GFX_OK);
  EXPECT_EQ(o, ORIENT_90);
  EXPECT_EQ(screen.display.GetWidth(), 320);
  EXPECT_EQ(screen.display.GetHeight(), 240);
  EXPECT_EQ(screen.back().GetWidth(), 320);
  EXPECT_EQ(screen.back().GetHeight(), 240);
  EXPECT_EQ(screen.back().pixels(), buffer);
  EXPECT_EQ(screen.back().FillRect(nullptr, 0, 0, nullptr), GFX_OK);

  GraphicsDevice device;
  DisplaySurface closed(&device);
  ASSERT_EQ(closed.SetOrientation(ORIENT_270 | 0x10), GFX_OK);  // applies at the next open
  EXPECT_EQ(device.state()->currentOrientation, ORIENT_270);
}

TEST(OrientationTest, TransformPointWorkedExample) {
  Screen screen;
  ASSERT_EQ(screen.display.SetOrientation(ORIENT_90), GFX_OK);
  POINT p{10, 20};
  ASSERT_EQ(screen.display.TransformPoint(&p), GFX_OK);
  // At 90 degrees the new x is counted back from the 320-wide edge, 319 - 20 = 299, and the new y
  // is the old x, 10.
  EXPECT_EQ(p, (POINT{299, 10}));
}

// In every orientation, on frame buffers of every pitch direction, a pixel drawn at the
// transformed point of a native point appears at that native point of the frame buffer; and
// the whole back buffer lands in the frame buffer.
TEST(OrientationTest, EveryLayoutAndTurnAgreeWithTransformPoint) {
  const platform::DisplayProperties layouts[] = {
      {240, 320, 2, 480, 16, 0xA0},     // rows top-down
      {240, 320, -2, -480, 16, 0xA0},   // both reversed
      {240, 320, -640, 2, 16, 0xA8},    // landscape memory, columns from the right
      {240, 320, 640, -2, 16, 0xA8},    // landscape memory, columns from the left, bottom up
  };
  // Three corners catch swapped or mirrored axes, and the uneven inner point catches offsets that
  // happen to cancel at the edges.
  const POINT natives[] = {{0, 0}, {239, 0}, {0, 319}, {17, 203}};
  for (const auto& props : layouts) {
    for (uint32_t o : {ORIENT_0, ORIENT_90, ORIENT_270, ORIENT_180}) {
      SCOPED_TRACE("pitches " + std::to_string(props.xPitch) + "/" + std::to_string(props.yPitch) +
                   " orientation " + std::to_string(o));
      HeadlessConfig c;
      c.props = props;
      c.osVersion = 420;  // GAPI path: the properties are used as given
      Screen screen(c);
      ASSERT_EQ(screen.openStatus, GFX_OK);
      ASSERT_EQ(screen.display.SetOrientation(o), GFX_OK);
      Surface& back = screen.back();
      for (const POINT& n : natives) {
        // Clearing first leaves exactly one white pixel for each point, so a dot from an earlier
        // round cannot satisfy the check.
        ASSERT_EQ(back.FillRect(nullptr, 0, 0, nullptr), GFX_OK);
        POINT p = n;
        ASSERT_EQ(screen.display.TransformPoint(&p), GFX_OK);
        // The transformed point is in back-buffer coordinates; adding 1 to the exclusive edges
        // makes a rectangle of one pixel.
        const RECT dot{p.x, p.y, p.x + 1, p.y + 1};
        ASSERT_EQ(back.FillRect(&dot, 0xFFFFFF, 0, nullptr), GFX_OK);
        ASSERT_EQ(screen.display.Present(), GFX_OK);
        EXPECT_EQ(screen.backend.NativePixel(n.x, n.y), 0xFFFF) << n.x << "," << n.y;
      }
    }
  }
}

// The worked example says a back-buffer blit at x = 1 copies line by line; by the bounds rule
// the 240-wide rectangle at x = 1 leaves the display and is refused, and the rule holds.
TEST(DisplayPresentTest, BackBufferBlitsOntoTheDisplay) {
  Screen screen;
  Surface& back = screen.back();
  // Each row gets one colour from its y, built with one-pixel-high fills, so a row copied to the
  // wrong height is noticed.
  for (int32_t y = 0; y < 320; ++y) {
    const RECT row{0, y, 240, y + 1};
    ASSERT_EQ(back.FillRect(&row, RGB(y, 255 - y, y / 2), 0, nullptr), GFX_OK);
  }
  ASSERT_EQ(screen.display.Blit(0, 0, &back, nullptr, 0, nullptr), GFX_OK);
  EXPECT_TRUE(display_test::PixelsMatch(screen.display, [&](int x, int y) { return back.PixelAt(x, y); }));
  EXPECT_EQ(screen.display.Blit(1, 0, &back, nullptr, 0, nullptr), GFX_E_CLIPPED);
  // With 239 columns the copy at x = 1 ends at 1 + 239 = 240, exactly the display width, and is
  // accepted.
  const RECT narrower{0, 0, 239, 320};
  ASSERT_EQ(screen.display.Blit(1, 0, &back, &narrower, 0, nullptr), GFX_OK);
  EXPECT_TRUE(display_test::PixelsMatch(screen.display, [&](int x, int y) {
    // Column 0 lies outside the second copy, so it still shows what the first, full copy left
    // there.
    return back.PixelAt(x == 0 ? 0 : x - 1, y);
  }));
}

}  // namespace nivalo
