// The grid utilities and conversions give the same cells, codes and progress
// through the row companions as through Value cell by cell
// (GV_CELL_BY_CELL=1), on the same grids.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "grid_fixture.h"

namespace gv::test {
namespace {

// What one run leaves: the result's cells and type, the reports of the
// callback, the codes of the grids and of the analysis object.
struct Outcome {
  std::vector<double> cells;
  // Stays invalid when a run gives no grid, since outcomeOf then has nothing to read the type
  // from.
  gvDataType type = gvInvalidDataType;
  std::vector<std::string> reports;
  std::vector<long> codes;
  bool operator==(const Outcome&) const = default;
};

// Runs the same work twice in one process and switches the path through the environment between
// the runs. This proves something only while the variable is read afresh for each run; a value
// kept from the first would send both down one path.
class CompanionIdentityTest : public GridTest {
 protected:
  // The environment belongs to the whole process, so a variable left set would push later tests
  // onto the cell-by-cell path.
  void TearDown() override { unsetenv("GV_CELL_BY_CELL"); }

  // The run through the companions and the run cell by cell; each builds
  // its own inputs.
  static void expectSameBothWays(const std::function<Outcome()>& run, const char* what) {
    // Cleared first as well, because the variable may already be set where the tests are started,
    // and then both runs would go cell by cell.
    unsetenv("GV_CELL_BY_CELL");
    const Outcome byRows = run();
    setenv("GV_CELL_BY_CELL", "1", 1);
    const Outcome byCells = run();
    unsetenv("GV_CELL_BY_CELL");
    // Two runs that both fail leave equal, empty outcomes; this check keeps them from passing as a
    // match.
    EXPECT_FALSE(byRows.cells.empty()) << what;
    // Compared exactly, without a tolerance: the two paths must agree to the last bit of a
    // fraction. A NaN cell would fail here, as NaN is not equal to itself.
    EXPECT_EQ(byRows.cells, byCells.cells) << what;
    EXPECT_EQ(byRows.type, byCells.type) << what;
    EXPECT_EQ(byRows.reports, byCells.reports) << what;
    EXPECT_EQ(byRows.codes, byCells.codes) << what;
  }
  // Turns each event into one text, such as "50 message" or "error 5 message", so that a
  // difference in order, number, kind or wording shows up in a plain comparison.
  static std::vector<std::string> reportsOf(const RecordingCallback& callback) {
    std::vector<std::string> out;
    for (const auto& e : callback.events)
      out.push_back((e.isError ? "error " : "") + std::to_string(e.number) + " " + e.message);
    return out;
  }
  // A null result is allowed and leaves no cells and an invalid type. The result's own code goes
  // last, after its cells and type have been read, behind the codes the caller passes.
  static Outcome outcomeOf(IgvGrid* result, const RecordingCallback& callback, std::vector<long> codes) {
    Outcome o;
    if (result) {
      o.cells = cells(result);
      result->get_DataType(&o.type);
      codes.push_back(lastError(result));
    }
    o.reports = reportsOf(callback);
    o.codes = std::move(codes);
    return o;
  }
  // Cells that each cell type converts in its own way: fractions, halves,
  // beyond 16 bits, negative, no data.
  static std::vector<double> awkwardCells(const Layout& l, double shift) {
    const double pattern[] = {2.7, -3.5, 65537.0, 0.1, -9999, 1e6 + 0.25, -0.9, 40000.0};
    std::vector<double> out;
    // The shift goes to every third cell while the pattern repeats every 8, so within 24 cells
    // each pattern value occurs both with and without it. With a shift of 7, cell 4 stays -9999
    // but cell 12 becomes -9992, an ordinary value next to the no-data value.
    for (LONG i = 0; i < l.cols * l.rows; ++i) out.push_back(pattern[i % 8] + (i % 3 == 0 ? shift : 0));
    return out;
  }
  static constexpr gvDataType kTypes[] = {gvShort, gvLong, gvFloat, gvDouble};
};

TEST_F(CompanionIdentityTest, GridMergeOfOverlappingAndOffsetTiles) {
  for (gvDataType first : kTypes)
    for (gvDataType second : {gvShort, gvDouble}) {
      expectSameBothWays(
          [&] {
            Layout a{9, 7, 0, 0}, b{8, 11, 4.5, 3}, c{3, 3, -2, 12};
            // The three tiles get different shifts, so taking a cell from the wrong tile where
            // they overlap is likely to show in the merged values.
            auto ga = grid(first, a, awkwardCells(a, 0)), gb = grid(second, b, awkwardCells(b, 7)),
                 gc = grid(gvFloat, c, awkwardCells(c, 3));
            auto merger = make<IgvMerge>("Gvanalysis.gvMerge");
            Bstr name(u"");
            RecordingCallback progress;
            ComPtr<IgvGrid> merged;
            merger->GridMerge(*gridArray({ga.get(), gb.get(), gc.get()}).get(), name.get(), -1, gvUseExtension,
                              &progress, merged.put());
            // The first input's code is compared too, so an error that one path leaves on a source
            // grid is noticed even if the merged cells agree.
            return outcomeOf(merged.get(), progress, {lastError(merger.get()), lastError(ga.get())});
          },
          "GridMerge");
    }
}

TEST_F(CompanionIdentityTest, GridReplaceWithNumbersTextsAndNoNumber) {
  // Declared before the cases so that it is destroyed after them: what text() stores here must
  // outlive the VARIANTs made with it.
  std::vector<Bstr> keep;
  const struct Case {
    const char* what;
    double old;
    VARIANT replacement;
  } cases[] = {
      {"no data by a double", -9999, r8(12.75)},
      {"a fraction by a short", 2.7, i2(-4)},
      {"by a text read as a number", 0.1, text("3.5", keep)},
      // Not a number: the grid refuses every put (16) on both paths.
      {"by a text that is no number", 65537, text("high", keep)},
  };
  for (gvDataType type : kTypes)
    for (const Case& c : cases)
      expectSameBothWays(
          [&] {
            Layout l{13, 9};
            auto g = grid(type, l, awkwardCells(l, 0));
            auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
            IgvGrid* raw = g.get();
            RecordingCallback progress;
            VARIANT_BOOL ok = 0;
            // The old value as the cell type holds it, so that every type has matches.
            VARIANT probe;
            VariantInit(&probe);
            // Writing the value and reading it back gives the search value in the form the cell
            // holds. 2.7, for instance, cannot stay 2.7 in a whole-number cell, so searching for
            // the original could find nothing. It must happen before GridReplace, and it
            // overwrites cell (0, 0).
            g->put_Value(0, 0, r8(c.old));
            g->get_Value(0, 0, &probe);
            generic->GridReplace(&raw, probe, c.replacement, &progress, &ok);
            VariantClear(&probe);
            // GridReplace works in place, so the outcome is read from the input grid. Its success
            // flag is compared along with the codes.
            return outcomeOf(g.get(), progress, {ok, lastError(generic.get())});
          },
          c.what);
}

TEST_F(CompanionIdentityTest, GridToGridIntoEveryType) {
  // Runs the 16 pairs of types, including a type into itself. The values are already converted
  // once when the source grid is filled, so the copy starts from what the source type can hold.
  for (gvDataType from : kTypes)
    for (gvDataType to : kTypes)
      expectSameBothWays(
          [&] {
            Layout l{11, 6};
            auto g = grid(from, l, awkwardCells(l, 0.5));
            auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
            RecordingCallback progress;
            ComPtr<IgvGrid> out;
            conversion->GridToGrid(g.get(), to, &progress, out.put());
            return outcomeOf(out.get(), progress, {lastError(conversion.get())});
          },
          "GridToGrid");
}

TEST_F(CompanionIdentityTest, ArrayCopiesBothWays) {
  // Grid to array, then the array changed and copied back, for each type.
  auto roundTrip = [&](gvDataType type, auto copyOut, auto copyIn) {
    Layout l{7, 5};
    auto g = grid(type, l, awkwardCells(l, 0));
    auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
    SAFEARRAY* array = nullptr;
    VARIANT_BOOL out = 0, in = 0;
    (conversion.get()->*copyOut)(g.get(), &array, &out);
    // Takes over the array that copyOut created, so it is freed when the lambda ends; the plain
    // pointer stays usable until then.
    auto owned = gv::platform::SafeArray::attach(array);
    Outcome o;
    {
      // One view per element type is opened on the same array, and the one that tests true is used
      // below. The inner block ends them before the array is passed to copyIn.
      gv::platform::SafeArrayView<double> asDouble(array);
      gv::platform::SafeArrayView<float> asFloat(array);
      gv::platform::SafeArrayView<LONG> asLong(array);
      gv::platform::SafeArrayView<SHORT> asShort(array);
      for (size_t i = 0; i < static_cast<size_t>(l.cols * l.rows); ++i) {
        // If no view fits, the cell becomes NaN, which makes the later comparison fail instead of
        // letting two unread arrays pass as equal.
        double v = asDouble ? asDouble[i] : asFloat ? asFloat[i] : asLong ? asLong[i] : asShort ? asShort[i] : NAN;
        o.cells.push_back(v);
        // The values are changed, for example 2 to 7, so that a path whose copy back did nothing
        // leaves different cells from one that wrote them.
        const double changed = v * 3 + 1;
        if (asDouble) asDouble[i] = changed;
        if (asFloat) asFloat[i] = static_cast<float>(changed);
        if (asLong) asLong[i] = static_cast<LONG>(changed);
        if (asShort) asShort[i] = static_cast<SHORT>(changed);
      }
    }
    IgvGrid* raw = g.get();
    (conversion.get()->*copyIn)(&array, &raw, &in);
    // The array copies take no callback; the empty recorder just fills outcomeOf's parameter.
    RecordingCallback none;
    Outcome back = outcomeOf(g.get(), none, {out, in, lastError(conversion.get())});
    // Puts the 35 values read from the array ahead of the grid's 35 cells after the copy back, so
    // one comparison covers both directions.
    back.cells.insert(back.cells.begin(), o.cells.begin(), o.cells.end());
    return back;
  };
  // Each call pairs a grid type with the copy methods of the same element type, so the array's
  // elements match the grid's cells.
  expectSameBothWays(
      [&] { return roundTrip(gvShort, &IgvConversion::CopyGridToArraySHORT, &IgvConversion::CopyArrayToGridSHORT); },
      "short arrays");
  expectSameBothWays(
      [&] { return roundTrip(gvLong, &IgvConversion::CopyGridToArrayLONG, &IgvConversion::CopyArrayToGridLONG); },
      "long arrays");
  expectSameBothWays(
      [&] { return roundTrip(gvFloat, &IgvConversion::CopyGridToArrayFLOAT, &IgvConversion::CopyArrayToGridFLOAT); },
      "float arrays");
  expectSameBothWays(
      [&] {
        return roundTrip(gvDouble, &IgvConversion::CopyGridToArrayDOUBLE, &IgvConversion::CopyArrayToGridDOUBLE);
      },
      "double arrays");
}

}  // namespace
}  // namespace gv::test
