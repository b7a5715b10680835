// gvGeneric's grid members and gvMerge's GridMerge through their interfaces.
#include <cmath>
#include <numeric>
#include <vector>

#include "grid_fixture.h"

namespace gv::test {
namespace {

class GridUtilitiesTest : public GridTest {
 protected:
  ComPtr<IgvGrid> merge(const std::vector<IUnknown*>& grids, long expectedCode = 0,
                        IgvCallback* cBack = nullptr) {
    auto merger = make<IgvMerge>("Gvanalysis.gvMerge");
    Bstr name(u"");
    ComPtr<IgvGrid> merged;
    merger->GridMerge(*gridArray(grids).get(), name.get(), -1, gvUseExtension, cBack, merged.put());
    EXPECT_EQ(lastError(merger.get()), expectedCode);
    return merged;
  }
  static Layout header(IgvGrid* g) {
    ComPtr<IgvHeader> h;
    g->get_Header(h.put());
    Layout l;
    h->get_NumberCols(&l.cols);
    h->get_NumberRows(&l.rows);
    h->get_dX(&l.dX);
    h->get_dY(&l.dY);
    h->get_XllCenter(&l.xll);
    h->get_YllCenter(&l.yll);
    return l;
  }
};

TEST_F(GridUtilitiesTest, GridReplaceMatchesExactDoubles) {
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  struct Case {
    gvDataType type;
    double old;
    std::vector<double> expected;
  } cases[] = {
      // The no-data cell is replaced like any other.
      {gvDouble, -9999, {0.1, 7, 2, 7}},
      {gvDouble, 0.1, {7, -9999, 2, -9999}},
      // A float cell holding 0.1 is not the double 0.1, only its float.
      {gvFloat, 0.1, {0.1, -9999, 2, -9999}},
      {gvFloat, static_cast<double>(0.1f), {7, -9999, 2, -9999}},
  };
  for (const auto& c : cases) {
    auto g = grid(c.type, {2, 2}, {0.1, -9999, 2, -9999});
    IgvGrid* raw = g.get();
    RecordingCallback progress;
    VARIANT_BOOL ok = 0;
    generic->GridReplace(&raw, r8(c.old), i2(7), &progress, &ok);
    EXPECT_EQ(ok, 1);
    auto got = cells(g.get());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], c.type == gvFloat ? static_cast<float>(c.expected[i]) : c.expected[i])
          << c.old << " cell " << i;
    ASSERT_FALSE(progress.events.empty());
    EXPECT_EQ(progress.events.back().message, "GridReplace");
    EXPECT_EQ(progress.percents().back(), 75);  // reported after each cell, before counting it
  }
}

TEST_F(GridUtilitiesTest, GridMembersRefuseMissingAndEmptyGrids) {
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  IgvGrid* none = nullptr;
  VARIANT_BOOL ok = 1;
  generic->GridReplace(&none, r8(0), r8(1), nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(generic.get()), 2);
  auto empty = make<IgvGrid>("Gvraster.gvGrid");
  IgvGrid* raw = empty.get();
  generic->GridReplace(&raw, r8(0), r8(1), nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(generic.get()), 404);
  generic->GridInterpolateNoData(&raw, nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(generic.get()), 404);
}

TEST_F(GridUtilitiesTest, MergeOfOverlappingTilesFirstWinsExceptNodata) {
  Layout a{10, 10, 0, 0};
  Layout b{10, 10, 5, 5};
  std::vector<double> first(100, 1.0), second(100, 2.0);
  first[0] = -9999;  // top-left of the first grid (0, 9): inside the overlap
  auto ga = grid(gvFloat, a, first), gb = grid(gvFloat, b, second);
  RecordingCallback progress;
  auto merged = merge({ga.get(), gb.get()}, 0, &progress);
  ASSERT_TRUE(merged);
  Layout m = header(merged.get());
  EXPECT_EQ(m.cols, 15);
  EXPECT_EQ(m.rows, 15);
  EXPECT_EQ(m.xll, 0);
  EXPECT_EQ(m.yll, 0);
  // Merged row 0 is y = 14; the first grid's top-left (0, 9) is column 0, row 5.
  EXPECT_EQ(cell(merged.get(), 0, 5), -9999);  // first has no data there, second does not reach
  EXPECT_EQ(cell(merged.get(), 5, 5), 1);      // overlap: the first
  EXPECT_EQ(cell(merged.get(), 14, 0), 2);     // only the second
  EXPECT_EQ(cell(merged.get(), 0, 14), 1);     // only the first
  EXPECT_EQ(cell(merged.get(), 14, 14), -9999);  // neither
  // 200 cells in rows of 10: every percentage from 1 to 100 once.
  std::vector<long> every(100);
  std::iota(every.begin(), every.end(), 1L);
  EXPECT_EQ(progress.percents(), every);
  EXPECT_EQ(progress.events.back().message, "GridMerge");

  // With the first grid's corner cell inside the second grid's area.
  Layout c{10, 10, 4, 5};
  std::vector<double> third(100, 3.0);
  auto gc = grid(gvFloat, c, third);
  std::vector<double> holey(100, 1.0);
  holey[static_cast<size_t>(0 * 10 + 5)] = -9999;  // (5, 9): inside the third grid's area
  auto gd = grid(gvFloat, a, holey);
  auto mixed = merge({gd.get(), gc.get()});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(cell(mixed.get(), 5, 5), 3);  // no data in the first: the second shows
  EXPECT_EQ(cell(mixed.get(), 6, 5), 1);
}

