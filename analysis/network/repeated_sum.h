// What a loop that adds one step to a double over and over leaves behind,
// worked out without making every addition. The D8 burn samples a line by
// adding a fixed step to a coordinate (and to a travelled amount, and to a
// cell's length) once per sample; a line may take 10^12 samples, nearly all
// of them far from the grid, and the samples that are kept must still be
// the very doubles the additions give.
//
// Why it can be done: within one binade (the doubles of one sign and one
// exponent, spaced by one unit u) adding d to x rounds x + d to a multiple
// of u, so every addition whose result stays in the binade adds the same
// multiple of u. The one exception is a tie (d a half-odd multiple of u),
// which rounds to the even neighbour: after one addition x is even and the
// increment is fixed again. So a run through a binade is one multiplication,
// and only the few additions near a binade's edge are made one by one; a
// loop passes at most a few thousand binades.
#pragma once

#include <cstdint>
#include <optional>

namespace gv::analysis::network {

// The value of v after `n` times `v += d` (the same double, bit for bit).
double repeatedSum(double v, double d, std::uint64_t n);

// How many passes `for (double t = 0; t < limit; t += step)` makes, or
// nothing when t stops growing (t + step == t) below limit, so that the loop
// would never end.
std::optional<std::uint64_t> passesBelow(double step, double limit);

}  // namespace gv::analysis::network
