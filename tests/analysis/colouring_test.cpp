// The rules a cell's colour follows, without grids or images: weights,
// shading, the channel wrap; then the rendering loop over small fake grids.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "render/colouring.h"
#include "render/grid_render.h"

namespace {

using namespace gv::analysis;

// Builds a break from its range, model and type. The low and high colours stay at whatever
// BreakColours starts with, so a test that looks at colours must set them itself.
BreakColours breakOf(double low, double high, long model = kLinearModel, long type = kGradient) {
  BreakColours b;
  b.lowValue = low;
  b.highValue = high;
  b.gradientModel = model;
  b.coloringType = type;
  return b;
}

TEST(Colouring, BlendWeightsByModel) {
  // Here j is the expected share of the high colour; the low colour's share i must be 1 - j, which
  // the loop checks too.
  struct Case {
    const char* what;
    BreakColours b;
    double z;
    double j;
  };
  // The expected shares follow from the range r = high - low and a value v, which is z but is
  // raised to 1 in the log and exponential rows where z is below 1. Linear is (z - low) / r, so
  // (0.5 + 10) / 20 = 0.525. Log is log(v - low) / log(r), so log 10 / log 100 = 0.5. Exponential
  // is (v - low)² / r², so with z = 0, v = 1 and low = -1 it is 2² / 10² = 0.04; using z itself
  // would give 0.01.
  const Case cases[] = {
      {"linear", breakOf(0, 100), 25, 0.25},
      {"linear below 1 uses z itself", breakOf(-10, 10), 0.5, 0.525},
      {"linear, empty range counts as 1", breakOf(7, 7), 7, 0.0},
      {"log", breakOf(0, 100, kLogModel), 10, 0.5},
      {"log at v - low = 1 gives 0", breakOf(0, 100, kLogModel), 1, 0.0},
      {"log, range not above 1", breakOf(0, 1, kLogModel), 0.9, 0.0},
      {"log, v is 1 for z below 1", breakOf(-9, 91, kLogModel), 0.5, std::log(10.0) / std::log(100.0)},
      {"exponential", breakOf(0, 100, kExponentialModel), 50, 0.25},
      {"exponential, range not above 1", breakOf(0, 0.5, kExponentialModel), 0.2, 0.0},
      {"exponential, v is 1 for z below 1", breakOf(-1, 9, kExponentialModel), 0.0, 0.04},
  };
  for (const Case& c : cases) {
    Weights w;
    ASSERT_TRUE(blendWeights(c.z, c.b, w)) << c.what;
    EXPECT_NEAR(w.j, c.j, 1e-12) << c.what;
    EXPECT_NEAR(w.i, 1.0 - c.j, 1e-12) << c.what;
  }
  // Weights lists j before i, so this is j = 0.3 and i = 0.7. The model 7 below is not one that
  // blendWeights knows, and it must answer false.
  Weights kept{0.3, 0.7};
  EXPECT_FALSE(blendWeights(5, breakOf(0, 10, 7), kept));
  EXPECT_EQ(kept.j, 0.3) << "an unknown model leaves the weights alone";
}

// The fraction is dropped towards zero and the rest is taken modulo 256: -5 gives 256 - 5 = 251,
// while -0.5 becomes 0 and not 255. NaN has no remainder and must come out as 0.
TEST(Colouring, ChannelWrapsLikeTruncatedRemainder) {
  EXPECT_EQ(channelOf(256.0), 0u);
  EXPECT_EQ(channelOf(-5.0), 251u);
  EXPECT_EQ(channelOf(255.99), 255u);
  EXPECT_EQ(channelOf(-0.5), 0u);
  EXPECT_EQ(channelOf(-256.5), 0u);
  EXPECT_EQ(channelOf(513.0), 1u);
  EXPECT_EQ(channelOf(std::nan("")), 0u);
}

TEST(Colouring, FlatGroundUnderTheInitialLight) {
  // Three equal heights make flat ground, so the factor depends on the light alone. Scene uses the
  // same lighting, which is why 0.88592 comes back in the hillshade tests below.
  const Lighting initial{{0.0, -0.707, 1.0}, 0.7, 0.7};
  EXPECT_NEAR(shadingFactor(5, 5, 5, initial), 0.88592, 1e-12);
  // Straight overhead and full strength: capped at 1.
  const Lighting overhead{{0.0, -1.0, 0.0}, 1.0, 1.0};
  EXPECT_EQ(shadingFactor(5, 5, 5, overhead), 1.0);
  // A slope facing away from the light, no ambient light: negative.
  const Lighting low{{-1.0, 0.0, 0.0}, 1.0, 0.0};
  EXPECT_LT(shadingFactor(0, 100, 0, low), 0.0);
}

TEST(Colouring, ColoursBlendPerChannel) {
  BreakColours b = breakOf(0, 1);
  b.low = 0x000A0B0C;   // blue 10, green 11, red 12
  b.high = 0x00FF0000;  // blue 255
  const Weights half{0.5, 0.5};
  // Blue is 0.5 * 255 + 0.5 * 10 = 132.5, green 0.5 * 0 + 0.5 * 11 = 5.5 and red 6; the halves are
  // cut off, not rounded up.
  EXPECT_EQ(gradientColour(b, half), (132u << 16) + (5u << 8) + 6u);
  // Shading truncates after the blend: (0.5 * 255 + 0.5 * 10) * 0.5 = 66.25.
  EXPECT_EQ(shadedColour(b, half, 0.5), (66u << 16) + (2u << 8) + 3u);
  // A negative factor wraps: trunc(12 * -0.5) = -6 gives 250.
  const Weights low{0.0, 1.0};
  // With j = 0 and i = 1 the blend is the low colour itself. The mask keeps the lowest byte, which
  // holds red, here 12.
  EXPECT_EQ(shadedColour(b, low, -0.5) & 0xFFu, 250u);
}

// ---- the rendering loop over fake grids and images ----

constexpr double kNodata = -9999.0;

// Cells of a small grid, row 0 the top; outside it, the no-data value. Every
// read is counted, and reads outside the grid are listed.
struct FakeGrid final : CellSource {
  FakeGrid(long cols, std::vector<double> cells) : cols(cols), cells(std::move(cells)) {}
  long cols;
  std::vector<double> cells;
  // Derived from the cell count, so the cells given must fill whole rows; a partial last row would
  // be cut off by the division.
  long rows() const { return static_cast<long>(cells.size()) / cols; }
  // Kept in the order of the reads and with repeats, so tests can check both which cells were
  // asked for and when.
  std::vector<std::pair<long, long>> outside;  // (col, row)
  void read(long row, long first, long count, double* out) override {
    for (long i = 0; i < count; ++i) {
      const long col = first + i;
      // The test must come before the index is computed: column -1 of row 1 would otherwise land
      // on the last cell of row 0 and look like a valid read.
      if (row < 0 || row >= rows() || col < 0 || col >= cols) {
        outside.emplace_back(col, row);
        out[i] = kNodata;
      } else {
        out[i] = cells[static_cast<std::size_t>(row * cols + col)];
      }
    }
  }
};

struct FakeImage final : PixelSink {
  // Pixels start white, a colour that differs from the scene's no-data colour, so a pixel left
  // alone can be told from one painted as no data.
  FakeImage(long cols, long rows) : cols(cols), pixels(static_cast<std::size_t>(cols * rows), 0xFFFFFFu) {}
  long cols;
  std::vector<std::uint32_t> pixels;
  std::vector<long> rowOrder;
  std::uint32_t at(long col, long row) const { return pixels[static_cast<std::size_t>(row * cols + col)]; }
  // A null written means that the whole row is to be stored; otherwise a column whose flag is 0
  // keeps its earlier pixel.
  void write(long row, long count, const std::uint32_t* colours, const std::uint8_t* written) override {
    rowOrder.push_back(row);
    for (long c = 0; c < count; ++c)
      if (!written || written[c]) pixels[static_cast<std::size_t>(row * cols + c)] = colours[c];
  }
};

struct FakeBreaks final : BreakSource {
  std::vector<BreakColours> list;
  // Counts the requests for colours, which shows whether the loop keeps a break or asks for it
  // again.
  int fetches = 0;
  bool colours(long index, BreakColours& out) override {
    ++fetches;
    out = list[static_cast<std::size_t>(index)];
    return true;
  }
};

struct Scene {
  RenderSettings settings;
  FakeBreaks breaks;
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;

