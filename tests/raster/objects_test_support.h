// Shared set-up of the grid object tests: a throwaway registry holding
// libgvraster, a temporary directory, objects made by programmatic
// identifier as a client makes them, and small VARIANT builders.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gv/typelib/gvraster.h"
#include "test_objects.h"
#include "test_support.h"
#include "test_variants.h"

namespace gv::test {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::platform::Variant;

// Wraps the grid's COM calls so that tests can work with bools, strings and Variants. Open,
// CreateNew and Save are expected to return S_OK even when they fail, and the outcome is taken
// from their result flag. writeGrid chains the helpers to make an input file: header, create,
// fill, save. Objects held in a test's locals are released before the fixture's registry and
// directory go.
class GridObjectTest : public ::testing::Test {
 protected:
  ComPtr<IgvGrid> newGrid() { return make<IgvGrid>("Gvraster.gvGrid"); }
  ComPtr<IgvHeader> newHeader(LONG cols, LONG rows, double nodata = -9999.0) {
    auto h = make<IgvHeader>("Gvraster.gvHeader");
    h->put_NumberCols(cols);
    h->put_NumberRows(rows);
    VARIANT nd = r8(nodata);
    h->put_NodataValue(nd);
    return h;
  }

  static bool open(IgvGrid* g, const std::string& path, gvDataType type = gvUnknown, bool inRam = true,
                   IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(g->Open(name.get(), type, inRam ? -1 : 0, gvUseExtension, cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool create(IgvGrid* g, const std::string& path, IgvHeader* h, gvDataType type, VARIANT initial,
                     bool inRam = true, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(g->CreateNew(name.get(), h, type, initial, inRam ? -1 : 0, gvUseExtension, cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool save(IgvGrid* g, const std::string& path = "", IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(g->Save(name.get(), gvUseExtension, cBack, &ok), S_OK);
    // Stricter than open and create: only a flag of exactly 1 counts, so the initial -7 gives
    // false if Save never writes it.
    return ok == 1;
  }
  static Variant value(IgvGrid* g, LONG col, LONG row) {
    VARIANT v;
    VariantInit(&v);
    g->get_Value(col, row, &v);
    // Ownership of whatever get_Value stored passes to the Variant, so v must not be cleared here.
    return Variant::attach(v);
  }
  static void put(IgvGrid* g, LONG col, LONG row, VARIANT v) { g->put_Value(col, row, v); }
  static std::string filename(IgvGrid* g) {
    Bstr name;
    g->get_Filename(name.out());
    return name.utf8();
  }

  // A grid of type with cell (c, r) = c + 10 r, written to path through the
  // objects.
  void writeGrid(const std::string& path, gvDataType type, LONG cols, LONG rows) {
    auto g = newGrid();
    auto h = newHeader(cols, rows);
    h->put_dX(2.5);
    h->put_dY(2.5);
    h->put_XllCenter(100.0);
    h->put_YllCenter(200.0);
    // A failed ASSERT leaves only writeGrid, not the calling test, which goes on without the file.
    ASSERT_TRUE(create(g.get(), path, h.get(), type, r8(0)));
    for (LONG r = 0; r < rows; ++r)
      for (LONG c = 0; c < cols; ++c) put(g.get(), c, r, r8(c + 10.0 * r));
    ASSERT_TRUE(save(g.get(), path));
  }

  ScopedRegistry registry_{{GV_RASTER_LIBRARY}};
  TempDir dir_;
};

}  // namespace gv::test
