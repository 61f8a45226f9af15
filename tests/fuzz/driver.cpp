// Stand-in for libFuzzer when the compiler has none: replays every file of the corpus folders
// given on the command line, then feeds a bounded number of seeded mutations of them.
// NIVALO_FUZZ_RUNS sets the number of generated inputs (default 3000), NIVALO_FUZZ_SEED the seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) continue;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(argv[i], ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());
  if (corpus.empty()) corpus.push_back({});

  const char* runsEnv = std::getenv("NIVALO_FUZZ_RUNS");
  const char* seedEnv = std::getenv("NIVALO_FUZZ_SEED");
  long runs = runsEnv ? std::atol(runsEnv) : 3000;
  unsigned seed = seedEnv ? unsigned(std::strtoul(seedEnv, nullptr, 10)) : 12345u;
  std::mt19937 rng(seed);
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> in = corpus[rng() % corpus.size()];
    int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 5) {
        case 0: if (!in.empty()) in[rng() % in.size()] = uint8_t(rng()); break;
        case 1: in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()), uint8_t(rng())); break;
        case 2: if (!in.empty()) in.erase(in.begin() + rng() % in.size()); break;
        case 3: if (!in.empty()) in.resize(rng() % in.size()); break;
        case 4: if (!in.empty()) in[rng() % in.size()] ^= uint8_t(1u << (rng() % 8)); break;
      }
    }
    LLVMFuzzerTestOneInput(in.data(), in.size());
  }
  std::printf("fuzz driver: %zu corpus inputs, %ld generated (seed %u)\n", corpus.size(), runs, seed);
  return 0;
}
