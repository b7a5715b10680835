// Grids for the tests of the grid utilities and conversions: new in-memory
// grids of a layout, their cells read back, and arrays of grids as GridMerge
// takes them.
#pragma once

#include <vector>

#include "analysis_fixture.h"
#include "gv/platform/safearray_access.h"

namespace gv::test {

struct Layout {
  LONG cols = 3, rows = 3;
  double xll = 0, yll = 0, dX = 1, dY = 1, nodata = -9999;
};

class GridTest : public AnalysisTest {
 protected:
  // A new in-memory grid; cells row by row from the top.
  ComPtr<IgvGrid> grid(gvDataType type, const Layout& l, const std::vector<double>& cells = {}) {
    auto header = make<IgvHeader>("Gvraster.gvHeader");
    header->put_NumberCols(l.cols);
    header->put_NumberRows(l.rows);
    header->put_NodataValue(r8(l.nodata));
    header->put_dX(l.dX);
    header->put_dY(l.dY);
    header->put_XllCenter(l.xll);
    header->put_YllCenter(l.yll);
    auto g = make<IgvGrid>("Gvraster.gvGrid");
    Bstr name(u"");
    VARIANT_BOOL ok = 0;
    g->CreateNew(name.get(), header.get(), type, r8(l.nodata), -1, gvUseExtension, nullptr, &ok);
    EXPECT_EQ(ok, 1);
    for (LONG r = 0; r < l.rows && !cells.empty(); ++r)
      for (LONG c = 0; c < l.cols; ++c) g->put_Value(c, r, r8(cells[static_cast<size_t>(r * l.cols + c)]));
    return g;
  }
  static double cell(IgvGrid* g, LONG c, LONG r) {
    VARIANT v;
    VariantInit(&v);
    g->get_Value(c, r, &v);
    double out = v.vt == VT_R8 ? v.dblVal : v.vt == VT_R4 ? v.fltVal : v.vt == VT_I4 ? v.lVal : v.iVal;
    VariantClear(&v);
    return out;
  }
  static std::vector<double> cells(IgvGrid* g) {
    ComPtr<IgvHeader> h;
    g->get_Header(h.put());
    LONG cols = 0, rows = 0;
    h->get_NumberCols(&cols);
    h->get_NumberRows(&rows);
    std::vector<double> out;
    for (LONG r = 0; r < rows; ++r)
      for (LONG c = 0; c < cols; ++c) out.push_back(cell(g, c, r));
    return out;
  }
  // A VARIANT holding an array of the grids (null entries stay empty).
  static gv::platform::Variant gridArray(const std::vector<IUnknown*>& items) {
    auto array = gv::platform::SafeArray::create(VT_DISPATCH, static_cast<ULONG>(items.size()));
    {
      gv::platform::SafeArrayView<IDispatch*> view(array.get());
      for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        items[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view[i]));
      }
    }
    gv::platform::Variant v;
    v.get()->vt = VT_ARRAY | VT_DISPATCH;
    v.get()->parray = array.detach();
    return v;
  }
};

}  // namespace gv::test
