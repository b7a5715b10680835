/*
 * Opens a grid file the way a client would and gathers the outcome in one struct, which the
 * failure check then takes to try a save on the same grid object.
 */
#include "grid_open.h"

#include <gtest/gtest.h>

#include "test_objects.h"

namespace gv::test {

using gv::platform::Bstr;

GridOpen openGrid(const std::string& path) {
  GridOpen out;
  out.grid = make<IgvGrid>("Gvraster.gvGrid");
  // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a result the call never wrote differs from
  // both.
  VARIANT_BOOL ok = -7;
  EXPECT_EQ(out.grid->Open(Bstr(path).get(), gvUnknown, -1, gvUseExtension, nullptr, &ok), S_OK);
  out.opened = succeeded(ok);
  out.code = lastError(out.grid.get());
  EXPECT_EQ(out.grid->get_Header(out.header.put()), S_OK);
  if (out.header) {
    out.header->get_NumberCols(&out.columns);
    out.header->get_NumberRows(&out.rows);
  }
  return out;
}

void expectNoGrid(const GridOpen& open, const std::string& existingOutput) {
  EXPECT_FALSE(open.opened);
  EXPECT_EQ(open.columns, 0) << "a failed open is no empty grid";
  EXPECT_EQ(open.rows, 0);
  VARIANT_BOOL ok = -7;
  open.grid->Save(Bstr(existingOutput).get(), gvUseExtension, nullptr, &ok);
  EXPECT_FALSE(succeeded(ok)) << "nothing to save";
}

}  // namespace gv::test
