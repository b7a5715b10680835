// GridToImage through the interfaces, with real gvGrid and gvImage objects:
// its errors, the georeference, progress, and the pixels, checked against a
// plain cell-by-cell rendering written here from the rules, on real DEMs;
// and the row companions against Value cell by cell on the same grids.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "gv/typelib/gvraster.h"

namespace gv::test {
namespace {

// Each test opens or builds a grid, chooses a colour scheme, renders through a gvConversion object
// and flattens the image into a vector of pixels, top row first. That vector is compared with
// hand-worked colours, with referenceRendering, or with a second rendering of the same grid. The
// last kind switches the way cells are read through the environment variable GV_CELL_BY_CELL,
// which is shared by the whole process and so has to be cleared after each test.
class GridToImageTest : public AnalysisTest {
 protected:
  // Runs even when a test stops early at a failed assertion, so the setting cannot leak into the
  // next test.
  void TearDown() override { unsetenv("GV_CELL_BY_CELL"); }

  ComPtr<IgvGrid> openGrid(const std::string& path) {
    auto grid = make<IgvGrid>("Gvraster.gvGrid");
    Bstr name(path);
    VARIANT_BOOL ok = 0;
    grid->Open(name.get(), gvUnknown, -1, gvUseExtension, nullptr, &ok);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A failed open is reported with its path and the grid is still returned.
    EXPECT_EQ(ok, 1) << path;
    return grid;
  }
  // A new in-memory grid of floats; cells row by row from the top.
  ComPtr<IgvGrid> gridOf(LONG cols, LONG rows, const std::vector<double>& cells, double nodata = -9999) {
    // The header has to be complete before CreateNew, which takes the size from it. cells must
    // hold at least cols * rows values, since they are indexed without a check.
    auto header = make<IgvHeader>("Gvraster.gvHeader");
    header->put_NumberCols(cols);
    header->put_NumberRows(rows);
    header->put_NodataValue(r8(nodata));
    // The two cell sizes differ, so a swap of dX and dY would show in the georeference test.
    header->put_dX(2.5);
    header->put_dY(4.0);
    header->put_XllCenter(-100.25);
    header->put_YllCenter(3000.5);
    auto grid = make<IgvGrid>("Gvraster.gvGrid");
    Bstr name(u"");
    VARIANT_BOOL ok = 0;
    grid->CreateNew(name.get(), header.get(), gvFloat, r8(0), -1, gvAscii, nullptr, &ok);
    EXPECT_EQ(ok, 1);
    for (LONG r = 0; r < rows; ++r)
      for (LONG c = 0; c < cols; ++c) grid->put_Value(c, r, r8(cells[static_cast<size_t>(r * cols + c)]));
    return grid;
  }
  // low and high bound the range that gets colours. By the rules in referenceRendering, a cell
  // value outside every break takes the no-data colour.
  ComPtr<IgvColorInfo> scheme(double low, double high, gvPredefinedColors preset = gvSummerMountains) {
    auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
    ci->SetDefaults(low, high, preset);
    return ci;
  }
  // Expects success, so tests of refusals call GridToImage themselves. The image is held by its
  // own reference and outlives the conversion object made here.
  ComPtr<IgvImage> render(IgvGrid* grid, IgvColorInfo* ci, IgvCallback* cBack = nullptr) {
    auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
    ComPtr<IgvImage> image;
    conversion->GridToImage(grid, ci, cBack, image.put());
    EXPECT_EQ(lastError(conversion.get()), 0);
    return image;
  }
  static std::vector<LONG> pixels(IgvImage* image) {
    LONG w = 0, h = 0;
    image->get_Width(&w);
    image->get_Height(&h);
    std::vector<LONG> out;
    for (LONG r = 0; r < h; ++r)
      for (LONG c = 0; c < w; ++c) {
        LONG v = 0;
        // The image takes row before column, the reverse of the grid's get_Value.
        image->get_Value(r, c, &v);
        out.push_back(v);
      }
    return out;
  }
  // Type and model belong to the single break, not to the scheme, so they have to be set on each
  // one.
  static void setAll(IgvColorInfo* ci, gvColoringType type, gvGradientModel model) {
    LONG n = 0;
    ci->get_NumBreaks(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IgvBreakInfo> b;
      ci->get_Break(i, b.put());
      b->put_ColoringType(type);
      b->put_GradientModel(model);
    }
  }
};

// The rules, cell by cell and without shortcuts, for checking the renderer.
std::vector<LONG> referenceRendering(IgvGrid* grid, IgvColorInfo* ci) {
  ComPtr<IgvHeader> h;
  grid->get_Header(h.put());
  LONG cols = 0, rows = 0;
  h->get_NumberCols(&cols);
  h->get_NumberRows(&rows);
  VARIANT nd;
  VariantInit(&nd);
  h->get_NodataValue(&nd);
  // Taken as a double without conversion, so the header must hold its no-data value as VT_R8.
  const double nodata = nd.dblVal;
  // Cells come back in the grid's own type, so the VARIANT's tag picks the member to read;
  // whatever is not R4, R8 or I4 is read as a 16-bit integer.
  auto value = [&](LONG c, LONG r) {
    VARIANT v;
    VariantInit(&v);
    grid->get_Value(c, r, &v);
    return v.vt == VT_R4 ? double(v.fltVal) : v.vt == VT_R8 ? v.dblVal : v.vt == VT_I4 ? v.lVal : v.iVal;
  };
  double amb = 0, li = 0;
  OLE_COLOR ndc = 0;
  ci->get_AmbientIntensity(&amb);
  ci->get_LightSourceIntensity(&li);
  ci->get_NoDataColor(&ndc);
  ComPtr<IgvVector> lv;
  ci->GetLightSource(lv.put());
  double L[3];
  lv->get_i(&L[0]);
  lv->get_j(&L[1]);
  lv->get_k(&L[2]);
  LONG nb = 0;
  ci->get_NumBreaks(&nb);
  // A vector of length 0 is left as it is, which avoids a division by zero.
  auto norm = [](double v[3]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) {
      v[0] /= l;
      v[1] /= l;
      v[2] /= l;
    }
  };
  // Cuts off the fraction, then wraps into 0 to 255: 300 becomes 44 and -10 becomes 246. The step
  // through a signed integer matters, because converting a negative double straight to an unsigned
  // type is undefined.
  auto chan = [](double x) { return static_cast<LONG>(static_cast<long long>(x) % 256) & 0xFF; };
  std::vector<LONG> out(static_cast<size_t>(cols * rows), 0xFFFFFF);
  for (LONG r = rows - 1; r >= 0; --r) {
    for (LONG c = 0; c < cols; ++c) {
      LONG& px = out[static_cast<size_t>(r * cols + c)];
      const double z = value(c, r);
      if (z == nodata) {
        px = static_cast<LONG>(ndc);
        continue;
      }
      ComPtr<IgvBreakInfo> b;
      // Both ends of a break are inclusive and the first match wins, so a value on the border of
      // two breaks takes the one with the lower index.
      for (LONG i = 0; i < nb && !b; ++i) {
        ComPtr<IgvBreakInfo> candidate;
        ci->get_Break(i, candidate.put());
        double lo, hi;
        candidate->get_LowValue(&lo);
        candidate->get_HighValue(&hi);
        if (lo <= z && z <= hi) b = candidate;
      }
      if (!b) {
        px = static_cast<LONG>(ndc);
        continue;
      }
      OLE_COLOR high, low;
      double lo, hi;
      gvGradientModel model;
      b->get_HighColor(&high);
      b->get_LowColor(&low);
      b->get_LowValue(&lo);
      b->get_HighValue(&hi);
      b->get_GradientModel(&model);
      double R = hi - lo;
      // A break whose ends are equal would divide by 0. With R = 1, a cell of 500 in a break from
      // 500 to 500 gets J = 0, the pure low colour.
      if (!(R > 0)) R = 1;
      double J = (z - lo) / R;  // the tests use the linear model only
      (void)model;
      double I = 1 - J;
      double A, B, C;
      // A, B and C are the lower left, upper right and upper left cells of a 2 by 2 block. The
      // block normally has this cell at its lower left; in the top row it moves down by one and in
      // the last column left by one, to stay in the grid. The top right corner can do neither and
      // counts as flat.
      if (c < cols - 1 && r > 0) {
        A = z, B = value(c + 1, r - 1), C = value(c, r - 1);
      } else if (c < cols - 1) {
        A = value(c, r + 1), B = value(c + 1, r), C = z;
      } else if (r > 0) {
        A = value(c - 1, r), B = value(c, r - 1), C = value(c - 1, r - 1);
      } else {
        A = B = C = z;
      }
      // One missing neighbour is enough to lose the pixel, even though the cell itself has a
      // value.
      if (A == nodata || B == nodata || C == nodata) {
        px = static_cast<LONG>(ndc);
        continue;
      }
      // The horizontal step is a fixed 30, whatever dX and dY say. On flat ground U is (-1, 0, 0)
      // and W is (0, 0, 1) after scaling, so N is (0, -1, 0) and D is simply -L[1].
      double U[3] = {-30, A - B, 0}, W[3] = {0, A - C, 30};
      norm(U);
      norm(W);
      double N[3] = {W[1] * U[2] - W[2] * U[1], W[2] * U[0] - W[0] * U[2], W[0] * U[1] - W[1] * U[0]};
      norm(N);
      const double D = L[0] * N[0] + L[1] * N[1] + L[2] * N[2];
      double S = D * li * 0.8 + amb * 0.7;
      // Capped at the top only. A negative S goes through and yields negative channels, which chan
      // wraps.
      if (S > 1) S = 1;
      // An OLE_COLOR holds red in its lowest byte, then green, then blue; the pixel is packed in
      // the same order.
      const LONG red = chan((J * (high & 0xFF) + I * (low & 0xFF)) * S);
      const LONG green = chan((J * ((high >> 8) & 0xFF) + I * ((low >> 8) & 0xFF)) * S);
      const LONG blue = chan((J * ((high >> 16) & 0xFF) + I * ((low >> 16) & 0xFF)) * S);
      px = blue * 65536 + green * 256 + red;
    }
  }
  return out;
}

TEST_F(GridToImageTest, MissingArgumentsAndEmptyGrids) {
  auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
  RecordingCallback global, call;
  conversion->put_GlobalCallback(&global);
  auto grid = gridOf(2, 2, {1, 2, 3, 4});
  auto ci = scheme(1, 4);
  // Starts as an invalid address, so the null check below shows that a refused call still clears
  // its output.
  IgvImage* image = reinterpret_cast<IgvImage*>(0x1);
  conversion->GridToImage(nullptr, ci.get(), &call, &image);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(lastError(conversion.get()), 2);
  conversion->GridToImage(grid.get(), nullptr, nullptr, &image);
  EXPECT_EQ(lastError(conversion.get()), 2);
  auto closed = make<IgvGrid>("Gvraster.gvGrid");  // no header: no rows or columns
  conversion->GridToImage(closed.get(), ci.get(), &call, &image);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(lastError(conversion.get()), 404);
  EXPECT_EQ(call.errorCodes(), (std::vector<long>{2, 404}));
  // Only the second call came without a cBack, so the global callback hears of that error alone.
  EXPECT_EQ(global.errorCodes(), (std::vector<long>{2})) << "cBack, when given, takes the call's errors";
  // Both callbacks live on the stack and are destroyed before conversion, which was declared
  // first, so it must let go of the global one here.
  conversion->put_GlobalCallback(nullptr);
}

TEST_F(GridToImageTest, GeoreferenceSizeAndProgress) {
  std::vector<double> cells(37 * 23);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<double>(i % 91);
  auto grid = gridOf(37, 23, cells);
  auto ci = scheme(0, 90);
  auto conversion = make<IgvConversion>("Gvanalysis.gvConversion");
  Bstr key(u"dem");
  conversion->put_Key(key.get());
  RecordingCallback callback;
  ComPtr<IgvImage> image;
  conversion->GridToImage(grid.get(), ci.get(), &callback, image.put());
  ASSERT_TRUE(image);
  LONG w = 0, h = 0;
  double x = 0, y = 0, dx = 0, dy = 0;
  image->get_Width(&w);
  image->get_Height(&h);
  image->get_XllCenter(&x);
  image->get_YllCenter(&y);
  image->get_dX(&dx);
  image->get_dY(&dy);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 23);
  // Exact comparison is fine: the header values are all sums of powers of two and have exact
  // doubles.
  EXPECT_EQ(x, -100.25);
  EXPECT_EQ(y, 3000.5);
  EXPECT_EQ(dx, 2.5);
  EXPECT_EQ(dy, 4.0);

