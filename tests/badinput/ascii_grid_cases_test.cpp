// ASCII grids as other tools and editors leave them, opened through gvGrid:
// header quirks and cell counts that disagree with the header. (The
// engine's own refusals of lying headers are in tests/raster.)
#include <cmath>
#include <optional>

#include "bad_input_test.h"
#include "grid_open.h"
#include "gv/typelib/gvraster.h"
#include "test_variants.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

struct AsciiCase {
  const char* fixture;
  long code;  // 0: the grid opens
  LONG columns = 0, rows = 0;
  // A cell that must read back (column, row, value; NaN for a NaN cell).
  LONG column = 0, row = 0;
  double value = 0;
  const char* notes = "";
};
void PrintTo(const AsciiCase& c, std::ostream* out) { *out << c.fixture; }

const AsciiCase kAsciiCases[] = {
    // GDAL writes "NODATA_value nan" for float grids without a no-data value.
    {"nan-nodata.asc", 0, 3, 2, 0, 0, NAN},
    // Numbers must be whole tokens of their type: "3.5" or "3.0" columns is no count.
    {"ncols-decimal.asc", 15},
    {"ncols-decimal-zero.asc", 15},
    // Windows line ends: no value or text keeps the carriage return.
    {"crlf.asc", 0, 3, 2, 1, 1, -9999, "dem"},
    {"crlf-no-final-line-end.asc", 0, 2, 1, 1, 0, 8},
    // Carriage returns alone separate tokens like any blank.
    {"cr-only.asc", 0, 2, 1, 1, 0, 8},
    {"too-few-values.asc", 15},
    // Values after the last cell are footer tokens that are no keyword: ignored.
    {"too-many-values.asc", 0, 3, 2, 2, 1, 6},
    {"nodata-text.asc", 15},
    // 3.6 billion cells promised by a 70-byte file: refused before any allocation.
    {"huge-header.asc", 15},
};

class AsciiGridCases : public BadInputTest<AsciiCase> {};

TEST_P(AsciiGridCases, OpenGivesItsCodeOrItsCells) {
  const AsciiCase& c = GetParam();
  const std::string path = copy(std::string("ascii/") + c.fixture, c.fixture);
  const GridOpen open = openGrid(path);
  EXPECT_EQ(open.code, c.code);
  if (c.code != 0) return expectNoGrid(open, existingOutput("out.asc"));
  ASSERT_TRUE(open.opened);
  ASSERT_TRUE(open.header);
  EXPECT_EQ(open.columns, c.columns);
  EXPECT_EQ(open.rows, c.rows);
  VARIANT v;
  VariantInit(&v);
  open.grid->get_Value(c.column, c.row, &v);
  if (std::isnan(c.value)) {
    EXPECT_TRUE(std::isnan(number(v)));
  } else {
    EXPECT_EQ(number(v), c.value);
  }
  Bstr notes;
  open.header->get_Notes(notes.out());
  EXPECT_EQ(notes.utf8(), c.notes);
  EXPECT_EQ(lastError(open.grid.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AsciiGridCases, ::testing::ValuesIn(kAsciiCases),
                         [](const auto& info) { return caseName(info.param.fixture); });

}  // namespace
}  // namespace gv::test
