// GridReplace and GridInterpolateNoData of gvGeneric with callbacks that
// close or remake the grid they edit while they run, by rows and cell by
// cell (these tests run under AddressSanitizer in CI).
#include <string>
#include <vector>

#include "both_paths.h"
#include "callback_cases.h"
#include "grid_fixture.h"

namespace gv::test {
namespace {

class UtilitiesReentryTest : public GridTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) setenv("GV_CELL_BY_CELL", "1", 1);
  }
  void TearDown() override { unsetenv("GV_CELL_BY_CELL"); }

  // Cases against the grid g a run is editing: closing it or making
  // another in it stops the run with 5; editing one of its cells or
  // releasing the object lets the run end.
  std::vector<CallbackCase<IgvGeneric>> cases(ComPtr<IgvGrid>& g) {
    return gridChanged<IgvGeneric>(
        g, false,
        {{"a cell of the grid written", [&](IgvGeneric*) { g->put_Value(0, 0, r8(2.5)); }, true},
         {"the object's last reference released", [](IgvGeneric* u) { u->Release(); }, true, true}});
  }
};

TEST_P(UtilitiesReentryTest, CallbacksDuringGridReplace) {
  ComPtr<IgvGrid> g;
  expectCallbackCases<IgvGeneric>("Gvanalysis.gvGeneric", "GridReplace", 30, cases(g),
                                  [&](IgvGeneric* u, IgvCallback* callback) {
                                    g = grid(gvFloat, {60, 40}, std::vector<double>(2400, 2.5));
                                    IgvGrid* raw = g.get();
                                    VARIANT_BOOL ok = 0;
                                    u->GridReplace(&raw, r8(2.5), r8(4), callback, &ok);
                                    if (ok) {
                                      EXPECT_EQ(cell(g.get(), 59, 39), 4);
                                    }
                                    return ok != 0;
                                  });
}

// Each phase (reading, filling, writing) has its callbacks.
TEST_P(UtilitiesReentryTest, CallbacksDuringGridInterpolateNoData) {
  for (const char* phase : {"Reading", "Filling", "Writing"}) {
    SCOPED_TRACE(phase);
    ComPtr<IgvGrid> g;
    expectCallbackCases<IgvGeneric>(
        "Gvanalysis.gvGeneric", std::string("GridInterpolateNoData: ") + phase, 30, cases(g),
        [&](IgvGeneric* u, IgvCallback* callback) {
          // Every third cell missing among cells of 2.5.
          std::vector<double> cells(2400, 2.5);
          for (size_t i = 1; i < cells.size(); i += 3) cells[i] = -9999;
          g = grid(gvFloat, {60, 40}, cells);
          IgvGrid* raw = g.get();
          VARIANT_BOOL ok = 0;
          u->GridInterpolateNoData(&raw, callback, &ok);
          if (ok) {
            EXPECT_EQ(cell(g.get(), 58, 39), 2.5);
          }
          return ok != 0;
        });
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, UtilitiesReentryTest, ::testing::Bool(), pathName);

}  // namespace
}  // namespace gv::test
