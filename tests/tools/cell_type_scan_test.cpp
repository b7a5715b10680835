// The cell type rule: the quick float text test against the rule it
// stands for (format the nearest float, parse it back), and the
// threaded check of a grid's blocks against the one-thread check.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cell_type_scan.h"

namespace gv::cli {
namespace {

using namespace gv::raster;

double shortestTextOf(float f) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, f).ptr;
  double back = 0;
  std::from_chars(text, end, back);
  return back;
}

double decimalText(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// Compares the quick answer with the rule for every value and counts the
// values it left to the rule.
class AgreementCount {
 public:
  void check(double v) {
    ++values_;
    const FloatTextAnswer quick = floatTextAnswer(v);
    const bool rule = floatTextReadsBackByText(v);
    if (quick == FloatTextAnswer::unsure) {
      ++unsure_;
    } else if ((quick == FloatTextAnswer::yes) != rule && ++mismatches_ <= 10) {
      ADD_FAILURE() << "quick answer " << (quick == FloatTextAnswer::yes) << ", rule " << rule << " for "
                    << std::bit_cast<std::uint64_t>(v) << " (" << v << ")";
    }
    EXPECT_EQ(floatTextReadsBack(v), rule);
  }
  // The value itself, the next doubles either way, and its negative.
  void checkAround(double v) {
    check(v);
    check(std::nextafter(v, -INFINITY));
    check(std::nextafter(v, INFINITY));
    check(-v);
  }
  long values() const { return values_; }
  long unsure() const { return unsure_; }

 private:
  long values_ = 0;
  long unsure_ = 0;
  long mismatches_ = 0;
};

TEST(FloatTextAnswer, AgreesWithFormattingAndParsingBack) {
  AgreementCount count;
  // Every 61st float of four binades (elevations, fractions, small slopes,
  // values near 2^23), as floats and as their shortest texts read as doubles.
  for (const float bottom : {1024.0f, 0.5f, 0x1p-12f, 0x1p23f}) {
    const std::uint32_t first = std::bit_cast<std::uint32_t>(bottom);
    for (std::uint32_t bits = first; bits < first + (1u << 23); bits += 61) {
      const float f = std::bit_cast<float>(bits);
      count.check(static_cast<double>(f));
      count.checkAround(shortestTextOf(f));
    }
  }
  // DEM-like decimals: 0 to 9000 with one to four decimals.
  std::mt19937_64 random(18);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = 1 + static_cast<int>(random() % 4);
    const long long scale = decimals == 1 ? 10 : decimals == 2 ? 100 : decimals == 3 ? 1000 : 10000;
    const long long n = static_cast<long long>(random() % static_cast<unsigned long long>(9000 * scale));
    count.checkAround(decimalText(std::to_string(n / scale) + "." +
                                  std::to_string(scale + n % scale).substr(1)));
  }
  // Decimals of 1 to 17 digits at exponents -30 .. 30.
  for (int digits = 1; digits <= 17; ++digits) {
    for (int i = 0; i < 4000; ++i) {
      std::string text = std::to_string(1 + random() % 9);
      for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
      text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
      count.checkAround(decimalText(text));
    }
  }
  // Binade ends, powers of ten, halfway points between floats, and floats
  // whose shortest text lies halfway between two decimals' neighbours.
  for (int e = -149; e <= 127; ++e) {
    const float power = std::ldexp(1.0f, e);
    for (const float f : {power, std::nextafter(power, 0.0f), std::nextafter(power, INFINITY)}) {
      count.check(static_cast<double>(f));
      count.checkAround(shortestTextOf(f));
      const double next = static_cast<double>(std::nextafter(f, INFINITY));
      count.checkAround((static_cast<double>(f) + next) / 2);
    }
  }
  for (int e = -46; e <= 39; ++e) count.checkAround(decimalText("1e" + std::to_string(e)));
  // Whole numbers around 2^24, where texts without an exponent keep every
  // digit ("67108872"), and specials.
  for (double whole = 16777200; whole < 16777300; ++whole) count.checkAround(whole);
  for (const double v : {67108870.0, 67108872.0, 1e10, 123456789.0, 3.4028234663852886e38, 3.4028235677973366e38,
                         1e39, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::denorm_min(), 1e-310, 1e-40, 1.4e-45, 1e-38})
    count.checkAround(v);

  EXPECT_GT(count.values(), 2000000);
  // The quick answer carries the work: the rule decides only ties, float
  // halfway points and magnitudes outside 2^-40 .. 2^24.
  EXPECT_LT(count.unsure(), count.values() / 20) << count.unsure() << " of " << count.values();
}