  // Progress is the whole percentage of cells done, reported only when it rises. With 851 cells
  // the first report is 1 at cell 9 (900 / 851), and the last is 99 at cell 850, so 100 is not
  // reached.
  std::vector<long> expected;
  int last = 0;
  for (long done = 0; done < 37 * 23; ++done) {
    const int p = static_cast<int>(done * 100 / (37 * 23));
    if (p > last) expected.push_back(last = p);
  }
  EXPECT_EQ(callback.percents(), expected);
  ASSERT_FALSE(callback.events.empty());
  EXPECT_EQ(callback.events.front().message, "GridToImage");
  EXPECT_EQ(callback.events.front().key, "dem");
  EXPECT_LT(expected.back(), 100);
}

TEST_F(GridToImageTest, OneCellAndOneRow) {
  // One cell at the low end of summer mountains: the low colour (10, 100, 10)
  // shaded as flat ground, 0.88592.
  auto one = gridOf(1, 1, {500});
  auto img = render(one.get(), scheme(500, 500).get());
  // 10 * 0.88592 = 8.8592 and 100 * 0.88592 = 88.592; the fractions are cut off, not rounded,
  // which leaves 8, 88 and 8.
  EXPECT_EQ(pixels(img.get()), (std::vector<LONG>{8 * 65536 + 88 * 256 + 8}));

  // A single row reads row 1, outside the grid: no-data colour, but for the
  // last column, whose stencil is the cell itself.
  auto row = gridOf(3, 1, {1, 2, 3});
  auto ci = scheme(1, 3);
  ci->put_NoDataColor(0x0000FF);
  const auto px = pixels(render(row.get(), ci.get()).get());
  EXPECT_EQ(px[0], 0x0000FF);
  EXPECT_EQ(px[1], 0x0000FF);
  EXPECT_NE(px[2], 0x0000FF);
}

