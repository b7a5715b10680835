#include "network/repeated_sum.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace gv::analysis::network {

namespace {

bool sameBinade(double a, double b) {
  return std::isfinite(a) && std::isfinite(b) && a != 0 && b != 0 && (a > 0) == (b > 0) &&
         std::ilogb(a) == std::ilogb(b);
}

// How many additions of d, each adding delta, can be made from v (the
// result of an addition inside v's binade) while both neighbours of every
// exact sum lie in the binade. A few are left out at the edge, where a sum
// may round into the next binade; those are made one by one.
std::uint64_t additionsInsideBinade(double v, double d, double delta) {
  const int e = std::ilogb(v);
  const double unit = std::max(std::ldexp(1.0, e - 52), std::numeric_limits<double>::denorm_min());
  const double magnitude = std::fabs(v);
  const bool away = (d > 0) == (v > 0);
  // Both differences are exact: magnitude lies within a factor 2 of the edge.
  const double room = away ? ((e >= DBL_MAX_EXP - 1 ? DBL_MAX : std::ldexp(1.0, e + 1)) - magnitude)
                           : magnitude - std::ldexp(1.0, e);
  const double usable = room - std::fabs(d) - 2 * unit;
  if (!(usable > 0)) return 0;
  const double steps = std::floor(usable / std::fabs(delta) * (1 - 0x1p-40));
  if (!(steps >= 2)) return 0;
  if (steps >= 0x1p62) return std::uint64_t{1} << 62;
  return static_cast<std::uint64_t>(steps) - 1;
}

}  // namespace

double repeatedSum(double v, double d, std::uint64_t n) {
  bool afterAdditionInBinade = false;  // v came from an addition inside its binade
  while (n > 0) {
    if (afterAdditionInBinade) {
      const double next = v + d;
      const double delta = next - v;  // exact: both lie in one binade
      if (sameBinade(v, next) && delta != 0) {
        const std::uint64_t jump = std::min(n, additionsInsideBinade(v, d, delta));
        if (jump >= 2) {
          // jump * delta is a multiple of the unit below 2^53 units: exact,
          // and so is the sum, which stays in the binade.
          v += static_cast<double>(jump) * delta;
          n -= jump;
          continue;
        }
      }
    }
    const double next = v + d;
    --n;
    if (next == v || !std::isfinite(next)) return next;  // it stays there
    afterAdditionInBinade = sameBinade(v, next);
    v = next;
  }
  return v;
}

std::optional<std::uint64_t> passesBelow(double step, double limit) {
  if (!(0 < limit)) return 0;
  if (std::isnan(step)) return 1;  // t is NaN after the first pass
  if (!(step > 0)) return std::nullopt;
  // t after k passes grows with k (never falls), so the passes are the
  // least k whose t reaches limit: doubling, then halving.
  std::uint64_t high = 1;
  double atHigh = repeatedSum(0, step, high);
  while (atHigh < limit) {
    if (high >= (std::uint64_t{1} << 62)) return std::nullopt;
    const double atDouble = repeatedSum(atHigh, step, high);
    if (atDouble == atHigh) return std::nullopt;  // t stopped growing
    high *= 2;
    atHigh = atDouble;
  }
  std::uint64_t low = high / 2;  // t(low) < limit (or low = 0)
  double atLow = repeatedSum(0, step, low);
  while (high - low > 1) {
    const std::uint64_t mid = low + (high - low) / 2;
    const double atMid = repeatedSum(atLow, step, mid - low);
    if (atMid < limit) {
      low = mid;
      atLow = atMid;
    } else {
      high = mid;
    }
  }
  return high;
}

}  // namespace gv::analysis::network
