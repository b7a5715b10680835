// Reading a shapefile's attribute column back in tests.
#pragma once

#include <vector>

#include "gv/typelib/gvfeature.h"

namespace gv::test {

// The values of the integer column field of every shape, in shape order; a
// cell that is no 32-bit integer reads as -1.
inline std::vector<long> integerColumn(IgvShapefile& shapes, LONG field = 0) {
  LONG n = 0;
  shapes.get_NumShapes(&n);
  std::vector<long> values;
  for (LONG i = 0; i < n; ++i) {
    VARIANT v;
    VariantInit(&v);
    shapes.get_CellValue(field, i, &v);
    values.push_back(v.vt == VT_I4 ? v.lVal : -1);
    VariantClear(&v);
  }
  return values;
}

}  // namespace gv::test
