// Tests that run once with the row companions (IgvGridRows) and once cell by
// cell through Value (GV_CELL_BY_CELL=1), so both paths of an analysis must
// give the same results. The parameter is true for the cell-by-cell run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace gv::test {

class BothPathsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) setenv("GV_CELL_BY_CELL", "1", 1);
    else unsetenv("GV_CELL_BY_CELL");
  }
  void TearDown() override { unsetenv("GV_CELL_BY_CELL"); }
};

// INSTANTIATE_TEST_SUITE_P's name generator: "Rows" and "CellByCell".
inline std::string pathName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "CellByCell" : "Rows"; }

}  // namespace gv::test
