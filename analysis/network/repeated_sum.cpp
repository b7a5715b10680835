#include "network/repeated_sum.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace gv::analysis::network {

namespace {

// The binade of a double: its sign and biased exponent (the subnormals,
// exponent 0, are one binade spaced by the least subnormal).
std::uint64_t binadeOf(double v) { return std::bit_cast<std::uint64_t>(v) >> 52; }
double withBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

bool sameBinade(double a, double b) {
  return std::isfinite(a) && std::isfinite(b) && a != 0 && b != 0 && binadeOf(a) == binadeOf(b);
}

// How many additions of d, each adding delta, can be made from v (the
// result of an addition inside v's binade) while both neighbours of every
// exact sum lie in the binade. A few are left out at the edge, where a sum
// may round into the next binade; those are made one by one.
std::uint64_t additionsInsideBinade(double v, double d, double delta) {
  const std::uint64_t exponent = binadeOf(v) & 0x7ff;
  // The spacing of the binade, its lower and its upper edge (magnitudes).
  const double unit = exponent > 52   ? withBits((exponent - 52) << 52)
                      : exponent > 0 ? withBits(std::uint64_t{1} << (exponent - 1))
                                     : std::numeric_limits<double>::denorm_min();
  const double lower = withBits(exponent << 52);  // 0 for the subnormals
  const double upper = exponent + 1 >= 0x7ff ? DBL_MAX : withBits((exponent + 1) << 52);
  const double magnitude = std::fabs(v);
  const bool away = (d > 0) == (v > 0);
  // Both differences are exact: magnitude lies within a factor 2 of the edge.
  const double room = away ? upper - magnitude : magnitude - lower;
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
  // t after k passes, walked as repeatedSum walks it; the passes are the
  // least k whose t reaches limit.
  double t = 0;
  std::uint64_t k = 0;
  bool afterAdditionInBinade = false;
  while (t < limit) {
    if (afterAdditionInBinade) {
      const double next = t + step;
      const double delta = next - t;
      if (sameBinade(t, next) && delta != 0) {
        const std::uint64_t jump = additionsInsideBinade(t, step, delta);
        if (jump >= 2) {
          const auto at = [&](std::uint64_t i) { return t + static_cast<double>(i) * delta; };  // exact
          if (at(jump) < limit) {
            t = at(jump);
            k += jump;
            continue;
          }
          // The first of them to reach limit.
          std::uint64_t low = 1, high = jump;
          while (low < high) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (at(mid) >= limit)
              high = mid;
            else
              low = mid + 1;
          }
          return k + low;
        }
      }
    }
    const double next = t + step;
    if (next == t) return std::nullopt;  // t stopped growing below limit
    afterAdditionInBinade = sameBinade(t, next);
    t = next;
    ++k;
  }
  return k;
}

}  // namespace gv::analysis::network