TEST_F(GridToImageTest, MatchesTheRulesOnRealDems) {
  for (const char* file : {"terra_elev.asc", "jacksboro_dem.asc"}) {
    SCOPED_TRACE(file);
    auto grid = openGrid(std::string(GV_TEST_DATA_DIR) + "/raster/" + file);
    VARIANT lo, hi;
    VariantInit(&lo);
    VariantInit(&hi);
    // The grid's own extremes become the ends of the scheme, so the colours span the real range of
    // heights.
    grid->get_Minimum(&lo);
    grid->get_Maximum(&hi);
    for (gvPredefinedColors preset : {gvSummerMountains, gvDeadSea}) {
      auto ci = scheme(lo.dblVal, hi.dblVal, preset);
      ci->SetLightSource(315, 35);
      // Three different bytes, so a no-data pixel with swapped channels would not match.
      ci->put_NoDataColor(0x123456);
      EXPECT_EQ(pixels(render(grid.get(), ci.get()).get()), referenceRendering(grid.get(), ci.get()));
    }
    {
      // Dim light: shading below 0 and channel wrap.
      auto ci = scheme(lo.dblVal, hi.dblVal, gvGlaciers);
      // Without ambient light S is D * li * 0.8 alone, which is negative where a slope faces away
      // from the light. A channel of 100 with S = -0.1 gives -10 and is stored as 246.
      ci->put_AmbientIntensity(0);
      ci->SetLightSource(10, 5);
      EXPECT_EQ(pixels(render(grid.get(), ci.get()).get()), referenceRendering(grid.get(), ci.get()));
    }
  }
}