// The answer from a decimal's digits (what a reader has at hand) against
// the rule, and the note of a decimal against the note of its value: texts
// of 1 to 16 digits with 0 to 18 of them after the point, trailing zeros
// and whole numbers among them.
TEST(FloatTextAnswer, DecimalDigitsGiveTheRulesAnswer) {
  std::mt19937_64 random(21);
  long mismatches = 0;
  long values = 0;
  for (int digits = 1; digits <= 16; ++digits) {
    for (int scale = 0; scale <= 18; ++scale) {
      for (int i = 0; i < 3000; ++i) {
        std::uint64_t m = 1 + random() % 9;
        for (int d = 1; d < digits; ++d) m = m * 10 + random() % 10;
        if (i % 7 == 0) m = m / 10 * 10;  // a trailing zero
        std::string text = std::to_string(m);
        if (scale > 0) {
          if (static_cast<int>(text.size()) <= scale) text.insert(0, static_cast<std::size_t>(scale + 1) - text.size(), '0');
          text.insert(text.size() - static_cast<std::size_t>(scale), ".");
        }
        if (i % 2) text.insert(0, "-");
        const double v = decimalText(text);
        ++values;
        if (floatTextReadsBackOfDecimal(v, m, scale) != floatTextReadsBackByText(v) && ++mismatches <= 10)
          ADD_FAILURE() << text;
        const bool fraction = scale > 0 && m % static_cast<std::uint64_t>(std::pow(10.0, scale)) != 0;
        if (m > (std::uint64_t{1} << 53)) continue;  // beyond what the reader takes as digits
        CellTypeFits byDecimal, byValue;
        byDecimal.noteDecimal(v, m, scale, fraction);
        byValue.note(v);
        EXPECT_EQ(byDecimal.shortType, byValue.shortType) << text;
        EXPECT_EQ(byDecimal.longType, byValue.longType) << text;
        EXPECT_EQ(byDecimal.floatType, byValue.floatType) << text;
      }
    }
  }
  EXPECT_GT(values, 500000);
}

TEST(FloatTextAnswer, DemValuesAreAnsweredQuickly) {
  // Shortest texts of floats between 0 and 9000 (what a float grid written
  // as ASCII holds): nearly all answered without the rule, all yes.
  std::mt19937 random(4);
  std::uniform_real_distribution<float> height(0.0f, 9000.0f);
  int unsure = 0;
  for (int i = 0; i < 100000; ++i) {
    const FloatTextAnswer answer = floatTextAnswer(shortestTextOf(height(random)));
    EXPECT_NE(answer, FloatTextAnswer::no);
    unsure += answer == FloatTextAnswer::unsure;
  }
  EXPECT_LT(unsure, 1000);
}

// A grid of cells in memory, fetched as the row companion would give them.
struct CellGrid {
  std::size_t columns;
  std::size_t rows;
  std::vector<double> cells;

  CellBlocks blocks(std::size_t blockCells) const {
    return CellBlocks(columns, rows, blockCells,
                      [this](std::size_t row, std::size_t column, std::size_t count, double* into) {
                        ASSERT_LE(column + count, columns);
                        std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(row * columns + column), count, into);
                      });
  }
};

TEST(CellTypeScan, ThreadsFindWhatOneThreadFinds) {
  struct Case {
    const char* what;
    double fill;
    double odd;
    std::size_t where;
    DATA_TYPE current;
    DATA_TYPE expected;
  } cases[] = {
      {"whole numbers", 7, 7, 0, DOUBLE_TYPE, SHORT_TYPE},
      {"a long value in the last cell", -3, 40000, 59999, DOUBLE_TYPE, LONG_TYPE},
      {"a decimal in the first block", 7, 0.5, 10, DOUBLE_TYPE, FLOAT_TYPE},
      {"a double-only decimal in the last cell", 0.25, 0.1234567891, 59999, DOUBLE_TYPE, DOUBLE_TYPE},
      {"a double-only decimal in the middle", 1129.4689, 0.123456789012345, 31234, DOUBLE_TYPE, DOUBLE_TYPE},
      {"-0 among whole numbers", 3, -0.0, 45000, DOUBLE_TYPE, FLOAT_TYPE},
      {"a float grid of decimals", 0.5, 0.5, 0, FLOAT_TYPE, FLOAT_TYPE},
      {"a float grid with one large value", 5, 70000, 50001, FLOAT_TYPE, FLOAT_TYPE},
      {"a long grid of shorts", 5, -32768, 12, LONG_TYPE, SHORT_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows of 300 cut into blocks of 700 cells (pieces of rows), pieces of
    // 128, three slots: the slots are refilled many times.
    CellGrid grid{300, 200, std::vector<double>(60000, c.fill)};
    grid.cells[c.where] = c.odd;
    const CellBlocks blocks = grid.blocks(700);
    const CellTypeFits alone = checkGridCells(blocks, CellTypeFits{}, c.current, 1, RingShape{3, 128});
    EXPECT_EQ(smallestTypeAllowed(alone, c.current), c.expected);
    for (const unsigned threads : {2u, 3u, 8u}) {
      const CellTypeFits found = checkGridCells(blocks, CellTypeFits{}, c.current, threads, RingShape{3, 128});
      EXPECT_EQ(smallestTypeAllowed(found, c.current), c.expected) << threads << " threads";
    }
  }
}

TEST(CellTypeScan, StopsFetchingOnceNothingSmallerIsLeft) {
  // A double-only value first: every thread stops, and most blocks are
  // never fetched.
  CellGrid grid{100, 1000, std::vector<double>(100000, 0.5)};
  grid.cells[0] = 0.123456789012345;
  std::size_t fetched = 0;
  const CellBlocks blocks(grid.columns, grid.rows, 1000,
                          [&](std::size_t row, std::size_t column, std::size_t count, double* into) {
                            fetched += count;
                            std::copy_n(grid.cells.begin() + static_cast<std::ptrdiff_t>(row * grid.columns + column),
                                        count, into);
                          });
  const CellTypeFits found = checkGridCells(blocks, CellTypeFits{}, DOUBLE_TYPE, 4, RingShape{4, 250});
  EXPECT_EQ(smallestTypeAllowed(found, DOUBLE_TYPE), DOUBLE_TYPE);
  EXPECT_LT(fetched, grid.cells.size() / 2);
}

}  // namespace
}  // namespace gv::cli
