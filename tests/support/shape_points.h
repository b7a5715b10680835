// Reading a shape's vertices back in tests.
#pragma once

#include <utility>
#include <vector>

#include "gv/platform/com.h"
#include "gv/typelib/gvfeature.h"

namespace gv::test {

// X and Y of every vertex of shape, in order; a vertex the shape gives no
// point for reads as 0, 0.
inline std::vector<std::pair<double, double>> planarPoints(IgvShape& shape) {
  std::vector<std::pair<double, double>> out;
  LONG n = 0;
  shape.get_NumPoints(&n);
  for (LONG k = 0; k < n; ++k) {
    gv::platform::ComPtr<IgvPoint> p;
    shape.get_Point(k, p.put());
    double x = 0, y = 0;
    if (p) {
      p->get_X(&x);
      p->get_Y(&y);
    }
    out.emplace_back(x, y);
  }
  return out;
}

}  // namespace gv::test
