// Set-up of the client tests: a throwaway registry holding libgvraster (gv
// inherits it through $GV_REGISTRY), a temporary directory, and writers of
// small grid files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "gv_runner.h"
#include "test_support.h"

namespace gv::test {

class ToolTest : public ::testing::Test {
 protected:
  // A 3 x 2 ASCII grid with no-data, a fraction, and texts that need JSON
  // escaping.
  std::string writeSmallAscii(const std::string& name = "small.asc") {
    const std::string path = dir_.file(name);
    writeFile(path,
              "NCOLS 3\nNROWS 2\nXLLCENTER 100.5\nYLLCENTER 200.25\nCELLSIZE 0.1\nNODATA_VALUE -9999\n"
              "0.1 2.5 -9999 \n4 5 6.75 \nPROJECTION UTM \"zone\" 17\\N\nNOTES tab\there\n");
    return path;
  }

  // A binary float grid of cols x rows written directly in the .bgd layout
  // (558-byte header), cell (c, r) = c - r; it never sits in memory whole.
  std::string writeFloatBinary(const std::string& name, int32_t cols, int32_t rows) {
    const std::string path = dir_.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    unsigned char header[558] = {};
    const double dx = 30, dy = 30, xll = 500015, yll = 4100015;
    const int32_t code = 2;
    const float nodata = -9999.0f;
    std::memcpy(header + 0, &cols, 4);
    std::memcpy(header + 4, &rows, 4);
    std::memcpy(header + 8, &dx, 8);
    std::memcpy(header + 16, &dy, 8);
    std::memcpy(header + 24, &xll, 8);
    std::memcpy(header + 32, &yll, 8);
    std::memcpy(header + 40, &code, 4);
    std::memcpy(header + 44, &nodata, 4);
    std::memcpy(header + 48, "UTM 14N", 7);
    std::fwrite(header, 1, sizeof header, f);
    std::vector<float> row(static_cast<size_t>(cols));
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) row[static_cast<size_t>(c)] = static_cast<float>(c - r);
      std::fwrite(row.data(), sizeof(float), row.size(), f);
    }
    std::fclose(f);
    return path;
  }

  ScopedRegistry registry_{{GV_RASTER_LIBRARY}};
  TempDir dir_;
};

}  // namespace gv::test
