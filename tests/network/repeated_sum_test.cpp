// repeatedSum and passesBelow give exactly what the plain loops give, where
// rounding is least regular: ties to even, binade edges, zero crossed,
// subnormals, steps too small to move, overflow.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "network/repeated_sum.h"

namespace {

using gv::analysis::network::passesBelow;
using gv::analysis::network::repeatedSum;

double looped(double v, double d, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) v += d;
  return v;
}

void expectSameDouble(double expected, double got, const char* what) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(got))
      << what << ": " << expected << " against " << got;
}

TEST(RepeatedSum, IsTheLoopBitForBit) {
  const double ulpOf1 = std::nextafter(1.0, 2.0) - 1.0;
  struct Case {
    const char* what;
    double v, d;
    std::uint64_t n;
  } cases[] = {
      {"thirtieth of a cell", 0.0, 30.0 / 30, 200000},
      {"tie rounding to even, odd start", 1.0 + ulpOf1, 1.5 * ulpOf1, 300000},
      {"tie rounding to even, even start", 1.0, 2.5 * ulpOf1, 300000},
      {"half a unit: stops moving", 1.0 + ulpOf1, 0.5 * ulpOf1, 1000},
      {"across many binades upward", 1e-3, 1e-3 / 30, 3000000},
      {"down through zero", 5.0, -1.0 / 30, 400000},
      {"up through zero from negative", -7.25, 0.1, 200000},
      {"subnormals", 4 * std::numeric_limits<double>::denorm_min(), 3 * std::numeric_limits<double>::denorm_min(),
       100000},
      {"a UTM northing by micrometres", 5123456.789, 1e-6 / 30, 1000000},
      {"too small to move", 5123456.789, 1e-12, 1000},
      {"to overflow", DBL_MAX / 2, DBL_MAX / 1000, 2000},
      {"minus zero plus zero", -0.0, 0.0, 10},
      {"no additions", 3.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectSameDouble(looped(c.v, c.d, c.n), repeatedSum(c.v, c.d, c.n), "whole run");
    // Parts of a run chain up: what a burn does when it resumes from a kept sample.
    const double part = repeatedSum(c.v, c.d, c.n / 3);
    expectSameDouble(looped(c.v, c.d, c.n), repeatedSum(part, c.d, c.n - c.n / 3), "in two parts");
  }
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> exponent(-20, 20), sign(-1, 1);
  for (int i = 0; i < 200; ++i) {
    const double v = std::copysign(std::exp2(exponent(random)), sign(random));
    const double d = std::copysign(std::exp2(exponent(random) - 10), sign(random));
    const std::uint64_t n = random() % 50000;
    expectSameDouble(looped(v, d, n), repeatedSum(v, d, n), "random");
  }
}

TEST(RepeatedSum, PassesBelowCountsTheLoopOrSaysItNeverEnds) {
  const auto loopedPasses = [](double step, double limit) {
    std::uint64_t passes = 0;
    for (double t = 0; t < limit; t += step) ++passes;
    return passes;
  };
  for (const auto& [step, limit] : {std::pair{1.0, 10.0}, std::pair{1.0 / 30, 1.0}, std::pair{0.1, 1000.0},
                                    std::pair{1e-6 / 30, 0.05}, std::pair{3.0, 3.0}, std::pair{2.0, 0.5},
                                    std::pair{1e300, 1.0}, std::pair{0.7, 0.0}, std::pair{0.7, -1.0}})
    EXPECT_EQ(passesBelow(step, limit), loopedPasses(step, limit)) << step << " " << limit;
  // t stops growing at about 2^53 steps, far below the limit.
  EXPECT_EQ(passesBelow(1e-300 / 30, 1e5), std::nullopt);
  EXPECT_EQ(passesBelow(0.0, 1.0), std::nullopt);
  EXPECT_EQ(passesBelow(std::numeric_limits<double>::quiet_NaN(), 1.0), 1u);
  // A long loop that does end: the count is the one where t reaches limit.
  const auto passes = passesBelow(1e-6 / 30, 1e5);
  ASSERT_TRUE(passes);
  EXPECT_LT(repeatedSum(0, 1e-6 / 30, *passes - 1), 1e5);
  EXPECT_GE(repeatedSum(0, 1e-6 / 30, *passes), 1e5);
}

}  // namespace
