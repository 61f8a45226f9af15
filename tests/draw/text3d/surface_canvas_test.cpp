#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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

// A bitmap of 8 x 6 with a keyed left half and a green right half.
PixelView HalfGreenBitmap(SurfaceCanvas& canvas) {
  const COLORREF magenta = 0xFF00FF;
  PixelView bitmap;
  canvas.CreateBitmap(&bitmap, 8, 6, 2, &magenta);
  if (bitmap.owner) {
    bitmap.owner->FillRect(nullptr, magenta, 0, nullptr);
    const RECT right{4, 0, 8, 6};
    bitmap.owner->FillRect(&right, 0x00FF00, 0, nullptr);
  }
  return bitmap;
}

int CountPixels(Surface& s, uint16_t value) {
  int n = 0;
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = 0; x < s.GetWidth(); ++x) n += s.PixelAt(x, y) == value;
  return n;
}

// Bitmaps partly outside the canvas show their inside part, with or without a clip set.
TEST_F(ScreenFixture, BitmapsPartlyOutsideShowTheirInsidePart) {
  ASSERT_TRUE(Attach());
  canvas->Clear(0x000000);
  PixelView bitmap = HalfGreenBitmap(*canvas);
  ASSERT_NE(bitmap.owner, nullptr);
  EXPECT_EQ(canvas->DrawBitmapKeyed(-6, 10, bitmap, nullptr), 1);
  EXPECT_EQ(canvas->DrawBitmapKeyed(116, 157, bitmap, nullptr), 1);  // its top-left 4 x 3
  const RECT source{2, 1, 7, 4};
  EXPECT_EQ(canvas->DrawBitmapKeyed(-3, 50, bitmap, &source), 1);   // columns 5..7 of it
  canvas->SuspendDrawing();
  // At x = -6 the green half (columns 4..7) lands on -2..1: columns 0 and 1 show it.
  EXPECT_EQ(back().PixelAt(0, 10), 0x07E0);
  EXPECT_EQ(back().PixelAt(1, 15), 0x07E0);
  EXPECT_EQ(back().PixelAt(2, 10), 0x0000);
  // At (116, 157) the keyed half covers 116..119: nothing shows.
  EXPECT_EQ(back().PixelAt(119, 159), 0x0000);
  // The source columns 2..7 at -3: columns 4..7 of the bitmap land on -1..2.
  EXPECT_EQ(back().PixelAt(0, 50), 0x07E0);
  EXPECT_EQ(back().PixelAt(2, 52), 0x07E0);
  EXPECT_EQ(back().PixelAt(3, 50), 0x0000);
  EXPECT_EQ(back().PixelAt(0, 53), 0x07E0);
  EXPECT_EQ(back().PixelAt(0, 54), 0x0000);  // source rows 1..4 only
  EXPECT_EQ(CountPixels(back(), 0x07E0), 2 * 6 + 3 * 4);
  canvas->ResumeDrawing();
  canvas->FreeBitmap(&bitmap);
}