  explicit Scene(long cols, long rows) {
    settings.columns = cols;
    settings.rows = rows;
    settings.nodata = kNodata;
    settings.noDataColour = 0x123456;
    settings.lighting = {{0.0, -0.707, 1.0}, 0.7, 0.7};
  }
  // The bounds and the colours are two parallel lists joined by index, so a break must go into
  // both at the same position. Breaks are added in the order in which they are to be tried.
  void add(BreakColours b) {
    breaks.list.push_back(b);
    settings.bounds.push_back({b.lowValue, b.highValue});
  }
  void render(FakeGrid& grid, FakeImage& image) {
    // The callback records each report and answers true every time, so the tests here cover runs
    // that go on to the end.
    renderGrid(settings, grid, image, breaks,
               [&](std::int64_t done, std::int64_t total) {
                 reports.emplace_back(done, total);
                 return true;
               });
  }
};

// The low colour is black and the high colour the same in its three channels, so a pixel is
// trunc(200 * J * shading) times 0x010101. For z = 5 in 0 to 10, J = 0.5 and the unshaded pixel is
// 100 * 0x010101.
BreakColours grey(double low, double high, long type) {
  BreakColours b = breakOf(low, high, kLinearModel, type);
  b.low = 0x00000000;
  b.high = 0x00C8C8C8;  // 200 in every channel
  return b;
}

TEST(RenderLoop, OneCellIsShadedAsFlatGround) {
  Scene scene(1, 1);
  scene.add(grey(0, 10, kHillshade));
  FakeGrid grid(1, {10});
  FakeImage image(1, 1);
  scene.render(grid, image);
  // J = 1, so the high colour, times 0.88592: trunc(177.184) = 177.
  EXPECT_EQ(image.at(0, 0), 177u * 0x010101u);
  EXPECT_TRUE(grid.outside.empty()) << "the corner cell's stencil is z, z, z";
}

TEST(RenderLoop, BreaksNodataAndOutOfRange) {
  Scene scene(5, 1);
  BreakColours first = grey(0, 50, kGradient);
  BreakColours second = grey(50, 100, kRandom);
  second.low = 0x00ABCDEF;
  scene.add(first);
  scene.add(second);
  // 50 lies in both breaks, 75 in the second alone; 101 is above and -1 below the ranges, and both
  // must be painted like no data.
  FakeGrid grid(5, {50, 75, kNodata, 101, -1});
  FakeImage image(5, 1);
  scene.render(grid, image);
  EXPECT_EQ(image.at(0, 0), 200u * 0x010101u) << "a shared boundary takes the first break";
  EXPECT_EQ(image.at(1, 0), 0x00ABCDEFu) << "random: the low colour";
  EXPECT_EQ(image.at(2, 0), 0x123456u);
  EXPECT_EQ(image.at(3, 0), 0x123456u);
  EXPECT_EQ(image.at(4, 0), 0x123456u);
}

TEST(RenderLoop, HillshadeStencilMeetsNodataAndTheGridEdge) {
  // 3 x 3, rows from the top. The centre cell's stencil (r > 0, c < last)
  // is z, (c + 1, r - 1), (c, r - 1): the no-data value at the top right
  // darkens only cells whose stencil reaches it.
  Scene scene(3, 3);
  scene.add(grey(0, 100, kHillshade));
  FakeGrid grid(3, {10, 10, kNodata,  //
                    10, 10, 10,       //
                    10, 10, 10});
  FakeImage image(3, 3);
  scene.render(grid, image);
  // 10 in a range of 0 to 100 gives J = 0.1 and so a grey of 20; 20 * 0.88592 = 17.72, cut to 17.
  const std::uint32_t flat = static_cast<std::uint32_t>(std::trunc(20.0 * 0.88592)) * 0x010101u;
  EXPECT_EQ(image.at(1, 1), 0x123456u) << "(2, 0) is in its stencil";
  EXPECT_EQ(image.at(2, 1), 0x123456u) << "last column: (2, 0) is in its stencil";
  EXPECT_EQ(image.at(0, 1), flat);
  EXPECT_EQ(image.at(0, 0), flat) << "row 0 reads row 1";
  EXPECT_EQ(image.at(1, 0), 0x123456u) << "row 0 reads (c + 1, 0)";
  EXPECT_EQ(image.at(2, 0), 0x123456u) << "the no-data cell itself";
  EXPECT_EQ(image.at(0, 2), flat);
  EXPECT_EQ((std::vector<long>{2, 1, 0}), image.rowOrder) << "rows from the last up";
  EXPECT_TRUE(grid.outside.empty());
}

TEST(RenderLoop, SingleRowAndSingleColumnReadOutsideOnlyWhenShading) {
  {
    Scene scene(3, 1);
    scene.add(grey(0, 100, kHillshade));
    FakeGrid grid(3, {10, 20, 30});
    FakeImage image(3, 1);
    scene.render(grid, image);
    EXPECT_EQ(image.at(0, 0), 0x123456u) << "row 1 lies outside: no-data";
    EXPECT_EQ(image.at(1, 0), 0x123456u);
    // The last cell of row 0 needs no neighbour, so it alone is shaded: 30 gives a grey of 60, and
    // 60 * 0.88592 = 53.16, cut to 53.
    EXPECT_EQ(image.at(2, 0), static_cast<std::uint32_t>(std::trunc(60.0 * 0.88592)) * 0x010101u);
    ASSERT_FALSE(grid.outside.empty());
    EXPECT_EQ(grid.outside.front(), (std::pair<long, long>{0, 1}));
  }
  {
    Scene scene(3, 1);
    scene.add(grey(0, 100, kGradient));
    FakeGrid grid(3, {10, 20, 30});
    FakeImage image(3, 1);
    scene.render(grid, image);
    EXPECT_TRUE(grid.outside.empty()) << "a gradient needs no neighbours";
  }
  {
    Scene scene(1, 2);
    scene.add(grey(0, 100, kHillshade));
    FakeGrid grid(1, {10, 20});
    FakeImage image(1, 2);
    scene.render(grid, image);
    EXPECT_EQ(image.at(0, 1), 0x123456u) << "column -1 lies outside";
    // The whole list is compared, so one more read outside would fail. Row 1 comes before row 0
    // because the rows run from the last up.
    EXPECT_EQ(grid.outside, (std::vector<std::pair<long, long>>{{-1, 1}, {-1, 0}}));
  }
}

TEST(RenderLoop, UnknownTypeAndModelKeepCanvasAndLastWeights) {
  Scene scene(3, 1);
  BreakColours gradient = grey(0, 10, kGradient);
  BreakColours odd = grey(20, 30, kGradient);
  odd.gradientModel = 9;  // no model: the weights of the last cell that had one
  BreakColours none = grey(40, 50, 5);
  scene.add(gradient);
  scene.add(odd);
  scene.add(none);
  // The order of the cells matters: 5 sets J = 0.5, then 30 would have J = 1 and give 200 if its
  // break had a known model.
  FakeGrid grid(3, {5, 30, 45});
  FakeImage image(3, 1);
  scene.render(grid, image);
  EXPECT_EQ(image.at(0, 0), 100u * 0x010101u);
  EXPECT_EQ(image.at(1, 0), 100u * 0x010101u) << "kept J = 0.5 from the cell before";
  EXPECT_EQ(image.at(2, 0), 0xFFFFFFu) << "not written";
}

TEST(RenderLoop, ProgressBeforeEachCellWhenThePercentageGrows) {
  Scene scene(7, 3);  // 21 cells: percentages 4, 9, 14, ... never 100
  scene.add(grey(0, 100, kGradient));
  FakeGrid grid(7, std::vector<double>(21, 5));
  FakeImage image(7, 3);
  scene.render(grid, image);
  std::map<int, std::int64_t> expected;  // percent -> first cell index reaching it
  for (std::int64_t done = 0; done < 21; ++done) {
    // Integer division: cell 1 gives 100 / 21 = 4 and cell 20 gives 95. Cell 0 gives 0 and is not
    // reported. The steps are wider than one percent, so the other 20 cells each bring a new
    // percentage.
    const int p = static_cast<int>(done * 100 / 21);
    if (p > 0 && !expected.count(p)) expected[p] = done;
  }
  ASSERT_EQ(scene.reports.size(), expected.size());
  std::size_t k = 0;
  for (const auto& [percent, done] : expected) {
    EXPECT_EQ(scene.reports[k].first, done) << percent;
    EXPECT_EQ(scene.reports[k].second, 21);
    ++k;
  }
  // The break is asked again after each report (the client may change it).
  EXPECT_EQ(scene.breaks.fetches, static_cast<int>(expected.size()) + 1);
}

}  // namespace
