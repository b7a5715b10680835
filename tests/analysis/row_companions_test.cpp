// The row companions of gvGrid and gvImage, as native clients use them:
// every cell and pixel exactly as Value reads and writes it, errors
// included, and the owner's identity kept.
#include <vector>

#include "analysis_fixture.h"
#include "gv/typelib/gvpicture.h"
#include "gv/typelib/gvraster.h"

namespace gv::test {
namespace {

using RowCompanionTest = AnalysisTest;

TEST_F(RowCompanionTest, GridRowsReadAndWriteAsValue) {
  auto header = make<IgvHeader>("Gvraster.gvHeader");
  header->put_NumberCols(3);
  header->put_NumberRows(2);
  header->put_NodataValue(r8(-5));
  auto grid = make<IgvGrid>("Gvraster.gvGrid");
  Bstr name(u"");
  VARIANT_BOOL ok = 0;
  grid->CreateNew(name.get(), header.get(), gvShort, r8(0), -1, gvAscii, nullptr, &ok);
  ASSERT_EQ(ok, 1);
  auto rows = grid.as<IgvGridRows>();
  ASSERT_TRUE(rows);

  // Written as Value writes a short: truncated toward zero, low 16 bits.
  double values[] = {2.9, -3.7, 65537.0};
  EXPECT_EQ(rows->PutRowValues(1, 0, 3, values), S_OK);
  VARIANT v;
  VariantInit(&v);
  grid->get_Value(0, 1, &v);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 2);
  grid->get_Value(2, 1, &v);
  EXPECT_EQ(v.iVal, 1);

  // Read back, with one cell on each side outside the grid: the no-data
  // value there, and the grid's code 1 as Value leaves it.
  double out[5] = {};
  EXPECT_EQ(rows->GetRowValues(1, -1, 5, out), S_OK);
  EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{-5, 2, -3, 1, -5}));
  EXPECT_EQ(lastError(grid.get()), 1);
  EXPECT_EQ(rows->GetRowValues(0, 0, 3, out), S_OK);
  EXPECT_EQ(lastError(grid.get()), 0);
  EXPECT_EQ(rows->GetRowValues(0, 0, -1, out), E_INVALIDARG);
  EXPECT_EQ(rows->GetRowValues(0, 0, 1, nullptr), E_POINTER);

  // The companion follows the grid: closed, every read is Value's 0 and 401.
  grid->Close(&ok);
  RecordingCallback callback;
  grid->put_GlobalCallback(&callback);
  EXPECT_EQ(rows->GetRowValues(0, 0, 2, out), S_OK);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(callback.errorCodes(), (std::vector<long>{401, 401}));
  grid->put_GlobalCallback(nullptr);

  // One identity: IUnknown of the companion is the grid's.
  ComPtr<IUnknown> fromGrid, fromRows;
  grid->QueryInterface(IID_IUnknown, fromGrid.putVoid());
  rows->QueryInterface(IID_IUnknown, fromRows.putVoid());
  EXPECT_EQ(fromGrid.get(), fromRows.get());
  EXPECT_TRUE(rows.as<IgvGrid>());
}

TEST_F(RowCompanionTest, ImageRowsReadAndWriteAsValue) {
  auto image = make<IgvImage>("Gvpicture.gvImage");
  VARIANT_BOOL ok = 0;
  image->CreateNew(3, 2, &ok);
  ASSERT_EQ(ok, 1);
  auto rows = image.as<IgvImageRows>();
  ASSERT_TRUE(rows);
  OLE_COLOR colours[] = {0x010203, 0x040506, 0xFF070809};  // the top byte is not kept
  EXPECT_EQ(rows->PutRowColors(1, 0, 3, colours), S_OK);
  LONG v = 0;
  image->get_Value(1, 2, &v);
  EXPECT_EQ(v, 0x070809);
  image->get_Value(0, 0, &v);
  EXPECT_EQ(v, 0xFFFFFF) << "the other row keeps its white";

  // Part of a row, starting inside it: as Value, a column past the end of
  // the bottom row is the first pixel of the row above (only the linear
  // index is checked), and past the end of the top row it is refused with 1.
  OLE_COLOR two[] = {0x111111, 0x222222};
  EXPECT_EQ(rows->PutRowColors(1, 2, 2, two), S_OK);
  image->get_Value(1, 2, &v);
  EXPECT_EQ(v, 0x111111);
  image->get_Value(0, 0, &v);
  EXPECT_EQ(v, 0x222222);
  EXPECT_EQ(lastError(image.get()), 0);
  OLE_COLOR out[3] = {};
  EXPECT_EQ(rows->GetRowColors(0, 0, 3, out), S_OK);
  EXPECT_EQ(out[0], 0x222222u);
  EXPECT_EQ(lastError(image.get()), 0);
  EXPECT_EQ(rows->GetRowColors(0, 1, 3, out), S_OK);
  EXPECT_EQ(out[0], 0xFFFFFFu);
  EXPECT_EQ(out[2], 0xFFFFFFFFu) << "outside the picture: -1";
  EXPECT_EQ(lastError(image.get()), 1);
  EXPECT_EQ(rows->PutRowColors(0, 3, 1, two), S_OK);
  EXPECT_EQ(lastError(image.get()), 1);
  EXPECT_EQ(rows->PutRowColors(0, 0, -2, out), E_INVALIDARG);
}

}  // namespace
}  // namespace gv::test
