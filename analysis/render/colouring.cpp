#include "render/colouring.h"

#include <cmath>

namespace gv::analysis {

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

double shadingOf(double fall, double rise, const Lighting& lighting) {
  // In this frame the second component is height and up is -y: flat ground
  // has the normal (0, -1, 0). The row kernel (shading_rows.cpp) performs
  // these very steps in vector lanes.
  const Vector3 u = normalized({-30.0, fall, 0.0});
  const Vector3 w = normalized({0.0, rise, 30.0});
  const Vector3 n = cross(w, u);
  const double d = dot(lighting.light, n);
  const double s = d * lighting.intensity * 0.8 + lighting.ambient * 0.7;
  return s > 1.0 ? 1.0 : s;
}

}  // namespace gv::analysis