TEST_F(GridUtilitiesTest, MergePromotesTheDataType) {
  struct Case {
    gvDataType a, b, expected;
  } cases[] = {{gvShort, gvFloat, gvFloat}, {gvDouble, gvLong, gvDouble}, {gvShort, gvShort, gvShort}};
  for (const auto& c : cases) {
    auto ga = grid(c.a, {}), gb = grid(c.b, {3, 3, 3, 0});
    auto merged = merge({ga.get(), gb.get()});
    ASSERT_TRUE(merged);
    gvDataType type = gvInvalidDataType;
    merged->get_DataType(&type);
    EXPECT_EQ(type, c.expected);
  }
}

TEST_F(GridUtilitiesTest, MergeRefusals) {
  auto base = grid(gvFloat, {3, 3, 0, 0, 30, 30});
  auto dx = grid(gvFloat, {3, 3, 90, 0, 30.0000001, 30});
  auto dy = grid(gvFloat, {3, 3, 90, 0, 30, 29.9999});
  auto header = make<IgvHeader>("Gvraster.gvHeader");
  EXPECT_FALSE(merge({base.get(), dx.get()}, 1005));
  EXPECT_FALSE(merge({base.get(), dy.get()}, 1006));
  EXPECT_FALSE(merge({base.get(), header.get()}, 10));
  EXPECT_FALSE(merge({}, 404));
  EXPECT_FALSE(merge({nullptr, nullptr}, 404));
  auto unknown = make<IgvGrid>("Gvraster.gvGrid");  // never created: no data type
  EXPECT_FALSE(merge({unknown.get()}, 402));

  auto merger = make<IgvMerge>("Gvanalysis.gvMerge");
  Bstr name(u"");
  ComPtr<IgvGrid> merged;
  merger->GridMerge(i4(3), name.get(), -1, gvUseExtension, nullptr, merged.put());
  EXPECT_FALSE(merged);
  EXPECT_EQ(lastError(merger.get()), 16);
  // Empty elements are skipped.
  EXPECT_TRUE(merge({nullptr, base.get()}));
}

TEST_F(GridUtilitiesTest, MergeSizesSurviveRoundingAndHalfCellOffsets) {
  // Cell size of a real DEM: (x1 - x0) / dX falls just below 110.
  const double d = 89.99406779661017;
  Layout left{56, 4, 500000.0, 0, d, d}, right{56, 4, 500000.0 + 55 * d, 0, d, d};
  auto gl = grid(gvFloat, left), gr = grid(gvFloat, right);
  auto merged = merge({gl.get(), gr.get()});
  ASSERT_TRUE(merged);
  EXPECT_EQ(header(merged.get()).cols, 111);

  // A grid offset by half a cell lands on whole cells of the merged grid.
  auto a = grid(gvFloat, {2, 2, 0, 0}, {1, 1, 1, 1});
  auto b = grid(gvFloat, {2, 2, 2.5, 0.5}, {2, 2, 2, 2});
  auto mixed = merge({a.get(), b.get()});
  ASSERT_TRUE(mixed);
  Layout m = header(mixed.get());
  EXPECT_EQ(m.cols, 4);  // trunc(3.5 + 1)
  EXPECT_EQ(m.rows, 2);  // trunc(1.5 + 1)
  // b's cells sit where ProjToCell puts its top-left centre; those beyond
  // the merged grid's edge are dropped, nothing else is touched.
  LONG c0 = 0, r0 = 0;
  mixed->ProjToCell(2.5, 1.5, &c0, &r0);
  for (LONG r = 0; r < m.rows; ++r)
    for (LONG c = 0; c < m.cols; ++c) {
      bool fromB = c >= c0 && c < c0 + 2 && r >= r0 && r < r0 + 2;
      bool fromA = c < 2;
      double expected = fromA ? 1 : fromB ? 2 : -9999;
      EXPECT_EQ(cell(mixed.get(), c, r), expected) << c << "," << r;
    }
}

