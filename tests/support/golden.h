// The one golden-image comparer of the suite: small PNGs in tests/golden/, compared pixel for
// pixel.
//
// A missing golden fails the test. NIVALO_UPDATE_GOLDEN=1 writes the actual image as the golden
// instead (after a deliberate change; the new file is then reviewed and committed). On a
// mismatch the failure names the number of differing pixels and the first of them, and writes
// <name>.actual.png, <name>.expected.png and <name>.diff.png (differing pixels red over a dimmed
// copy of the golden) into golden-failures/ under the working directory: the test's build folder
// when ctest runs it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/png_file.h"

namespace nivalo {

namespace testing_support {

// Where the golden of that name lives in the source tree.
std::string GoldenPath(const std::string& name);
// Where a mismatch writes its images (created on demand).
std::string GoldenFailureFolder();

::testing::AssertionResult MatchesGolden(const std::string& name, const platform::RgbImage& actual);
// RGB565 pixels, row by row.
::testing::AssertionResult MatchesGolden(const std::string& name, int32_t width, int32_t height,
                                         const std::vector<uint16_t>& pixels);

}  // namespace testing_support

}  // namespace nivalo
