// The present of a picture scaled onto a screen of another size (platform::PictureFit), beside
// the plain floating-point area average it must equal, at the unlisted sizes the program meets:
// 1280x720 and 1024x600 show the 800x480 picture enlarged by 1.5 and 1.25, 320x240 the 240x320
// one shrunk by 0.75. Before timing, the two scale a seeded random picture at each size and must
// agree in every pixel. The table at the end gives milliseconds per present and whether the
// 1280x720 present stays within its share of a frame (a fifth of the 33 ms of 30 frames a
// second, the rest left to drawing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/picture_fit.h"
#include "support/area_average.h"
#include "support/time_table.h"

namespace nivalo {

namespace {

struct Case {
  const char* name;
  int32_t pw, ph, sw, sh;
};
constexpr Case kCases[] = {{"1280x720", 800, 480, 1280, 720},
                           {"1024x600", 800, 480, 1024, 600},
                           {"320x240", 240, 320, 320, 240}};
constexpr double kGoalMs = 33.3 / 5;

std::vector<uint16_t> RandomPicture(const Case& c) {
  std::mt19937 rng(20261218);
  std::vector<uint16_t> picture(size_t(c.pw) * size_t(c.ph));
  for (uint16_t& p : picture) p = uint16_t(rng());
  return picture;
}

void BM_Fast(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::vector<uint16_t> picture = RandomPicture(c);
  const platform::PictureFit fit(c.sw, c.sh, c.pw, c.ph);
  std::vector<uint16_t> screen(size_t(c.sw) * size_t(c.sh));
  for (auto _ : state) {
    fit.Present(picture.data(), reinterpret_cast<uint8_t*>(screen.data()), 2, c.sw * 2);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetLabel(c.name);
}
BENCHMARK(BM_Fast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Reference(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::vector<uint16_t> picture = RandomPicture(c);
  for (auto _ : state) {
    std::vector<uint16_t> screen = testing_support::AreaAverageFit(picture.data(), c.pw, c.ph, c.sw, c.sh);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetLabel(c.name);
}
BENCHMARK(BM_Reference)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Empty when the fast present equals the reference at every size.
std::string Compare() {
  for (const Case& c : kCases) {
    const std::vector<uint16_t> picture = RandomPicture(c);
    std::vector<uint16_t> screen(size_t(c.sw) * size_t(c.sh), 0xFFFF);
    platform::PictureFit(c.sw, c.sh, c.pw, c.ph)
        .Present(picture.data(), reinterpret_cast<uint8_t*>(screen.data()), 2, c.sw * 2);
    const int d = testing_support::LargestChannelDifference(
        screen, testing_support::AreaAverageFit(picture.data(), c.pw, c.ph, c.sw, c.sh));
    if (d != 0) return std::string(c.name) + ": a channel differs by " + std::to_string(d);
  }
  return {};
}

}  // namespace

}  // namespace nivalo

int main(int argc, char** argv) {
  using namespace nivalo;
  benchmark::Initialize(&argc, argv);
  int status = 0;
  const std::string mismatch = Compare();
  if (!mismatch.empty()) {
    std::fprintf(stderr, "ERROR: the scaled present differs from the plain area average: %s\n",
                 mismatch.c_str());
    status = 1;
  } else {
    std::printf("The scaled present equals the plain area average at every size.\n");
  }
  bench::TimeTable table;
  benchmark::RunSpecifiedBenchmarks(&table);
  std::printf("\n%-10s %16s %16s %8s\n", "screen", "present CPU ms", "reference CPU ms", "speed-up");
  for (int i = 0; i < 3; ++i) {
    const double mine = table.Ms("BM_Fast/" + std::to_string(i));
    const double theirs = table.Ms("BM_Reference/" + std::to_string(i));
    if (mine < 0) continue;
    if (theirs < 0) std::printf("%-10s %16.3f %16s %8s\n", kCases[i].name, mine, "missing", "-");
    else std::printf("%-10s %16.3f %16.3f %7.2fx\n", kCases[i].name, mine, theirs, theirs / mine);
  }
  const double ms = table.Ms("BM_Fast/0");
  if (ms > 0)
    std::printf("Goal, the 1280x720 present within %.1f ms: %s\n", kGoalMs,
                ms <= kGoalMs ? "met" : "NOT MET");
  for (const std::string& e : table.Errors()) std::fprintf(stderr, "ERROR: %s\n", e.c_str());
  if (!table.Errors().empty()) status = 1;
  benchmark::Shutdown();
  return status;
}