TEST_F(GridToImageTest, RowCompanionsAndValueGiveTheSameImageAndProgress) {
  auto asc = openGrid(std::string(GV_TEST_DATA_DIR) + "/raster/terra_elev.asc");
  // The same 16 values are laid out as one row, one column and a square, with two no-data cells
  // among them. The thin grids force reads outside the grid: the row has no row 1 below it, and in
  // the column the last column is also column 0, whose left neighbour is -1.
  std::vector<double> small = {5, 5, 7, -9999, 9, 12, 30, 40, 41, 42, 2, -9999, 50, 60, 3, 8};
  auto shortRow = gridOf(16, 1, small);
  auto column = gridOf(1, 16, small);
  auto square = gridOf(4, 4, small);
  struct Case {
    IgvGrid* grid;
    gvColoringType type;
    gvGradientModel model;
  };
  const Case cases[] = {
      {asc.get(), gvHillshade, gvLinear}, {asc.get(), gvGradient, gvLog},  {asc.get(), gvRandom, gvLinear},
      {shortRow.get(), gvHillshade, gvExponential}, {column.get(), gvHillshade, gvLinear},
      {square.get(), static_cast<gvColoringType>(7), gvLinear},  // unwritten pixels stay white
      {square.get(), gvGradient, static_cast<gvGradientModel>(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.model);
    VARIANT lo, hi;
    VariantInit(&lo);
    VariantInit(&hi);
    c.grid->get_Minimum(&lo);
    c.grid->get_Maximum(&hi);
    VARIANT dlo = lo, dhi = hi;
    // The extremes can come in the grid's own type, such as VT_R4 for the float grids, so they are
    // converted before dblVal is read.
    VariantChangeType(&dlo, &lo, 0, VT_R8);
    VariantChangeType(&dhi, &hi, 0, VT_R8);
    // One below the minimum keeps the range from being empty and puts the lowest cell above the
    // low end of the scheme.
    auto ci = scheme(dlo.dblVal - 1, dhi.dblVal);
    setAll(ci.get(), c.type, c.model);

    // Needed in each round, because the round before ended with the variable set.
    unsetenv("GV_CELL_BY_CELL");
    RecordingCallback rowsProgress, cellsProgress;
    const auto byRows = pixels(render(c.grid, ci.get(), &rowsProgress).get());
    // Read before the second rendering, which uses the same grid and could replace the code.
    const long rowsCode = lastError(c.grid);
    setenv("GV_CELL_BY_CELL", "1", 1);
    const auto byCells = pixels(render(c.grid, ci.get(), &cellsProgress).get());
    EXPECT_EQ(byRows, byCells);
    // The two ways of reading must also agree in when they report, not only in the pixels.
    EXPECT_EQ(rowsProgress.percents(), cellsProgress.percents());
    EXPECT_EQ(rowsCode, lastError(c.grid)) << "the grid saw the same reads outside it";
  }
}

}  // namespace
}  // namespace gv::test
