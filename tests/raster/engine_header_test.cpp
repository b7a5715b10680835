/*
 * Checks the header classes on their own, without a grid or file: their defaults, what the setters
 * refuse or shorten, and the independence of copies. Each test builds its own headers, so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "gv/raster/header.h"

namespace gv::raster {
namespace {

TEST(EngineHeader, DefaultsOfEveryClass) {
  const sHeader s;
  EXPECT_EQ(s.getNumberCols(), 0);
  EXPECT_EQ(s.getNumberRows(), 0);
  EXPECT_EQ(s.getNodataValue(), -1);
  EXPECT_EQ(s.getDx(), 1.0);
  EXPECT_EQ(s.getDy(), 1.0);
  EXPECT_EQ(s.getXllcenter(), 0.0);
  EXPECT_EQ(s.getYllcenter(), 0.0);
  EXPECT_EQ(s.getProjection(), "");
  EXPECT_EQ(s.getNotes(), "");
  EXPECT_EQ(header().getNodataValue(), -1.0);
  EXPECT_EQ(fHeader().getNodataValue(), -1.0f);
  EXPECT_EQ(lHeader().getNodataValue(), -1);
}

TEST(EngineHeader, CellSizeSettersKeepPositiveValuesOnly) {
  dHeader h;
  // NaN fails every ordered comparison, so a setter that merely rejected values <= 0 would let it
  // in. The 1.0 expected afterwards is the untouched default.
  for (double bad : {0.0, -2.5, std::numeric_limits<double>::quiet_NaN()}) {
    h.setDx(bad);
    h.setDy(bad);
    EXPECT_EQ(h.getDx(), 1.0) << bad;
    EXPECT_EQ(h.getDy(), 1.0) << bad;
  }
  h.setDx(0.001);
  EXPECT_EQ(h.getDx(), 0.001);
  h.setNumberCols(-3);  // dimensions are not checked by the header
  EXPECT_EQ(h.getNumberCols(), -3);
}

TEST(EngineHeader, TextsKeepTheirFirst255Characters) {
  lHeader h;
  h.setProjection(std::string(300, 'p').c_str());
  EXPECT_EQ(h.getProjection(), std::string(255, 'p'));
  // Exactly 255 characters must survive whole, which pins the limit from below as the
  // 300-character text does from above. The null that follows clears the stored text.
  h.setNotes(std::string(255, 'n').c_str());
  EXPECT_EQ(h.getNotes(), std::string(255, 'n'));
  h.setNotes(nullptr);
  EXPECT_EQ(h.getNotes(), "");
}

TEST(EngineHeader, CopiesShareNothing) {
  fHeader original;
  original.setProjection("UTM 17");
  original.setNotes("survey");
  original.setNodataValue(-9999.0f);
  // All changes go to the copy and all checks read the original, so shared text storage would show
  // up as "other" or "changed".
  fHeader copy = original;
  copy.setProjection("other");
  copy.setNotes("changed");
  copy.setNodataValue(5.0f);
  copy.setDx(3.0);
  EXPECT_EQ(original.getProjection(), "UTM 17");
  EXPECT_EQ(original.getNotes(), "survey");
  EXPECT_EQ(original.getNodataValue(), -9999.0f);
  EXPECT_EQ(original.getDx(), 1.0);
}

}  // namespace
}  // namespace gv::raster
