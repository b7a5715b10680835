// The frame of the bad-input tables: a throwaway registry with every
// library, fixtures copied from tests/data/bad into a temporary directory,
// the files a case must leave byte for byte, and its peak memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "peak_memory.h"
#include "test_objects.h"
#include "test_support.h"

namespace gv::test {

// Each case may grow the peak resident set by at most this much; the
// fixtures are a few hundred bytes, so a reader in proportion to its file
// stays far below it, under the sanitizers too.
inline constexpr std::int64_t kCasePeakLimit = std::int64_t{256} << 20;

// A gtest name from a fixture name ("too-few-values.asc" -> too_few_values_asc).
std::string caseName(const std::string& text);

template <class Case>
class BadInputTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    registry_ = new ScopedRegistry(
        {GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY, GV_PICTURE_LIBRARY, GV_ANALYSIS_LIBRARY});
  }
  static void TearDownTestSuite() {
    delete registry_;
    registry_ = nullptr;
  }
  void TearDown() override {
    const std::int64_t growth = memory_.growthBytes();
    EXPECT_LT(growth, kCasePeakLimit) << "peak memory of the case";
    ::testing::Test::RecordProperty("peak_growth_kb", std::to_string(growth / 1024));  // in the XML report
    for (const auto& [path, bytes] : kept_) EXPECT_EQ(readFile(path), bytes) << path << " was changed";
  }

  static std::string bad(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/bad/" + name; }
  // The fixture tests/data/bad/FROM as NAME in the temporary directory, to
  // be left byte for byte unless the case is to change it.
  std::string copy(const std::string& from, const std::string& name, bool mayChange = false) {
    const std::string path = dir_.file(name);
    writeFile(path, readFile(bad(from)));
    if (!mayChange) keep(path);
    return path;
  }
  // A file the case must not change.
  void keep(const std::string& path) { kept_[path] = readFile(path); }
  // An existing output a failed open must not let a save replace.
  std::string existingOutput(const std::string& name) {
    const std::string path = dir_.file(name);
    writeFile(path, "an older file that no failed open may replace\n");
    keep(path);
    return path;
  }

  TempDir dir_;

 private:
  PeakMemoryWatch memory_;  // after dir_: the copies count for nothing
  std::map<std::string, std::string> kept_;
  static inline ScopedRegistry* registry_ = nullptr;
};

}  // namespace gv::test
