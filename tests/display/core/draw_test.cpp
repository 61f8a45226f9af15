/*
 * Checks the drawing calls of Surface, from fills and lines to stretched, turned and recoloured
 * copies, against 16-bit values worked out by hand. A test takes a Screen for its device, makes
 * small surfaces with Make or Numbered, performs the call and compares with PixelsMatch; nothing
 * is presented. The expected picture comes from a formula in a lambda or from a second surface
 * drawn in another way. Colours handed to the calls are COLORREF values with red in the low byte,
 * while pixels read back are 565, so 0x0000FF is read back as 0xF800.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "display/blit_effects.h"
#include "display/pixel_ops.h"
#include "display_fixture.h"

namespace nivalo {

using display_test::PixelsMatch;
using display_test::Screen;

namespace {
constexpr uint16_t kWhite = 0xFFFF;
// The same white in the form the calls take; kWhite is the form that pixels are compared in.
constexpr COLORREF kWhiteRef = 0xFFFFFF;

// Fills the words in order, and their meaning depends on the call. Fills read alpha from word 0.
// Blits read the solid colour from word 0, alpha from word 1, and the angle or hue from word 2.
// Word 3 is the zoom in percent or the effect colour, and word 4 is the centre x or the effect
// strength, with the centre y in word 5.
BlitParams Args(std::initializer_list<uint32_t> words) {
  BlitParams p;
  int i = 0;
  for (uint32_t w : words) p.word[i++] = w;
  return p;
}

// A source whose every pixel is distinct: value = 1 + x + 16 * y.
std::unique_ptr<Surface> Numbered(Screen& screen, int32_t w, int32_t h) {
  // Counting from 1 keeps 0 free to mean "not drawn". The values stay distinct up to a width of
  // 16; beyond that they repeat, as (16, 0) and (0, 1) both give 17.
  auto s = screen.Make(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) *s->PixelAddress(x, y) = uint16_t(1 + x + 16 * y);
  }
  return s;
}
}  // namespace

TEST(BlendTest, WorkedValues) {
  // Alpha 200 becomes a weight of 25 out of 32. Red and blue give 31 * 25 / 32 = 24 and green
  // gives 63 * 25 / 32 = 49, rounded down, which packs to 0xC638.
  EXPECT_EQ(Blend565(0x0000, 0xFFFF, 200 >> 3), 0xC638);
  EXPECT_EQ(Half565(0x0000, 0xFFFF), 0x7BEF);
  EXPECT_EQ(Blend565(0x1234, 0xFFFF, 0), 0x1234);
  // Blending towards a darker colour borrows across lanes exactly as the formula says.
  EXPECT_EQ(Blend565(0xFFFF, 0x0000, 16), 0x7BEF);
}

TEST(PixelOpsTest, FillPixels16MatchesPlainFillAtEveryAlignmentAndLength) {
  // The furthest write is at offset 2 + 69 pixels, so 80 entries always leave untouched ones
  // behind the fill. The 0xAAAA in them reveals a write past either end, and a count of 0 must
  // change nothing.
  std::vector<uint16_t> buffer(80);
  for (int offset = 0; offset < 3; ++offset) {
    for (uint32_t count = 0; count < 70; ++count) {
      std::fill(buffer.begin(), buffer.end(), 0xAAAA);
      FillPixels16(buffer.data() + offset, count, 0x1357);
      for (size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= size_t(offset) && i < size_t(offset) + count;
        ASSERT_EQ(buffer[i], inside ? 0x1357 : 0xAAAA) << "offset " << offset << " count " << count;
      }
    }
  }
}

TEST(FillRectTest, ClippingAndBounds) {
  Screen screen;
  auto s = screen.Make(40, 30);
  const RECT clip{0, 0, 5, 5};
  // With a clip rectangle set, a fill that misses it entirely is a success that draws nothing, not
  // an error.
  ASSERT_EQ(s->SetClipRect(&clip), GFX_OK);
  const RECT away{10, 10, 20, 20};
  EXPECT_EQ(s->FillRect(&away, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*s, [](int, int) { return 0; }));

  auto t = screen.Make(40, 30);
  const RECT thin{10, 10, 10, 20};
  // Surface t has had no clip rectangle set yet, so empty and reversed rectangles are refused.
  EXPECT_EQ(t->FillRect(&thin, kWhiteRef, 0, nullptr), GFX_E_CLIPPED);
  const RECT reversed{20, 10, 10, 20};
  EXPECT_EQ(t->FillRect(&reversed, kWhiteRef, 0, nullptr), GFX_E_CLIPPED);
  // Passing null turns clipping on with the whole surface as its limit. The reversed rectangle is
  // then put in order and filled, where the same call failed a moment ago.
  ASSERT_EQ(t->SetClipRect(nullptr), GFX_OK);
  EXPECT_EQ(t->FillRect(&reversed, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*t, [](int x, int y) {
    return x >= 10 && x < 20 && y >= 10 && y < 20 ? kWhite : 0;
  }));
}

TEST(FillRectTest, BoundsCheckAndItsSafeSkip) {
  Screen screen;
  auto s = screen.Make(20, 20);
  const RECT left{-5, 0, 10, 10};
  // The rectangle starts 5 pixels left of the surface. Without clipping the call is refused as a
  // whole, and the part that would fit is not drawn either.
  EXPECT_EQ(s->FillRect(&left, kWhiteRef, 0, nullptr), GFX_E_CLIPPED);
  EXPECT_TRUE(PixelsMatch(*s, [](int, int) { return 0; }));
  // Skipping the check never writes outside the surface: the rectangle is cut to it.
  ASSERT_EQ(s->Create(SURFACE_NO_BOUNDS_CHECK, 20, 20), GFX_OK);
  // Of the rectangle from -5 to 10 only columns 0 to 9 remain. The other pixels are expected to be
  // 0 straight after Create, with no fill in between.
  EXPECT_EQ(s->FillRect(&left, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*s, [](int x, int y) { return x < 10 && y < 10 ? kWhite : 0; }));
}

TEST(FillRectTest, AlphaRule) {
  Screen screen;
  auto s = screen.Make(4, 4, 0x00FF00);  // green 0x07E0
  const RECT r{0, 0, 2, 2};
  BlitParams a = Args({0});
  // Alpha 0 is a valid request that leaves the pixels alone. The range ends at 255, and the flag
  // without parameters is an error because there is no alpha to read.
  EXPECT_EQ(s->FillRect(&r, kWhiteRef, DRAW_ALPHA, &a), GFX_OK);
  EXPECT_EQ(s->PixelAt(0, 0), 0x07E0);
  a = Args({256});
  EXPECT_EQ(s->FillRect(&r, kWhiteRef, DRAW_ALPHA, &a), GFX_E_INVALIDARG);
  EXPECT_EQ(s->FillRect(&r, kWhiteRef, DRAW_ALPHA, nullptr), GFX_E_INVALIDARG);
  a = Args({128});
  ASSERT_EQ(s->FillRect(&r, 0x0000FF, DRAW_ALPHA, &a), GFX_OK);  // red over green
  // Alpha 128 uses the halving formula. Half the green is 0x07C0 >> 1 = 0x03E0 and half the red is
  // 0x7C00 & 0x7BEF = 0x7800, where the mask drops the bit that slid into the green lane; the sum
  // is 0x7BE0.
  EXPECT_EQ(s->PixelAt(1, 1), ((0x07E0 & 0xF7DF) >> 1) + ((0xF800 >> 1) & 0x7BEF));
  EXPECT_EQ(s->PixelAt(2, 2), 0x07E0);
  a = Args({200});
  auto black = screen.Make(4, 4);
  ASSERT_EQ(black->FillRect(nullptr, kWhiteRef, DRAW_ALPHA, &a), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*black, [](int, int) { return 0xC638; }));
  a = Args({255});
  ASSERT_EQ(black->FillRect(nullptr, 0x0000FF, DRAW_ALPHA, &a), GFX_OK);
  // Alpha 255 must give the exact colour. The blend weight of 255 >> 3 = 31 out of 32 would leave
  // a trace of the earlier 0xC638.
  EXPECT_EQ(black->PixelAt(3, 3), 0xF800);
}

TEST(FillRectTest, WholeSurfaceFastPathEqualsPartialFill) {
  Screen screen;
  auto a = screen.Make(7, 5);
  ASSERT_EQ(a->FillRect(nullptr, 0x123456, 0, nullptr), GFX_OK);
  auto b = screen.Make(7, 5);
  const RECT all{0, 0, 7, 5};
  // The explicit rectangle and the opaque alpha ask for the same result by another route. The 7 x
  // 5 size gives an odd number of pixels, so a fill working in pairs must also handle the last
  // one.
  BlitParams opaque = Args({255});
  ASSERT_EQ(b->FillRect(&all, 0x123456, DRAW_ALPHA, &opaque), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*a, [&](int x, int y) { return b->PixelAt(x, y); }));
}

TEST(DrawLineTest, DirectionDoesNotMatter) {
  Screen screen;
  auto a = screen.Make(10, 10);
  auto b = screen.Make(10, 10);
  ASSERT_EQ(a->DrawLine(5, 9, 5, 2, kWhiteRef, 0, nullptr), GFX_OK);
  ASSERT_EQ(b->DrawLine(5, 2, 5, 9, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*a, [&](int x, int y) { return b->PixelAt(x, y); }));
  // Both end points belong to the line: it covers y = 2 to 9, the last row of the surface.
  EXPECT_TRUE(PixelsMatch(*a, [](int x, int y) { return x == 5 && y >= 2 ? kWhite : 0; }));
}

TEST(DrawLineTest, BresenhamPixels) {
  Screen screen;
  auto s = screen.Make(6, 4);
  ASSERT_EQ(s->DrawLine(4, 2, 0, 0, kWhiteRef, 0, nullptr), GFX_OK);
  // At slope 1/2, x = 1 and x = 3 fall exactly between two rows, and both take the lower row. The
  // steep line below settles its ties alike, stepping early as seen from the upper end, so the
  // result does not depend on which end is given first.
  const std::set<std::pair<int, int>> want{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  EXPECT_TRUE(PixelsMatch(*s, [&](int x, int y) { return want.count({x, y}) ? kWhite : 0; }));
  auto steep = screen.Make(4, 6);
  ASSERT_EQ(steep->DrawLine(2, 0, 0, 4, kWhiteRef, 0, nullptr), GFX_OK);
  const std::set<std::pair<int, int>> want2{{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}};
  EXPECT_TRUE(PixelsMatch(*steep, [&](int x, int y) { return want2.count({x, y}) ? kWhite : 0; }));
}

TEST(DrawLineTest, LeavingTheSurfaceIsRefusedUnlessClipped) {
  Screen screen;
  auto s = screen.Make(10, 10);
  // As with fills, a line that leaves an unclipped surface is refused whole, with none of its
  // inner pixels drawn.
  EXPECT_EQ(s->DrawLine(-5, 5, 20, 5, kWhiteRef, 0, nullptr), GFX_E_CLIPPED);
  EXPECT_TRUE(PixelsMatch(*s, [](int, int) { return 0; }));
  ASSERT_EQ(s->SetClipRect(nullptr), GFX_OK);
  EXPECT_EQ(s->DrawLine(-5, 5, 20, 5, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*s, [](int, int y) { return y == 5 ? kWhite : 0; }));
  EXPECT_EQ(s->DrawLine(-5, -5, -1, -1, kWhiteRef, 0, nullptr), GFX_OK);  // clipped away
}

TEST(DrawLineTest, ClipLineMovesEndPointsToTheBoundary) {
  const RECT clip{0, 0, 10, 10};
  int32_t x0 = -10, y0 = 0, x1 = 10, y1 = 10;
  ASSERT_TRUE(ClipLine(clip, x0, y0, x1, y1));
  // The clip's last row and column are 9. On this line y = 5 at x = 0, which gives the first
  // point, and y = 9 is reached at x = -10 + 9 * 2 = 8, which gives the second.
  EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{0, 5, 8, 9}));
  x0 = -10, y0 = 0, x1 = 10, y1 = 20;  // y = x + 10 passes below the corner
  EXPECT_FALSE(ClipLine(clip, x0, y0, x1, y1));
  x0 = 2, y0 = -4, x1 = 2, y1 = 30;
  ASSERT_TRUE(ClipLine(clip, x0, y0, x1, y1));
  EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{2, 0, 2, 9}));
  x0 = 20, y0 = 0, x1 = 30, y1 = 5;
  EXPECT_FALSE(ClipLine(clip, x0, y0, x1, y1));
  // The difference in x alone is 4000000000, more than a signed 32-bit integer holds, so the
  // clipping has to compute in a wider type.
  x0 = -2000000000, y0 = 1, x1 = 2000000000, y1 = 8;  // products beyond 32 bits
  ASSERT_TRUE(ClipLine(clip, x0, y0, x1, y1));
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 9);
  EXPECT_TRUE(ClipLine(RECT{}, x0, y0, x1, y1));  // empty clip accepts everything
}

TEST(DrawLineTest, AntialiasedLines) {
  Screen screen;
  auto diag = screen.Make(5, 5);
  ASSERT_EQ(diag->DrawLine(0, 0, 3, 3, kWhiteRef, DRAW_ANTIALIAS, nullptr), GFX_OK);
  // Full coverage in the antialiased path is a weight of 31 out of 32, not a plain write. White
  // over black therefore gives 0xF7BE, and comparing with kWhite would fail.
  const uint16_t full = Blend565(0, kWhite, 31);
  EXPECT_TRUE(PixelsMatch(*diag, [&](int x, int y) { return x == y && x < 4 ? full : 0; }));

  auto shallow = screen.Make(8, 4);
  ASSERT_EQ(shallow->DrawLine(0, 0, 6, 2, kWhiteRef, DRAW_ANTIALIAS, nullptr), GFX_OK);
  EXPECT_EQ(shallow->PixelAt(0, 0), full);
  EXPECT_EQ(shallow->PixelAt(6, 2), full);
  // slope 1/3: inner steps at accumulator 0x5555, 0xAAAA, 0xFFFF, 0x5554 (after a carry), ...
  const int32_t f1 = 0x5555 >> 8;
  // Here f1 is 85. The pixel on the line's row gets (255 - 85) >> 3 = 21; the one below gets 85 ^
  // 254 = 171 and so (255 - 171) >> 3 = 10. The two weights add up to 31, the full coverage above.
  EXPECT_EQ(shallow->PixelAt(1, 0), Blend565(0, kWhite, (255 - f1) >> 3));
  EXPECT_EQ(shallow->PixelAt(1, 1), Blend565(0, kWhite, (255 - (f1 ^ 254)) >> 3));
  EXPECT_EQ(shallow->PixelAt(7, 0), 0);
  EXPECT_EQ(shallow->PixelAt(0, 3), 0);
}

TEST(DrawRectTest, OutlineShapes) {
  Screen screen;
  auto s = screen.Make(10, 10);
  const RECT one{3, 3, 4, 4};
  ASSERT_EQ(s->DrawRect(&one, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*s, [](int x, int y) { return x == 3 && y == 3 ? kWhite : 0; }));
  auto t = screen.Make(10, 10);
  // This box is only two rows high, so its top and bottom edges touch and the outline looks like a
  // filled bar.
  const RECT flat{1, 1, 6, 3};
  ASSERT_EQ(t->DrawRect(&flat, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*t, [](int x, int y) { return x >= 1 && x < 6 && (y == 1 || y == 2) ? kWhite : 0; }));
  auto u = screen.Make(10, 10);
  const RECT box{6, 6, 1, 1};  // reversed: normalised
  ASSERT_EQ(u->DrawRect(&box, kWhiteRef, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*u, [](int x, int y) {
    const bool in = x >= 1 && x < 6 && y >= 1 && y < 6;
    return in && (x == 1 || x == 5 || y == 1 || y == 5) ? kWhite : 0;
  }));
  // A width of 0 has no outline to draw and is refused, while the reversed box before it was put
  // in order and drawn.
  const RECT empty{2, 2, 2, 5};
  EXPECT_EQ(u->DrawRect(&empty, kWhiteRef, 0, nullptr), GFX_E_CLIPPED);
}

TEST(BlitTest, SolidColourOnlyFillsWithoutReadingTheSource) {
  Screen screen;
  auto dst = screen.Make(30, 30);
  auto src = screen.Make(30, 30);
  // The source rectangle only supplies the size, 10 x 10. The source is black, so red in the
  // destination shows that its pixels were not used.
  const RECT sr{10, 10, 20, 20};
  BlitParams p = Args({0x0000FF});
  ASSERT_EQ(dst->Blit(0, 0, src.get(), &sr, BLIT_SOLID_COLOUR, &p), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*dst, [](int x, int y) { return x < 10 && y < 10 ? 0xF800 : 0; }));
  EXPECT_EQ(dst->Blit(0, 0, src.get(), &sr, BLIT_SOLID_COLOUR, nullptr), GFX_E_INVALIDARG);
}

TEST(BlitTest, StatusPaths) {
  Screen screen;
  auto dst = screen.Make(10, 10);
  auto src = screen.Make(4, 4);
  EXPECT_EQ(dst->Blit(0, 0, nullptr, nullptr, 0, nullptr), GFX_E_INVALIDARG);
  // This surface never had Create called on it. The status is the same with and without a source
  // rectangle, so the check does not depend on taking the size from the surface.
  Surface empty(&screen.device);
  EXPECT_EQ(dst->Blit(0, 0, &empty, nullptr, 0, nullptr), GFX_E_NOT_INITIALISED);
  const RECT some{0, 0, 2, 2};
  EXPECT_EQ(dst->Blit(0, 0, &empty, &some, 0, nullptr), GFX_E_NOT_INITIALISED);
  // The copy would end at 8 + 4 = 12 on a surface 10 wide. The next case fails on the other side:
  // its rectangle reaches 6 in a source of 4.
  EXPECT_EQ(dst->Blit(8, 8, src.get(), nullptr, 0, nullptr), GFX_E_CLIPPED);
  const RECT outside{2, 2, 6, 6};
  EXPECT_EQ(dst->Blit(0, 0, src.get(), &outside, 0, nullptr), GFX_E_CLIPPED);
  PixelView v;
  // A locked source blocks the copy just as a locked destination would be expected to matter for
  // Present; it must be unlocked before the parameter checks below can be reached.
  ASSERT_EQ(src->Lock(&v), GFX_OK);
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, 0, nullptr), GFX_E_LOCKED);
  src->Unlock();
  BlitParams p = Args({0, 300});
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, BLIT_ALPHA, &p), GFX_E_INVALIDARG);
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, BLIT_ALPHA, nullptr), GFX_E_INVALIDARG);
}

TEST(BlitTest, ClipShrinksSourceAlike) {
  Screen screen;
  auto src = Numbered(screen, 8, 8);
  auto dst = screen.Make(20, 20);
  const RECT clip{5, 6, 9, 20};
  ASSERT_EQ(dst->SetClipRect(&clip), GFX_OK);
  ASSERT_EQ(dst->Blit(3, 3, src.get(), nullptr, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*dst, [&](int x, int y) -> uint16_t {
    // The source covers 3 to 10 in both directions, and the clip leaves columns 5 to 8 and rows 6
    // to 10. The source start has to move along: destination (5, 6) must read source (2, 3), not
    // (0, 0).
    if (x < 5 || x >= 9 || y < 6 || y >= 11) return 0;
    return src->PixelAt(x - 3, y - 3);
  }));
}

TEST(BlitTest, KeyedSolidAndAlphaCopies) {
  Screen screen;
  auto src = screen.Make(4, 1, 0x0000FF);  // red
  *src->PixelAddress(1, 0) = ColourTo565(0xFF00FF);
  // Pixel 1 holds the key colour, but the key counts only when BLIT_COLOUR_KEY is passed: the
  // first case copies it like the others. With a solid colour the source is still read, to decide
  // which pixels to leave out.
  src->SetColourKey(0xFF00FF);
  struct Case {
    uint32_t flags;
    uint32_t alpha;
    uint16_t keyed, other;  // results over green at the key pixel and the others
  };
  const uint16_t green = 0x07E0, red = 0xF800, blue = 0x001F;
  const Case cases[] = {
      {0, 0, 0xF81F, red},
      {BLIT_COLOUR_KEY, 0, green, red},
      {BLIT_COLOUR_KEY | BLIT_SOLID_COLOUR, 0, green, blue},
      {BLIT_ALPHA, 128, Half565(green, 0xF81F), Half565(green, red)},
      {BLIT_COLOUR_KEY | BLIT_ALPHA, 128, green, Half565(green, red)},
      {BLIT_COLOUR_KEY | BLIT_ALPHA, 64, green, Blend565(green, red, 8)},
      {BLIT_COLOUR_KEY | BLIT_ALPHA, 0, green, green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The destination is made anew for each case because the alpha results depend on the green
    // underneath.
    auto dst = screen.Make(4, 1, 0x00FF00);
    // Both words are passed every time; a case without the matching flag must ignore them, so blue
    // appears only in the solid case.
    BlitParams p = Args({0xFF0000, c.alpha});
    ASSERT_EQ(dst->Blit(0, 0, src.get(), nullptr, c.flags, &p), GFX_OK);
    EXPECT_EQ(dst->PixelAt(1, 0), c.keyed);
    EXPECT_EQ(dst->PixelAt(0, 0), c.other);
    EXPECT_EQ(dst->PixelAt(3, 0), c.other);
  }
}

TEST(BlitTest, LineCopiesMatchWholeBufferCopy) {
  Screen screen;
  auto src = Numbered(screen, 9, 7);
  auto whole = screen.Make(9, 7);
  ASSERT_EQ(whole->Blit(0, 0, src.get(), nullptr, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*whole, [&](int x, int y) { return src->PixelAt(x, y); }));
  auto shifted = screen.Make(9, 7);
  // Eight columns at x = 1 no longer span both surfaces from edge to edge, so the copy cannot be
  // done as one block. Column 0 must stay black.
  const RECT part{0, 0, 8, 7};
  ASSERT_EQ(shifted->Blit(1, 0, src.get(), &part, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*shifted, [&](int x, int y) -> uint16_t {
    return x == 0 ? 0 : src->PixelAt(x - 1, y);
  }));
}

TEST(StretchBlitTest, NearestNeighbourSamples) {
  Screen screen;
  auto src = Numbered(screen, 4, 1);
  auto dst = screen.Make(8, 2);
  ASSERT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr, 0, nullptr), GFX_OK);
  // Destination x reads source x * 4 / 8, rounded down, so each source pixel appears twice. The
  // single source row likewise serves both destination rows.
  const int want[] = {0, 0, 1, 1, 2, 2, 3, 3};
  EXPECT_TRUE(PixelsMatch(*dst, [&](int x, int) { return src->PixelAt(want[x], 0); }));

  auto big = Numbered(screen, 100, 50);
  auto twice = screen.Make(200, 100);
  ASSERT_EQ(twice->StretchBlit(nullptr, big.get(), nullptr, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*twice, [&](int x, int y) { return big->PixelAt(x / 2, y / 2); }));
}

TEST(StretchBlitTest, MirrorsAndKey) {
  Screen screen;
  auto src = Numbered(screen, 3, 2);
  auto dst = screen.Make(3, 2);
  ASSERT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr, BLIT_MIRROR_X | BLIT_MIRROR_Y, nullptr),
            GFX_OK);
  // With both flags the last column and row come first: destination (0, 0) reads source (2, 1).
  EXPECT_TRUE(PixelsMatch(*dst, [&](int x, int y) { return src->PixelAt(2 - x, 1 - y); }));
  src->SetColourKey(0);
  *src->PixelAddress(1, 0) = 0;
  auto keyed = screen.Make(6, 2, 0xFFFFFF);
  ASSERT_EQ(keyed->StretchBlit(nullptr, src.get(), nullptr, BLIT_COLOUR_KEY, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*keyed, [&](int x, int y) -> uint16_t {
    // The key pixel (1, 0) is stretched over columns 2 and 3 of row 0, and there the white
    // background has to survive.
    return y == 0 && x / 2 == 1 ? kWhite : src->PixelAt(x / 2, y);
  }));
}

TEST(StretchBlitTest, StatusPathsAndZeroSizes) {
  Screen screen;
  auto src = Numbered(screen, 4, 4);
  auto dst = screen.Make(8, 8);
  // The centre is read from the parameters, so this flag without them is an error.
  EXPECT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr, BLIT_CENTRE, nullptr), GFX_E_INVALIDARG);
  BlitParams zoom0 = Args({0, 0, 0, 0});
  // A zoom of 0 shrinks the picture to nothing. That counts as success with no pixel drawn, while
  // the empty destination rectangle below is refused.
  EXPECT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr, BLIT_ZOOM, &zoom0), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*dst, [](int, int) { return 0; }));
  const RECT flat{2, 2, 2, 6};
  EXPECT_EQ(dst->StretchBlit(&flat, src.get(), nullptr, 0, nullptr), GFX_E_CLIPPED);
  EXPECT_EQ(dst->StretchBlit(nullptr, nullptr, nullptr, 0, nullptr), GFX_E_INVALIDARG);
  const RECT outside{4, 4, 12, 12};
  EXPECT_EQ(dst->StretchBlit(&outside, src.get(), nullptr, 0, nullptr), GFX_E_CLIPPED);
  BlitParams solid = Args({0x0000FF});
  const RECT part{1, 1, 3, 3};
  // A null source was refused above, but a solid colour needs no source pixels, so here it is
  // allowed.
  ASSERT_EQ(dst->StretchBlit(&part, nullptr, nullptr, BLIT_SOLID_COLOUR, &solid), GFX_OK);
  EXPECT_EQ(dst->PixelAt(2, 2), 0xF800);
  EXPECT_EQ(dst->PixelAt(3, 3), 0);
}

TEST(StretchBlitTest, ClippedStretchMatchesUnclipped) {
  Screen screen;
  auto src = Numbered(screen, 4, 4);
  auto plain = screen.Make(8, 8);
  ASSERT_EQ(plain->StretchBlit(nullptr, src.get(), nullptr, 0, nullptr), GFX_OK);
  auto clipped = screen.Make(8, 8);
  const RECT clip{2, 2, 6, 6};
  ASSERT_EQ(clipped->SetClipRect(&clip), GFX_OK);
  // Clipping must cut the result without restarting the sampling: destination (2, 2) still reads
  // source (1, 1), as in the unclipped picture.
  ASSERT_EQ(clipped->StretchBlit(nullptr, src.get(), nullptr, 0, nullptr), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*clipped, [&](int x, int y) -> uint16_t {
    return x >= 2 && x < 6 && y >= 2 && y < 6 ? plain->PixelAt(x, y) : 0;
  }));
}

TEST(RotateTest, NoTurnReproducesTheSource) {
  Screen screen;
  // An even size has its centre between pixels and an odd one in the middle of a pixel. Both must
  // come back unshifted, which would show a rounding error of half a pixel.
  for (int size : {4, 5}) {
    SCOPED_TRACE(size);
    auto src = Numbered(screen, size, size);
    auto dst = screen.Make(size, size);
    BlitParams p = Args({0, 0, 0, 100});
    ASSERT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr, BLIT_ROTATE | BLIT_ZOOM, &p), GFX_OK);
    EXPECT_TRUE(PixelsMatch(*dst, [&](int x, int y) { return src->PixelAt(x, y); }));
  }
}

TEST(RotateTest, QuarterTurnAndZoom) {
  Screen screen;
  auto src = Numbered(screen, 4, 4);
  auto dst = screen.Make(4, 4);
  // The angle is in hundredths of a degree, so 9000 is a quarter turn. It goes clockwise: the top
  // left pixel of the result reads source (0, 3), the bottom left.
  BlitParams p = Args({0, 0, 9000});
  ASSERT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr, BLIT_ROTATE, &p), GFX_OK);
  EXPECT_TRUE(PixelsMatch(*dst, [&](int x, int y) { return src->PixelAt(y, 3 - x); }));

  auto zoomed = screen.Make(8, 8);
  BlitParams z = Args({0, 0, 0, 200});
  ASSERT_EQ(zoomed->StretchBlit(nullptr, src.get(), nullptr, BLIT_ZOOM, &z), GFX_OK);
  // Twice the size around the middle: destination (x, y) takes source (x / 2, y / 2) shifted
  // so that the centres meet.
  EXPECT_TRUE(PixelsMatch(*zoomed, [&](int x, int y) { return src->PixelAt(x / 2, y / 2); }));
}

// With a turn, the mirror flags walk the destination rows and lines backwards: the turned
// picture comes out mirrored inside the destination rectangle (not the source mirrored and then
// turned, which differs for any angle but 0 and 180 degrees).
TEST(RotateTest, MirrorFlagsMirrorTheTurnedPicture) {
  Screen screen;
  auto src = Numbered(screen, 6, 4);
  // A quarter turn mirrored left to right is the transpose of the source.
  auto transposed = screen.Make(4, 4);
  BlitParams quarter = Args({0, 0, 9000});
  // The source is 6 x 4; limiting both sides to 4 x 4 makes the turned picture fit the surface
  // exactly.
  const RECT square{0, 0, 4, 4};
  ASSERT_EQ(transposed->StretchBlit(&square, src.get(), &square, BLIT_ROTATE | BLIT_MIRROR_X, &quarter),
            GFX_OK);
  // The plain turn reads source (y, 3 - x), and replacing x by 3 - x for the mirror leaves (y, x).
  EXPECT_TRUE(PixelsMatch(*transposed, [&](int x, int y) { return src->PixelAt(y, x); }));
  for (uint32_t angle : {9000u, 3000u, 21000u}) {
    // Words 4 and 5 put the centre at (5, 4), the middle pixel of the 11 x 9 surface, so the
    // mirrored picture stays around the same pixel.
    BlitParams p = Args({0, 0, angle, 0, 5, 4});
    auto plain = screen.Make(11, 9);
    ASSERT_EQ(plain->StretchBlit(nullptr, src.get(), nullptr, BLIT_ROTATE | BLIT_CENTRE, &p), GFX_OK);
    int drawn = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) drawn += plain->PixelAt(x, y) != 0;
    // The source has 24 pixels and none of them is 0. Requiring at least 20 to arrive keeps the
    // mirror checks from passing on two empty pictures.
    ASSERT_GE(drawn, 20);
    for (uint32_t mirror : {BLIT_MIRROR_X, BLIT_MIRROR_Y, BLIT_MIRROR_X | BLIT_MIRROR_Y}) {
      SCOPED_TRACE(::testing::Message() << "angle " << angle << " mirror " << mirror);
      auto mirrored = screen.Make(11, 9);
      ASSERT_EQ(mirrored->StretchBlit(nullptr, src.get(), nullptr, BLIT_ROTATE | BLIT_CENTRE | mirror, &p),
                GFX_OK);
      EXPECT_TRUE(PixelsMatch(*mirrored, [&](int x, int y) {
        // The last column is 10 and the last row is 8, so these are the mirrored positions in the
        // destination.
        return plain->PixelAt(mirror & BLIT_MIRROR_X ? 10 - x : x, mirror & BLIT_MIRROR_Y ? 8 - y : y);
      }));
    }
  }
}

TEST(RotateTest, SolidShapeWithClip) {
  Screen screen;
  auto src = screen.Make(4, 2);
  auto dst = screen.Make(10, 10);
  // This clip covers the whole surface, so it must not change the shape.
  const RECT clip{0, 0, 10, 10};
  ASSERT_EQ(dst->SetClipRect(&clip), GFX_OK);
  BlitParams p = Args({0x0000FF, 0, 9000, 0, 5, 5});
  ASSERT_EQ(dst->StretchBlit(nullptr, src.get(), nullptr,
                             BLIT_SOLID_COLOUR | BLIT_ROTATE | BLIT_CENTRE, &p),
            GFX_OK);
  // A 4 x 2 shape turned a quarter around (5, 5): 2 wide and 4 high.
  EXPECT_TRUE(PixelsMatch(*dst, [](int x, int y) -> uint16_t {
    return x >= 4 && x < 6 && y >= 3 && y < 7 ? 0xF800 : 0;
  }));
}

TEST(EffectTest, FormulasOnKnownPixels) {
  BlitParams grey = Args({0, 0, 0, 0x808080});
  // Half grey turns white into 0x7BEF, the same value Half565 gives for white over black.
  EXPECT_EQ(ApplyEffect(BLIT_MULTIPLY, 0xFFFF, grey), 0x7BEF);
  BlitParams black = Args({0, 0, 0, 0});
  EXPECT_EQ(ApplyEffect(BLIT_MULTIPLY, 0xFFFF, black), 0);
  EXPECT_EQ(ApplyEffect(BLIT_SCREEN, 0x0000, black), 0);
  BlitParams white = Args({0, 0, 0, 0xFFFFFF});
  EXPECT_EQ(ApplyEffect(BLIT_SCREEN, 0x0000, white), 0xFFFF);
  // Overlay: dark channels multiply by 2C/255, light ones screen.
  EXPECT_EQ(ApplyEffect(BLIT_OVERLAY, 0x0000, white), 0x0000);
  // White's channels expand to 248 and 252, so they are 7 and 3 short of 255. With C = 0 that
  // gives 255 - 13 = 242 for red and blue and 255 - 5 = 250 for green.
  EXPECT_EQ(ApplyEffect(BLIT_OVERLAY, 0xFFFF, black), Pack565(255 - ((255 * 7) >> 7), 255 - ((255 * 3) >> 7), 255 - ((255 * 7) >> 7)));
  // Tint with black: the luminance sum is 0, so d = 1 and everything above it ramps to white.
  EXPECT_EQ(ApplyEffect(BLIT_TINT, 0xFFFF, black), Pack565(248, 248, 248));
  EXPECT_EQ(ApplyEffect(BLIT_TINT, 0x0000, black), 0);
  // Hue outside -180..180 leaves the luminance only.
  BlitParams far = Args({0, 0, 500});
  // For effects word 2 is a hue in whole degrees, unlike the turn angle, so 500 is out of range.
  const uint16_t g = ApplyEffect(BLIT_HUE_ROTATE, 0xF800, far);
  int32_t r, gg, b;
  Channels565(g, r, gg, b);
  // Pure red has (248 * 76) >> 8 = 73 as its luminance; the mask reduces it to 72, the nearest
  // lower step of a 5-bit channel.
  EXPECT_EQ(r & 0xF8, (((0xF8 * 76) >> 8) & 0xF8));
  EXPECT_EQ(b, r);
  BlitParams none = Args({0, 0, 0});
  for (uint16_t p : {uint16_t(0xF800), uint16_t(0x07E0), uint16_t(0x001F), uint16_t(0x8410)}) {
    int32_t r0, g0, b0, r1, g1, b1;
    Channels565(p, r0, g0, b0);
    Channels565(ApplyEffect(BLIT_HUE_ROTATE, p, none), r1, g1, b1);
    // A hue of 0 should give the pixel back, but only nearly: 16 allows for two steps of a 5-bit
    // channel lost to rounding.
    EXPECT_NEAR(r1, r0, 16) << p;
    EXPECT_NEAR(g1, g0, 16) << p;
    EXPECT_NEAR(b1, b0, 16) << p;
  }
}

TEST(EffectTest, BlitWithEffectsStrengthAndAlpha) {
  Screen screen;
  auto src = screen.Make(2, 1, 0xFFFFFF);
  src->SetColourKey(0);
  *src->PixelAddress(1, 0) = 0;
  auto dst = screen.Make(2, 1, 0x0000FF);
  BlitParams p = Args({0, 0, 0, 0x808080, 0});
  // A strength has nothing to act on without an effect flag, so it is refused alone. An effect
  // without parameters is refused as well, and a strength may not exceed 255.
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, BLIT_EFFECT_STRENGTH, &p), GFX_E_INVALIDARG);
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, BLIT_MULTIPLY, nullptr), GFX_E_INVALIDARG);
  p.word[4] = 256;
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, BLIT_MULTIPLY | BLIT_EFFECT_STRENGTH, &p),
            GFX_E_INVALIDARG);
  p.word[4] = 128;
  ASSERT_EQ(dst->Blit(0, 0, src.get(), nullptr, BLIT_MULTIPLY | BLIT_EFFECT_STRENGTH | BLIT_COLOUR_KEY, &p),
            GFX_OK);
  // Strength 128 stops halfway between the source pixel 0xFFFF and its multiplied form 0x7BEF. The
  // key pixel is left out of the effect and the destination stays red.
  EXPECT_EQ(dst->PixelAt(0, 0), Half565(0xFFFF, 0x7BEF));
  EXPECT_EQ(dst->PixelAt(1, 0), 0xF800);  // keyed
  auto over = screen.Make(1, 1, 0x0000FF);
  p.word[1] = 128;
  const RECT first{0, 0, 1, 1};
  // Screening white leaves it white, so the result is simply white at half alpha over red. Word 4
  // still holds 128 but has no influence, because the strength flag is not passed.
  ASSERT_EQ(over->Blit(0, 0, src.get(), &first, BLIT_SCREEN | BLIT_ALPHA, &p), GFX_OK);
  EXPECT_EQ(over->PixelAt(0, 0), Half565(0xF800, 0xFFFF));
}

}  // namespace nivalo
