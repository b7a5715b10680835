// Shared set-up of the ESRI tests: a throwaway registry whose
// software\esri key names the stand-in grid i/o library, a temporary
// directory for layers, and a look into the stand-in's own layer files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gv/platform/registry.h"
#include "test_support.h"

namespace gv::test {

inline void setRegistryValue(const std::string& key, const std::string& name, const std::string& value) {
  namespace registry = gv::platform::registry;
  ASSERT_TRUE(SUCCEEDED(registry::update([&](registry::Editor& e) {
    e.setValue(registry::Root::LocalMachine, key, name, value);
  })));
}

// The box and cell type the stand-in recorded for a layer.
struct StandinLayer {
  int cellType = 0;
  double cellSize = 0;
  double box[4] = {0, 0, 0, 0};
  int cols = 0;
  int rows = 0;
};

inline bool readStandinLayer(const std::string& layerDir, StandinLayer& layer) {
  FILE* f = std::fopen((layerDir + "/standin.hdr").c_str(), "r");
  if (!f) return false;
  const int fields = std::fscanf(f, "standin-layer %d %lf %lf %lf %lf %lf %d %d", &layer.cellType, &layer.cellSize,
                                 &layer.box[0], &layer.box[1], &layer.box[2], &layer.box[3], &layer.cols, &layer.rows);
  std::fclose(f);
  return fields == 8;
}

class EsriTest : public ::testing::Test {
 protected:
  // Installs the stand-in unless a test wants to build its own registry.
  void SetUp() override {
    if (withStandin_) setRegistryValue("software\\esri\\GridIO", "Path", GV_ESRI_STANDIN_DIR);
  }
  std::string layer(const std::string& name) const { return dir_.file(name); }

  bool withStandin_ = true;
  ScopedRegistry registry_;
  TempDir dir_;
};

}  // namespace gv::test
