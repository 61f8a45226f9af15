// Fill, blits (keyed, alpha, stretched, rotated) and present of a 480 x 640 surface, reported
// in megapixels per second (the "Mpix/s" counter).
#include <benchmark/benchmark.h>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "platform/headless_display.h"

namespace nivalo {

namespace {

// The display and the source picture share this size, so an unscaled blit covers the whole back
// buffer and a source half as wide and high stretches by exactly 2.
constexpr int32_t kW = 480, kH = 640;

// Each benchmark builds its own Bench before its timed loop, so opening the display and painting
// the source are not measured. Member order matters: display and source take the address of
// device, and members are destroyed in reverse, so backend and device outlive both.
struct Bench {
  platform::HeadlessDisplay backend{platform::HeadlessConfig::Portrait565(kW, kH)};
  GraphicsDevice device;
  DisplaySurface display{&device};
  Surface source{&device};
  Bench() {
    display.Open(0x8010, &backend, 0, 0, 0, 0, 16);
    source.Create(SURFACE_SYSTEM_MEMORY, kW, kH);
    source.SetColourKey(0xFF00FF);
    for (int32_t y = 0; y < kH; ++y) {
      // Squares of 8x8 pixels, one in three in the key colour (0xF81F is 0xFF00FF in RGB565): x=0,
      // y=0 gives the key, x=8, y=0 gives 248. The other values reach at most 479 * 31 + 639 =
      // 15488, so none matches the key by accident.
      for (int32_t x = 0; x < kW; ++x) {
        *source.PixelAddress(x, y) = (x / 8 + y / 8) % 3 == 0 ? 0xF81F : uint16_t(x * 31 + y);
      }
    }
  }
  Surface& back() { return *display.GetBackBuffer(); }
};

// Call after the loop, when iterations() is final. kIsRate divides by the elapsed time: 1000
// iterations of 307200 pixels in 0.5 s give 614.4.
void Report(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["Mpix/s"] = benchmark::Counter(double(pixelsPerIteration) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Fill(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.back().FillRect(nullptr, 0x336699, 0, nullptr);
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Fill);

void BM_FillAlpha(benchmark::State& state) {
  Bench b;
  BlitParams p;
  p.word[0] = 100;
  for (auto _ : state) b.back().FillRect(nullptr, 0x336699, DRAW_ALPHA, &p);
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_FillAlpha);

void BM_BlitCopy(benchmark::State& state) {
  Bench b;
  // Drawn at x = 1, the 479 columns end exactly at the right edge, so nothing is clipped and the
  // reported count holds.
  const RECT part{0, 0, kW - 1, kH};  // not the whole-buffer fast path: line copies
  for (auto _ : state) b.back().Blit(1, 0, &b.source, &part, 0, nullptr);
  Report(state, int64_t(kW - 1) * kH);
}
BENCHMARK(BM_BlitCopy);

// The rate counts pixels covered, including the third that match the key.
void BM_BlitKeyed(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.back().Blit(0, 0, &b.source, nullptr, BLIT_COLOUR_KEY, nullptr);
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_BlitKeyed);

void BM_BlitAlpha(benchmark::State& state) {
  Bench b;
  BlitParams p;
  p.word[1] = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) b.back().Blit(0, 0, &b.source, nullptr, BLIT_COLOUR_KEY | BLIT_ALPHA, &p);
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_BlitAlpha)->Arg(128)->Arg(200);

// The rate counts destination pixels, four for each source pixel.
void BM_StretchBlit(benchmark::State& state) {
  Bench b;
  const RECT half{0, 0, kW / 2, kH / 2};
  for (auto _ : state) b.back().StretchBlit(nullptr, &b.source, &half, BLIT_COLOUR_KEY, nullptr);
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_StretchBlit);

void BM_RotateBlit(benchmark::State& state) {
  Bench b;
  BlitParams p;
  p.word[2] = 3000;
  for (auto _ : state) b.back().StretchBlit(nullptr, &b.source, nullptr, BLIT_ROTATE, &p);
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_RotateBlit);

void BM_Present(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.display.Present();
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Present);

void BM_PresentRotated(benchmark::State& state) {
  Bench b;
  // Set before the loop, so only the presents are timed.
  b.display.SetOrientation(ORIENT_90);
  for (auto _ : state) b.display.Present();
  Report(state, int64_t(kW) * kH);
}
BENCHMARK(BM_PresentRotated);

}  // namespace

}  // namespace nivalo
