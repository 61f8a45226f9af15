// The seed of the randomised tests: a fixed number, so every run checks the same cases, which
// NIVALO_SEED overrides to explore others. A test that takes the seed and then fails prints it,
// with the line that repeats the run.
#pragma once
#include <cstdint>

namespace nivalo {

namespace testing_support {

uint32_t TestSeed();

}  // namespace testing_support

}  // namespace nivalo
