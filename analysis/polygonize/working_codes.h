// How the polygonizer holds the working grid of doubled resolution in its
// own memory: one small integer code per distinct cell value instead of the
// value. Values of 0 or more (the classes) get codes of 0 or more in the
// order they are first met, the no-data value and the five marks fixed
// negative codes, other negative values codes below those. The rules of the
// working grid only ask whether two values are equal and whether one is 0 or
// more, so the codes give the very results the values would.
#pragma once

#include <cstdint>

namespace gv::analysis::polygonize {

// The marks as the working grid's cells would hold them (exact doubles);
// a data value equal to one of them is that mark.
constexpr double kBorderValue = -2225, kDoubleBorderValue = -2226, kJunctionValue = -2227,
                 kCurrentBorderValue = -2228, kCurrentRegionValue = -2229;

constexpr int kNodata = -1, kBorder = -2, kDoubleBorder = -3, kJunction = -4, kCurrentBorder = -5,
              kCurrentRegion = -6;
// A border cell waiting in the border pass's work list (never left behind).
constexpr int kQueuedBorder = -7;
// The code of the first other negative value; the next ones count down.
constexpr int kFirstNegative = -8;

}  // namespace gv::analysis::polygonize