TEST_F(GridUtilitiesTest, InterpolateNoDataWeightsTheEightRays) {
  auto generic = make<IgvGeneric>("Gvanalysis.gvGeneric");
  // Centre missing; axis neighbours at 1 cell (dX 1, dY 2), diagonals at sqrt(5).
  auto g = grid(gvDouble, {3, 3, 0, 0, 1, 2}, {1, 2, 3, 4, -9999, 6, 7, 8, 9});
  IgvGrid* raw = g.get();
  VARIANT_BOOL ok = 0;
  generic->GridInterpolateNoData(&raw, nullptr, &ok);
  EXPECT_EQ(ok, 1);
  const double wx = 1.0, wy = 1.0 / 4, wd = 1.0 / 5;
  double expected = (wx * (4 + 6) + wy * (2 + 8) + wd * (1 + 3 + 7 + 9)) / (2 * wx + 2 * wy + 4 * wd);
  EXPECT_DOUBLE_EQ(cell(g.get(), 1, 1), expected);

  // A cell that sees no data along any ray is filled in a later pass; a grid
  // without data stays as it is.
  std::vector<double> cellsIn(25, -9999);
  cellsIn[0] = 10;
  auto sparse = grid(gvDouble, {5, 5}, cellsIn);
  raw = sparse.get();
  generic->GridInterpolateNoData(&raw, nullptr, &ok);
  for (double v : cells(sparse.get())) EXPECT_NEAR(v, 10, 1e-12);
  auto empty = grid(gvDouble, {2, 2}, {-9999, -9999, -9999, -9999});
  raw = empty.get();
  generic->GridInterpolateNoData(&raw, nullptr, &ok);
  EXPECT_EQ(ok, 1);
  auto stays = cells(empty.get());
  EXPECT_EQ(std::count(stays.begin(), stays.end(), -9999.0), 4);
}

TEST_F(GridUtilitiesTest, ArrayCopiesBothWaysAndRefusals) {
  auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
  auto g = grid(gvDouble, {3, 2}, {1, 2, 3, 4, 5.5, 6});
  SAFEARRAY* array = nullptr;
  VARIANT_BOOL ok = 0;
  conversion->CopyGridToArrayDOUBLE(g.get(), &array, &ok);
  ASSERT_EQ(ok, 1);
  auto owned = gv::platform::SafeArray::attach(array);
  {
    gv::platform::SafeArrayView<double> view(array);
    ASSERT_EQ(view.size(), 6u);
    EXPECT_EQ(view[4], 5.5);  // column 1, row 1
    view[0] = -7;
  }
  IgvGrid* raw = g.get();
  conversion->CopyArrayToGridDOUBLE(&array, &raw, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(cell(g.get(), 0, 0), -7);

  // Another cell type: 0 and no code, the grid unchanged.
  auto f = grid(gvFloat, {3, 2}, {1, 2, 3, 4, 5, 6});
  raw = f.get();
  auto longs = gv::platform::SafeArray::create(VT_I4, 6);
  SAFEARRAY* longArray = longs.get();
  conversion->CopyArrayToGridLONG(&longArray, &raw, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(conversion.get()), 0);
  EXPECT_EQ(cell(f.get(), 0, 0), 1);
  // Too short (9) or of another element type (16): refused, never read beyond.
  auto shortArray = gv::platform::SafeArray::create(VT_R4, 5);
  SAFEARRAY* few = shortArray.get();
  conversion->CopyArrayToGridFLOAT(&few, &raw, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(conversion.get()), 9);
  auto doubles = gv::platform::SafeArray::create(VT_R8, 6);
  SAFEARRAY* wrong = doubles.get();
  conversion->CopyArrayToGridFLOAT(&wrong, &raw, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(conversion.get()), 16);
}

TEST_F(GridUtilitiesTest, GridToGridConvertsEachCell) {
  auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
  auto f = grid(gvFloat, {2, 1}, {2.7, -3.9});
  RecordingCallback progress;
  ComPtr<IgvGrid> s;
  conversion->GridToGrid(f.get(), gvShort, &progress, s.put());
  ASSERT_TRUE(s);
  gvDataType type = gvInvalidDataType;
  s->get_DataType(&type);
  EXPECT_EQ(type, gvShort);
  EXPECT_EQ(cells(s.get()), (std::vector<double>{2, -3}));
  EXPECT_EQ(progress.percents(), std::vector<long>{50});
  EXPECT_EQ(progress.events.back().message, "Grid2Grid");
  conversion->GridToGrid(nullptr, gvShort, nullptr, s.put());
  EXPECT_FALSE(s);
  EXPECT_EQ(lastError(conversion.get()), 2);
  auto empty = make<IgvGrid>("Gvraster.gvGrid");
  conversion->GridToGrid(empty.get(), gvShort, nullptr, s.put());
  EXPECT_FALSE(s);
  EXPECT_EQ(lastError(conversion.get()), 404);
}

}  // namespace
}  // namespace gv::test
