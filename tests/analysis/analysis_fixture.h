// Shared set-up of the analysis object tests: a throwaway registry holding
// the libraries the analyses create objects from, and objects made by
// programmatic identifier as a client makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gv/typelib/gvanalysis.h"
#include "test_objects.h"
#include "test_support.h"
#include "test_variants.h"

namespace gv::test {

using gv::platform::Bstr;
using gv::platform::ComPtr;

class AnalysisTest : public ::testing::Test {
 protected:
  ComPtr<IgvVector> vector(double i, double j, double k) {
    auto v = make<IgvVector>("Gvanalysis.gvVector");
    v->put_i(i);
    v->put_j(j);
    v->put_k(k);
    return v;
  }
  struct Triple {
    double i, j, k;
  };
  static Triple components(IgvVector* v) {
    Triple t{};
    v->get_i(&t.i);
    v->get_j(&t.j);
    v->get_k(&t.k);
    return t;
  }
  ScopedRegistry registry_{{GV_ANALYSIS_LIBRARY, GV_RASTER_LIBRARY, GV_PICTURE_LIBRARY}};
};

}  // namespace gv::test
