#include "render/colouring.h"

#include <cmath>

namespace gv::analysis {
namespace {

double redOf(std::uint32_t colour) { return colour & 0xFFu; }
double greenOf(std::uint32_t colour) { return (colour >> 8) & 0xFFu; }
double blueOf(std::uint32_t colour) { return (colour >> 16) & 0xFFu; }

std::uint32_t colourOf(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return blue * 65536u + green * 256u + red;
}

}  // namespace

bool blendWeights(double z, const BreakColours& b, Weights& out) {
  const double range = rangeOf(b);
  const double v = z >= 1.0 ? z : 1.0;
  switch (b.gradientModel) {
    case kLinearModel:
      out.j = (z - b.lowValue) / range;
      out.i = 1.0 - out.j;
      return true;
    case kLogModel:
      if (range > 1.0 && v - b.lowValue > 1.0) {
        out.j = std::log(v - b.lowValue) / std::log(range);
        out.i = 1.0 - out.j;
      } else {
        out.j = 0.0;
        out.i = 1.0;
      }
      return true;
    case kExponentialModel:
      if (range > 1.0) {
        out.j = (v - b.lowValue) * (v - b.lowValue) / (range * range);
        out.i = 1.0 - out.j;
      } else {
        out.j = 0.0;
        out.i = 1.0;
      }
      return true;
    default:
      return false;
  }
}

double shadingFactor(double a, double b, double c, const Lighting& lighting) {
  // In this frame the second component is height and up is -y: flat ground
  // has the normal (0, -1, 0).
  const Vector3 u = normalized({-30.0, a - b, 0.0});
  const Vector3 w = normalized({0.0, a - c, 30.0});
  const Vector3 n = cross(w, u);
  const double d = dot(lighting.light, n);
  const double s = d * lighting.intensity * 0.8 + lighting.ambient * 0.7;
  return s > 1.0 ? 1.0 : s;
}

std::uint32_t gradientColour(const BreakColours& b, const Weights& w) {
  return colourOf(channelOf(w.j * redOf(b.high) + w.i * redOf(b.low)),
                  channelOf(w.j * greenOf(b.high) + w.i * greenOf(b.low)),
                  channelOf(w.j * blueOf(b.high) + w.i * blueOf(b.low)));
}

std::uint32_t shadedColour(const BreakColours& b, const Weights& w, double s) {
  return colourOf(channelOf((w.j * redOf(b.high) + w.i * redOf(b.low)) * s),
                  channelOf((w.j * greenOf(b.high) + w.i * greenOf(b.low)) * s),
                  channelOf((w.j * blueOf(b.high) + w.i * blueOf(b.low)) * s));
}

}  // namespace gv::analysis
