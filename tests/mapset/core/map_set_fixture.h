// Writing the border grids of border_grid.h into a test's folder.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "border_grid.h"
#include "support/temp_folder.h"

namespace nivalo::setfix {

inline void WriteMap(const testing_support::TempFolder& dir, const std::string& name, const GridMap& g) {
  std::string error;
  ASSERT_TRUE(ndm::WriteFile(GridFile(g), dir.Path(name), &error)) << error;
}

}  // namespace nivalo::setfix
