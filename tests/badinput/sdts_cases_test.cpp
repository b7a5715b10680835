// SDTS DEM transfers with a module missing or cut short, opened through
// gvGrid: a small complete transfer (tests/data/bad/sdts/tiny, 4 x 3 cells
// of 16 bits) with one module taken away or replaced by a damaged copy.
#include <cstdio>

#include "bad_input_test.h"
#include "grid_open.h"
#include "gv/typelib/gvraster.h"
#include "test_variants.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

const char* const kModules[] = {"cel0", "ddom", "iden", "iref", "ldef", "rsdf", "spdm", "xref"};

struct SdtsCase {
  const char* what;
  const char* module;       // the module changed, nullptr for none
  const char* replacement;  // its damaged copy in tests/data/bad/sdts, nullptr: the module is missing
  long code;                // 0: the transfer opens
  // When it opens: the cell (0, 0) and the bottom row's first cell (0, 2).
  double topLeft = 0, bottomLeft = 0;
};
void PrintTo(const SdtsCase& c, std::ostream* out) { *out << c.what; }

const SdtsCase kSdtsCases[] = {
    {"complete", nullptr, nullptr, 0, 101, 301},
    {"no cell module", "cel0", nullptr, 413},
    {"no LDEF", "ldef", nullptr, 413},
    {"no SPDM", "spdm", nullptr, 413},
    {"no DDOM", "ddom", nullptr, 413},
    {"no IREF", "iref", nullptr, 413},
    {"no RSDF", "rsdf", nullptr, 413},
    {"cell module of its leader only", "cel0", "cel0-leader-only.ddf", 413},
    // Cell records cut short or missing: the cells not given are no-data
    // (the reader names the damage on standard output).
    {"cell module cut in its last record", "cel0", "cel0-cut-in-last-record.ddf", 0, 101, -32767},
    {"cell module of the first row only", "cel0", "cel0-cut-after-first-record.ddf", 0, 101, -32767},
    {"LDEF cut short", "ldef", "ldef-cut.ddf", 413},
    // Without its corner points a grid has no place.
    {"SPDM cut short", "spdm", "spdm-cut.ddf", 413},
    {"DDOM cut short", "ddom", "ddom-cut.ddf", 0, 101, 301},
    {"IREF cut short", "iref", "iref-cut.ddf", 413},
};

class SdtsCases : public BadInputTest<SdtsCase> {};

TEST_P(SdtsCases, OpenGivesItsCodeOrItsCells) {
  const SdtsCase& c = GetParam();
  for (const char* module : kModules) {
    const std::string name = std::string("tiny") + module + ".ddf";
    if (c.module && std::string(c.module) == module) {
      if (c.replacement) copy(std::string("sdts/") + c.replacement, name);
      continue;
    }
    copy("sdts/tiny/" + name, name);
  }
  const GridOpen open = openGrid(dir_.file("tinycel0.ddf"));
  EXPECT_EQ(open.code, c.code);
  if (c.code != 0) return expectNoGrid(open, existingOutput("out.asc"));
  ASSERT_TRUE(open.opened);
  EXPECT_EQ(open.columns, 4);
  EXPECT_EQ(open.rows, 3);
  VARIANT v;
  VariantInit(&v);
  open.grid->get_Value(0, 0, &v);
  EXPECT_EQ(number(v), c.topLeft);
  open.grid->get_Value(0, 2, &v);
  EXPECT_EQ(number(v), c.bottomLeft);
  EXPECT_EQ(lastError(open.grid.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Transfers, SdtsCases, ::testing::ValuesIn(kSdtsCases),
                         [](const auto& info) { return caseName(info.param.what); });

}  // namespace
}  // namespace gv::test
