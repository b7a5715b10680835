// How one cell becomes a colour: the blend of a break's end colours by the
// value's place in its range, the shading factor of hillshading, and the
// channel arithmetic. Pure functions, shared by every way of reaching grids
// and images; the rendering loop (grid_render.h) feeds them.
//
// The arithmetic is written out in its one evaluation order: renderings are
// compared byte for byte, and a different order of the same sums can move a
// channel across an integer boundary.
#pragma once

#include <cstdint>

#include "math/vector3.h"

namespace gv::analysis {

// gvColoringType and gvGradientModel by value; a break may hold any number.
enum : long { kHillshade = 0, kGradient = 1, kRandom = 2 };
enum : long { kLogModel = 0, kLinearModel = 1, kExponentialModel = 2 };

// What a break says about a coloured cell.
struct BreakColours {
  std::uint32_t high = 0;  // OLE_COLOR 0x00BBGGRR
  std::uint32_t low = 0;
  double highValue = 0.0;
  double lowValue = 0.0;
  long coloringType = kHillshade;
  long gradientModel = kLinearModel;
};

// J weighs the high colour, I the low one.
struct Weights {
  double j = 0.0;
  double i = 0.0;
};

// The lighting of a colour scheme as the rendering reads it once.
struct Lighting {
  Vector3 light;           // as the scheme hands it out, not normalised again
  double intensity = 0.0;  // LightSourceIntensity
  double ambient = 0.0;    // AmbientIntensity
};

// The break's range, 1 when it is not greater than 0.
inline double rangeOf(const BreakColours& b) {
  const double r = b.highValue - b.lowValue;
  return r > 0.0 ? r : 1.0;
}

// The weights of value z in the break; false for a model that is none of
// the three (the caller then keeps the weights of the last cell that had
// one).
bool blendWeights(double z, const BreakColours& b, Weights& out);

// The hillshading factor of a cell whose stencil holds a, b and c: the
// terrain normal from the fixed 30-unit spacing, lit by the scheme's light.
// At most 1; it has no lower bound. It depends on the differences only:
// fall = a - b (along U = (-30, fall, 0)) and rise = a - c (along
// W = (0, rise, 30)).
double shadingOf(double fall, double rise, const Lighting& lighting);
inline double shadingFactor(double a, double b, double c, const Lighting& lighting) {
  return shadingOf(a - b, a - c, lighting);
}

// The low 8 bits of the remainder of trunc(x) by 256 with x's sign, so 256
// gives 0 and -5 gives 251. Values no integer holds count as 0.
inline std::uint32_t channelOf(double x) {
  if (!(x > -9.0e18 && x < 9.0e18)) return 0;
  const long long n = static_cast<long long>(x);
  return static_cast<std::uint32_t>(n % 256) & 0xFFu;
}

// Each channel: trunc((J x high + I x low) x s), the hillshaded colour.
inline std::uint32_t shadedColour(const BreakColours& b, const Weights& w, double s) {
  auto channel = [&](int shift) {
    const double high = (b.high >> shift) & 0xFFu, low = (b.low >> shift) & 0xFFu;
    return channelOf((w.j * high + w.i * low) * s);
  };
  return channel(16) * 65536u + channel(8) * 256u + channel(0);
}
// Each channel: trunc(J x high + I x low), the gradient colour (the same
// as shading by 1, which is exact).
inline std::uint32_t gradientColour(const BreakColours& b, const Weights& w) { return shadedColour(b, w, 1.0); }

}  // namespace gv::analysis