// Far coordinates reach the graphics layer only as what lies on the surface; its own rectangle
// arithmetic is 64-bit (run under UndefinedBehaviorSanitizer).
TEST_F(ScreenFixture, FarCoordinatesAreClippedWithoutOverflow) {
  ASSERT_TRUE(Attach());
  canvas->Clear(0x000000);
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  EXPECT_EQ(canvas->FillRect(RECT{-2000000000, 10, 2000000000, 12}, 0x0000FF), 1);
  EXPECT_EQ(canvas->FillRect(RECT{0, 150, kMax, kMax}, 0x0000FF), 1);
  EXPECT_EQ(canvas->FillRect(RECT{kMax - 5, 0, kMax, kMax}, 0x00FF00), 1);
  EXPECT_EQ(canvas->FillRect(RECT{kMin, kMin, -1, -1}, 0x00FF00), 1);
  PixelView bitmap = HalfGreenBitmap(*canvas);
  ASSERT_NE(bitmap.owner, nullptr);
  for (POINT at : {POINT{kMax - 3, 5}, POINT{kMax, kMax}, POINT{kMin, 5}, POINT{-2000000000, kMin},
                   POINT{5, kMax - 2}}) {
    EXPECT_EQ(canvas->DrawBitmapKeyed(at.x, at.y, bitmap, nullptr), 1);
  }
  const RECT wide{0, 0, kMax, kMax};
  EXPECT_EQ(canvas->DrawBitmapKeyed(kMax - 3, 5, bitmap, &wide), 1);
  EXPECT_EQ(canvas->DrawBitmapRotatedKeyed(POINT{kMax, kMin}, bitmap, 30.0f), 0);  // centre refused
  canvas->SuspendDrawing();
  EXPECT_EQ(CountPixels(back(), 0xF800), 120 * 3 + 120 * 10);
  EXPECT_EQ(back().PixelAt(0, 11), 0xF800);
  EXPECT_EQ(back().PixelAt(119, 159), 0xF800);
  EXPECT_EQ(CountPixels(back(), 0x07E0), 0);

  // The graphics layer itself, without and with a clip of its own.
  const RECT far{-2000000000, 20, 2000000000, 22};
  EXPECT_EQ(back().FillRect(&far, 0x00FF00, 0, nullptr), GFX_E_CLIPPED);
  EXPECT_EQ(back().Blit(kMax - 3, 5, bitmap.owner, nullptr, 0, nullptr), GFX_E_CLIPPED);
  const RECT farDst{-2000000000, 30, 2000000000, 40};
  EXPECT_EQ(back().StretchBlit(&farDst, bitmap.owner, nullptr, 0, nullptr), GFX_E_CLIPPED);
  const RECT clip{0, 0, 120, 160};
  ASSERT_EQ(back().SetClipRect(&clip), GFX_OK);
  EXPECT_EQ(back().FillRect(&far, 0x00FF00, 0, nullptr), GFX_OK);
  EXPECT_EQ(back().Blit(kMax - 3, 5, bitmap.owner, nullptr, 0, nullptr), GFX_OK);
  EXPECT_EQ(back().Blit(kMin, 5, bitmap.owner, nullptr, 0, nullptr), GFX_OK);
  // Stretched over four billion columns, the visible part maps onto less than one source column.
  const HRESULT stretched = back().StretchBlit(&farDst, bitmap.owner, nullptr, 0, nullptr);
  EXPECT_TRUE(stretched == GFX_OK || stretched == GFX_E_CLIPPED) << stretched;
  BlitParams turn;
  turn.word[2] = 4500;
  const RECT everything{kMin, kMin, kMax, kMax};
  EXPECT_EQ(back().StretchBlit(&everything, bitmap.owner, nullptr, BLIT_ROTATE, &turn), GFX_OK);
  EXPECT_GE(CountPixels(back(), 0x07E0), 120 * 2);  // the far fill's two rows, at least
  EXPECT_EQ(back().PixelAt(0, 20), 0x07E0);
  EXPECT_EQ(back().PixelAt(119, 21), 0x07E0);
  back().SetClipRect(nullptr);
  canvas->ResumeDrawing();
  canvas->FreeBitmap(&bitmap);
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
// The device font draws a highlighted character like the glyph cache font: on the highlight
// background, in the highlight colour, the rest of the text unchanged.
TEST_F(ScreenFixture, DeviceFontHighlightsOnTheSurface) {
  DeviceFont font(&device, 0);
  font.SetStyle(RENDER_SMOOTH);
  font.SetTextColor(0xFFFFFF, 1);
  ASSERT_EQ(font.LoadFontFile(DejaVuSansPath().c_str(), 18), 1);
  ASSERT_TRUE(Attach());
  PixelView target = canvas->GetView();
  auto draw = [&]() {
    canvas->Clear(0x000000);
    canvas->SuspendDrawing();
    EXPECT_EQ(font.DrawTextDirect(target, 3, 4, u"A B C", 0), 1);
    std::vector<uint16_t> pixels;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x) pixels.push_back(back().PixelAt(x, y));
    canvas->ResumeDrawing();
    return pixels;
  };
  const std::vector<uint16_t> plain = draw();
  font.SetHighlight(2, 1, 0x0000FF, 0x00FFFF);
  const std::vector<uint16_t> lit = draw();
  HighlightCell cell;
  ASSERT_TRUE(OnlyTheCellDiffers(plain, lit, 100, 0x0000, ColorToRgb565(0x00FFFF), &cell));
  GlyphImage b;
  ASSERT_EQ(font.RenderGlyph(u'B', &b, GLYPH_METRICS), 1);
  EXPECT_EQ(cell.width(), b.advance + 1);
  EXPECT_EQ(cell.top, 4);
  EXPECT_EQ(cell.bottom, 4 + font.LineHeight());
  Font::FreeGlyphImage(&b);
  int red = 0;
  for (uint16_t p : lit) red += p == 0xF800;
  EXPECT_GT(red, 5);  // fully covered pixels of the highlighted glyph
}

}  // namespace

}  // namespace nivalo
