// GridToShapefile on real class grids (two DEMs in elevation bands), saved
// and compared byte for byte with the .shp, .shx and .dbf kept in
// tests/data/analysis/polygons: they were written with 32-bit working cells
// beside a full-size working gvGrid whose CellToProj placed every vertex, so
// any change of a ring, a vertex, a coordinate's last bit or the order of
// the polygons shows. Both ways of reading the class grid (rows through its
// companion, cells through Value) and every width of the working cells must
// give the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvraster.h"
#include "both_paths.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct ClassGridCase {
  const char* grid;        // in tests/data/analysis
  const char* connection;  // in tests/data/analysis, or null
  const char* expected;    // stem in tests/data/analysis/polygons
};

class GridToShapefileFilesTest : public BothPathsTest {
 protected:

  static std::string data(const std::string& name) { return std::string(GV_TEST_DATA_DIR) + "/analysis/" + name; }

  ComPtr<IgvGrid> open(const std::string& path) {
    ComPtr<IgvGrid> grid;
    EXPECT_EQ(gv::platform::createInstance("Gvraster.gvGrid", grid), S_OK);
    Bstr name(path);
    VARIANT_BOOL ok = 0;
    grid->Open(name.get(), gvUnknown, -1, gvUseExtension, nullptr, &ok);
    EXPECT_EQ(ok, 1) << path;
    return grid;
  }

  // Saved as OUT-NAME in the test's directory (a shapefile is never saved
  // over another).
  void expectSameFiles(const ClassGridCase& c, const std::string& out) {
    SCOPED_TRACE(c.grid);
    auto grid = open(data(c.grid));
    ComPtr<IgvGrid> connection;
    if (c.connection) connection = open(data(c.connection));
    ComPtr<IgvConversion> conversion;
    ASSERT_EQ(gv::platform::createInstance("Gvanalysis.gvConversion", conversion), S_OK);
    ComPtr<IgvShapefile> shapes;
    conversion->GridToShapefile(grid.get(), connection.get(), nullptr, shapes.put());
    LONG code = 0;
    conversion->get_LastErrorCode(&code);
    ASSERT_TRUE(shapes) << "code " << code;
    EXPECT_EQ(code, 0);
    const std::string stem = dir_.file(out + "-" + c.expected);
    Bstr name(stem + ".shp");
    VARIANT_BOOL ok = 0;
    shapes->SaveAs(name.get(), nullptr, &ok);
    ASSERT_EQ(ok, 1);
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      const std::string written = readFile(stem + ext);
      const std::string expected = readFile(data(std::string("polygons/") + c.expected + ext));
      ASSERT_FALSE(expected.empty()) << ext;
      EXPECT_EQ(written.size(), expected.size()) << ext;
      EXPECT_TRUE(written == expected) << ext << " differs";
    }
  }

  ScopedRegistry registry_{{GV_ANALYSIS_LIBRARY, GV_RASTER_LIBRARY, GV_FEATURE_LIBRARY, GV_TABLE_LIBRARY}};
  TempDir dir_;
};

TEST_P(GridToShapefileFilesTest, RealClassGridsGiveTheFilesOurFullSizeWorkingGridWrote) {
  const ClassGridCase cases[] = {
      // 403 x 344 cells, no no-data, no corner contacts.
      {"jacksboro_classes.asc", nullptr, "jacksboro_classes"},
      // 95 x 90 cells with a no-data frame.
      {"terra_classes.asc", nullptr, "terra_classes"},
      // Corner contacts resolved by the flow directions of the DEM.
      {"terra_corners.asc", "terra_flow.asc", "terra_corners"},
  };
  // The working cells take one byte for these grids; held in two or four
  // bytes they must give the same files.
  for (const char* width : {"1", "2", "4"}) {
    SCOPED_TRACE(std::string("bytes per working cell ") + width);
    setenv("GV_POLYGONIZE_CODE_BYTES", width, 1);
    for (const ClassGridCase& c : cases) expectSameFiles(c, width);
  }
  unsetenv("GV_POLYGONIZE_CODE_BYTES");
}

INSTANTIATE_TEST_SUITE_P(Paths, GridToShapefileFilesTest, ::testing::Values(false, true), pathName);

}  // namespace
}  // namespace gv::test
