// ASCII grids as other tools and editors leave them, opened through gvGrid:
// header quirks and cell counts that disagree with the header. (The
// engine's own refusals of lying headers are in tests/raster.)
#include <cmath>
#include <optional>

#include "bad_input_test.h"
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
  auto grid = make<IgvGrid>("Gvraster.gvGrid");
  VARIANT_BOOL ok = -7;
  ASSERT_EQ(grid->Open(Bstr(path).get(), gvUnknown, -1, gvUseExtension, nullptr, &ok), S_OK);
  const bool opened = succeeded(ok);
  EXPECT_EQ(lastError(grid.get()), c.code);
  // A grid that did not open has no header to give.
  ComPtr<IgvHeader> header;
  ASSERT_EQ(grid->get_Header(header.put()), S_OK);
  LONG columns = 0, rows = 0;
  if (header) {
    header->get_NumberCols(&columns);
    header->get_NumberRows(&rows);
  }
  if (c.code != 0) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(columns, 0) << "a failed open is no empty grid";
    EXPECT_EQ(rows, 0);
    // Nothing to save: an existing output stays as it was.
    const std::string out = existingOutput("out.asc");
    ok = -7;
    grid->Save(Bstr(out).get(), gvUseExtension, nullptr, &ok);
    EXPECT_FALSE(succeeded(ok));
    return;
  }
  ASSERT_TRUE(opened);
  ASSERT_TRUE(header);
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(rows, c.rows);
  VARIANT v;
  VariantInit(&v);
  grid->get_Value(c.column, c.row, &v);
  if (std::isnan(c.value)) {
    EXPECT_TRUE(std::isnan(number(v)));
  } else {
    EXPECT_EQ(number(v), c.value);
  }
  Bstr notes;
  header->get_Notes(notes.out());
  EXPECT_EQ(notes.utf8(), c.notes);
  EXPECT_EQ(lastError(grid.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AsciiGridCases, ::testing::ValuesIn(kAsciiCases),
                         [](const auto& info) { return caseName(info.param.fixture); });

}  // namespace
}  // namespace gv::test
