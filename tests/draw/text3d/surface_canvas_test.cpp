#include <gtest/gtest.h>

#include <memory>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/image_bitmap.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "platform/headless_display.h"
#include "text3d_fixture.h"

namespace nivalo {

namespace {

// An opened headless display and a surface canvas over its back buffer.
struct ScreenFixture : ::testing::Test {
  ScreenFixture()
      : backend(platform::HeadlessConfig::Portrait565(120, 160)), display(&device) {
    EXPECT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
    canvas = std::make_unique<SurfaceCanvas>(&device, &display);
  }
  ~ScreenFixture() override {
    canvas.reset();
    display.Close();
  }
  Surface& back() { return *display.GetBackBuffer(); }
  bool Attach() {
    PixelView view;
    DescribeSurface(&view, &back());
    return canvas->Attach(view);
  }

  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  std::unique_ptr<SurfaceCanvas> canvas;
};

TEST_F(ScreenFixture, AttachLocksAndSuspensionsNest) {
  EXPECT_EQ(canvas->GetDevice(), &device);
  EXPECT_EQ(canvas->GetView().owner, &back());
  ASSERT_TRUE(Attach());
  EXPECT_NE(canvas->GetBitsInUse(), nullptr);
  EXPECT_EQ(back().Lock(nullptr), GFX_E_INVALIDARG);
  PixelView probe;
  EXPECT_EQ(back().Lock(&probe), GFX_E_LOCKED);
  EXPECT_EQ(canvas->GetDepthBuffer().width, 120);
  EXPECT_EQ(canvas->GetDepthBuffer().height, 160);

  EXPECT_TRUE(canvas->SuspendDrawing());
  EXPECT_FALSE(canvas->SuspendDrawing());
  EXPECT_EQ(canvas->GetBitsInUse(), nullptr);
  EXPECT_FALSE(canvas->ResumeDrawing());  // still suspended once
  EXPECT_EQ(canvas->GetBitsInUse(), nullptr);
  EXPECT_TRUE(canvas->ResumeDrawing());
  EXPECT_NE(canvas->GetBitsInUse(), nullptr);
  canvas->Detach();
  EXPECT_EQ(back().Lock(&probe), GFX_OK);  // detaching unlocked it
  back().Unlock();
}

TEST_F(ScreenFixture, FillReportsWhetherTheFillHappened) {
  ASSERT_TRUE(Attach());
  EXPECT_EQ(canvas->FillRect(RECT{2, 3, 11, 7}, 0x0000FF), 1);
  EXPECT_NE(canvas->GetBitsInUse(), nullptr);  // relocked afterwards
  canvas->SuspendDrawing();
  EXPECT_EQ(back().PixelAt(2, 3), 0xF800);
  EXPECT_EQ(back().PixelAt(11, 7), 0xF800);
  EXPECT_NE(back().PixelAt(12, 7), 0xF800);
  // On a suspended canvas the fill still happens; the depth of suspension is kept.
  EXPECT_EQ(canvas->FillRect(RECT{20, 20, 21, 21}, 0x00FF00), 1);
  EXPECT_EQ(canvas->SuspendCount(), 1u);
  EXPECT_EQ(canvas->GetBitsInUse(), nullptr);
  EXPECT_EQ(back().PixelAt(21, 21), 0x07E0);
  canvas->ResumeDrawing();
  // A fill the graphics layer refuses is reported as not done: the surface is locked by
  // someone else while the canvas is suspended.
  canvas->SuspendDrawing();
  PixelView lock;
  ASSERT_EQ(back().Lock(&lock), GFX_OK);
  EXPECT_EQ(canvas->FillRect(RECT{0, 0, 5, 5}, 0xFFFFFF), 0);
  back().Unlock();
  canvas->ResumeDrawing();
}

TEST_F(ScreenFixture, ClipSetsTheSurfaceClipExclusive) {
  ASSERT_TRUE(Attach());
  const RECT clip{10, 10, 20, 20};
  EXPECT_TRUE(canvas->SetClipRect(&clip));
  EXPECT_EQ(canvas->GetClipRect(), clip);
  EXPECT_EQ(back().clipRect(), (RECT{10, 10, 21, 21}));
  EXPECT_NE(canvas->GetBitsInUse(), nullptr);
  const RECT outside{500, 500, 600, 600};
  EXPECT_FALSE(canvas->SetClipRect(&outside));
  EXPECT_TRUE(canvas->SetClipRect(nullptr));
  EXPECT_EQ(canvas->GetClipRect(), (RECT{0, 0, 119, 159}));
}

TEST_F(ScreenFixture, SurfaceBitmapsBlitKeyedAndTurn) {
  ASSERT_TRUE(Attach());
  canvas->Clear(0x000000);
  const COLORREF magenta = 0xFF00FF;
  PixelView bitmap;
  canvas->CreateBitmap(&bitmap, 8, 6, 2, &magenta);
  ASSERT_NE(bitmap.owner, nullptr);
  EXPECT_EQ(bitmap.owner->colourKey(), magenta);
  EXPECT_TRUE(canvas->ClearBitmap(bitmap, magenta));
  bitmap.owner->FillRect(nullptr, 0xFFFFFF, 0, nullptr);
  const RECT half{0, 0, 3, 5};
  bitmap.owner->FillRect(nullptr, magenta, 0, nullptr);
  const RECT right{4, 0, 8, 6};
  bitmap.owner->FillRect(&right, 0x00FF00, 0, nullptr);
  EXPECT_EQ(canvas->DrawBitmapKeyed(30, 40, bitmap, nullptr), 1);
  EXPECT_EQ(canvas->DrawBitmapKeyed(60, 40, bitmap, &half), 1);  // only key pixels: nothing shows
  canvas->SuspendDrawing();
  EXPECT_EQ(back().PixelAt(30, 40), 0x0000);  // key skipped
  EXPECT_EQ(back().PixelAt(34, 40), 0x07E0);
  EXPECT_EQ(back().PixelAt(37, 45), 0x07E0);
  EXPECT_EQ(back().PixelAt(62, 42), 0x0000);
  canvas->ResumeDrawing();
  // The canvas's own rotated copy through a locked bitmap surface.
  PixelView described;
  DescribeSurface(&described, bitmap.owner);
  described.colorKey = magenta;
  EXPECT_EQ(canvas->DrawBitmapRotated(POINT{90, 90}, described, POINT{4, 3}, 0.0f, 1.0f, magenta), 1);
  EXPECT_EQ(canvas->DrawBitmapRotatedKeyed(POINT{60, 120}, described, 45.0f), 1);
  PixelView grey;
  canvas->CreateGreyCopy(&grey, described);
  ASSERT_NE(grey.owner, nullptr);
  EXPECT_EQ(grey.owner->colourKey(), magenta);
  EXPECT_EQ(grey.owner->PixelAt(0, 0), ColourTo565(magenta));  // key pixels copied unchanged
  const uint16_t g = grey.owner->PixelAt(5, 2);
  EXPECT_EQ((g >> 11) & 0x1F, g & 0x1F);  // grey: red and blue equal
  canvas->FreeBitmap(&grey);
  canvas->FreeBitmap(&bitmap);
  EXPECT_EQ(bitmap.owner, nullptr);
}

TEST_F(ScreenFixture, CopyToReportsTheWrittenRectangle) {
  ASSERT_TRUE(Attach());
  canvas->FillRect(RECT{0, 0, 9, 9}, 0x0000FF);
  PixelView target;
  CreateImageBitmap(&target, &device, 20, 20, nullptr);
  ASSERT_NE(target.owner, nullptr);
  canvas->SuspendDrawing();  // the owner suspends around a copy of the whole canvas
  RECT written;
  EXPECT_TRUE(canvas->CopyTo(target, POINT{5, 6}, RECT{0, 0, 9, 9}, &written));
  EXPECT_EQ(written, (RECT{5, 6, 14, 15}));
  EXPECT_EQ(target.owner->PixelAt(14, 15), 0xF800);
  EXPECT_NE(target.owner->PixelAt(15, 15), 0xF800);
  // Past the target's edge the rectangle is clipped; the surface blit itself refuses it.
  canvas->CopyTo(target, POINT{15, 15}, RECT{0, 0, 9, 9}, &written);
  EXPECT_EQ(written, (RECT{15, 15, 19, 19}));
  canvas->ResumeDrawing();
  ReleaseImageBitmap(&target);
}

TEST_F(ScreenFixture, ViewWithoutSurfaceDrawsIntoTheBackBufferView) {
  PixelMemory memory(10, 10);
  EXPECT_TRUE(canvas->Attach(memory.view));
  EXPECT_FALSE(canvas->IsAttached());
  EXPECT_TRUE(canvas->DepthReady());  // the depth cells follow the view in use
  canvas->Detach();
}

TEST_F(ScreenFixture, DeletingThroughCanvasPointerFreesEverything) {
  Canvas* c = new SurfaceCanvas(&device, &display);
  PixelView view;
  DescribeSurface(&view, &back());
  ASSERT_TRUE(c->Attach(view));
  delete c;
  PixelView probe;
  EXPECT_EQ(back().Lock(&probe), GFX_OK);  // unlocked on destruction
  back().Unlock();
}

TEST_F(ScreenFixture, DeviceFontBuildsItsAtlasAsASurfaceAndDraws) {
  DeviceFont font(&device, 1);
  EXPECT_EQ(font.IsCacheEnabled(), 1);
  EXPECT_EQ(font.Charset().size(), 161u);
  font.SetTextColor(0xFFFFFF, 1);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 14), 1);
  ASSERT_NE(font.Atlas().owner, nullptr);
  ASSERT_NE(font.FindGlyph(u'Ж'), nullptr);
  ASSERT_TRUE(Attach());
  canvas->Clear(0x000000);
  PixelView target = canvas->GetView();
  EXPECT_EQ(font.DrawCachedText(target, 5, 5, u"Жук 42", 0), 1);
  // Smooth text straight onto the surface needs it unlocked by the canvas first.
  font.SetStyle(RENDER_SMOOTH);
  EXPECT_EQ(font.DrawTextDirect(target, 5, 30, u"Ёлка", 0), 0);
  canvas->SuspendDrawing();
  EXPECT_EQ(font.DrawTextDirect(target, 5, 30, u"Ёлка", 0), 1);
  int lit = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) lit += back().PixelAt(x, y) != 0;
  EXPECT_GT(lit, 50);
  canvas->ResumeDrawing();
  // Text bitmaps of the mono style are plain memory and freed through slot 5.
  font.SetStyle(RENDER_MONO);
  PixelView text;
  font.RenderTextBitmap(&text, u"Ok", 0);
  ASSERT_NE(text.bits, nullptr);
  EXPECT_EQ(text.owner, nullptr);
  font.FreeBitmap(&text);
}
}  // namespace

}  // namespace nivalo
