// gvHeader as a client fills it, and a client's own IgvHeader handed to
// gvGrid::CreateNew: its no-data VARIANT goes straight to the cell type.
#include <cmath>
#include <string>

#include "objects_test_support.h"

namespace gv::test {
namespace {

// Exercises gvHeader through its COM interface, then has gvGrid::CreateNew read a header that is
// not a gvHeader. The tests get their registry and temporary directory from GridObjectTest, so
// HeaderTest adds nothing to it. A refused put shows in lastError, as 9 for a bad count or cell
// size and as 16 for a no-data type that gives no number, and the property keeps its old value. In
// the last test ClientHeader feeds CreateNew, and the header the grid hands back shows how the
// no-data value was converted.
class HeaderTest : public GridObjectTest {};

TEST_F(HeaderTest, StartsWithTheDefaults) {
  auto h = make<IgvHeader>("Gvraster.gvHeader");
  // Apart from nodata, the locals start at values that are not the defaults, so a getter that
  // leaves its argument unwritten fails the checks below.
  LONG cols = -1, rows = -1;
  double dX = 0, dY = 0, xll = -1, yll = -1;
  VARIANT nodata;
  Bstr p("x"), n("x");
  h->get_NumberCols(&cols);
  h->get_NumberRows(&rows);
  h->get_dX(&dX);
  h->get_dY(&dY);
  h->get_XllCenter(&xll);
  h->get_YllCenter(&yll);
  h->get_NodataValue(&nodata);
  h->get_Projection(p.out());
  h->get_Notes(n.out());
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(dX, 1.0);
  EXPECT_EQ(dY, 1.0);
  EXPECT_EQ(xll, 0.0);
  EXPECT_EQ(yll, 0.0);
  EXPECT_EQ(nodata.vt, VT_R8);
  EXPECT_EQ(nodata.dblVal, -1.0);
  EXPECT_EQ(p.utf8(), "");
  EXPECT_EQ(n.utf8(), "");
  EXPECT_EQ(lastError(h.get()), 0);
}

TEST_F(HeaderTest, InvalidValuesRecord9AndKeepTheOldValue) {
  auto h = make<IgvHeader>("Gvraster.gvHeader");
  RecordingCallback callback;
  h->put_GlobalCallback(&callback);
  h->put_NumberCols(7);
  h->put_NumberRows(8);
  h->put_dX(2);
  h->put_dY(3);
  EXPECT_EQ(lastError(h.get()), 0);

  h->put_NumberCols(-1);
  EXPECT_EQ(lastError(h.get()), 9);
  h->put_NumberRows(-5);
  EXPECT_EQ(lastError(h.get()), 9);
  // NaN needs its own case because it compares false with everything: a check for v <= 0 alone
  // would let it through.
  for (double bad : {0.0, -2.5, std::nan("")}) {
    h->put_dX(bad);
    EXPECT_EQ(lastError(h.get()), 9) << bad;
    h->put_dY(bad);
    EXPECT_EQ(lastError(h.get()), 9) << bad;
  }
  // Eight reports: one for the columns, one for the rows, and three bad values each for dX and dY.
  EXPECT_EQ(callback.errorCodes(), std::vector<long>(8, 9));

  LONG cols = 0, rows = 0;
  double dX = 0, dY = 0;
  h->get_NumberCols(&cols);
  h->get_NumberRows(&rows);
  h->get_dX(&dX);
  h->get_dY(&dY);
  EXPECT_EQ(cols, 7);
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(dX, 2.0);
  EXPECT_EQ(dY, 3.0);
  h->put_NumberCols(0);  // 0 is a count like any other
  h->get_NumberCols(&cols);
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(lastError(h.get()), 0);
  // The callback is declared after h and so is destroyed first; detaching it keeps the header from
  // holding a dead pointer.
  h->put_GlobalCallback(nullptr);
}

TEST_F(HeaderTest, NodataValueIsHeldAsADouble) {
  std::vector<Bstr> keep;
  auto h = make<IgvHeader>("Gvraster.gvHeader");
  struct Case {
    VARIANT in;
    double held;
  };
  // The r4 case expects 0.1f widened to double, about 0.10000000149, because the float has already
  // lost the digits of 0.1. The case of 7 must stay last, since the check after the loop relies on
  // it.
  const Case cases[] = {
      {text("-9999.5", keep), -9999.5}, {i2(-32768), -32768}, {r4(0.1f), static_cast<double>(0.1f)}, {i4(7), 7}};
  for (const Case& c : cases) {
    h->put_NodataValue(c.in);
    VARIANT out;
    h->get_NodataValue(&out);
    EXPECT_EQ(out.vt, VT_R8);
    EXPECT_EQ(out.dblVal, c.held);
  }
  // A boolean is refused with 16, not the 9 of a bad count, and 7 from the last case is still
  // held.
  h->put_NodataValue(boolean(true));
  EXPECT_EQ(lastError(h.get()), 16);
  VARIANT out;
  h->get_NodataValue(&out);
  EXPECT_EQ(out.dblVal, 7.0);
}

TEST_F(HeaderTest, TextsAreCopiesAndANullTextIsEmpty) {
  auto h = make<IgvHeader>("Gvraster.gvHeader");
  const std::string longText(300, 'p');  // the 255-character limit is the engine's, not the header's
  Bstr in(longText);
  h->put_Projection(in.get());
  in = Bstr("changed");
  Bstr out;
  h->get_Projection(out.out());
  EXPECT_EQ(out.utf8(), longText);
  h->put_Notes(nullptr);
  h->get_Notes(out.out());
  EXPECT_EQ(out.utf8(), "");
  EXPECT_EQ(lastError(h.get()), 0);
}

// A header of the client's own: every member answers from fields, and the
// no-data value comes as whatever VARIANT the client chose.
class ClientHeader final : public IgvHeader {
 public:
  // Copies the VARIANT bit for bit, so a text inside still belongs to the caller and must outlive
  // this object. get_NodataValue uses VariantCopy, which gives the receiver a text of its own.
  explicit ClientHeader(VARIANT nodata) : nodata_(nodata) {}
  LONG cols = 3, rows = 2;
  double dX = 5, dY = 5, xll = 10, yll = 20;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // Hands out the pointer without AddRef, which is enough here because the reference counts are
    // constants and never delete the object.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IgvHeader::uuid) {
      *object = static_cast<IgvHeader*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_NumberCols(LONG* v) override { return set(v, cols); }
  // The setters report success and drop the value, so the getters keep answering from the fields
  // and the constructor's VARIANT.
  HRESULT STDMETHODCALLTYPE put_NumberCols(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_NumberRows(LONG* v) override { return set(v, rows); }
  HRESULT STDMETHODCALLTYPE put_NumberRows(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_NodataValue(VARIANT* v) override { return VariantCopy(v, &nodata_); }
  HRESULT STDMETHODCALLTYPE put_NodataValue(VARIANT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_dX(DOUBLE* v) override { return set(v, dX); }
  HRESULT STDMETHODCALLTYPE put_dX(DOUBLE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_dY(DOUBLE* v) override { return set(v, dY); }
  HRESULT STDMETHODCALLTYPE put_dY(DOUBLE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_XllCenter(DOUBLE* v) override { return set(v, xll); }
  HRESULT STDMETHODCALLTYPE put_XllCenter(DOUBLE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_YllCenter(DOUBLE* v) override { return set(v, yll); }
  HRESULT STDMETHODCALLTYPE put_YllCenter(DOUBLE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Projection(BSTR* v) override {
    *v = gv::platform::bstrFromUtf8("client projection");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Projection(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Notes(BSTR* v) override {
    *v = nullptr;  // a null BSTR is an empty text
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Notes(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_LastErrorCode(LONG* v) override { return set(v, 0); }
  HRESULT STDMETHODCALLTYPE get_ErrorMsg(LONG, BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_GlobalCallback(IgvCallback** v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_GlobalCallback(IgvCallback*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Key(BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Key(BSTR) override { return S_OK; }

 private:
  // V is deduced from both arguments, which must therefore agree in type; set(v, 0) in
  // get_LastErrorCode relies on LONG being int.
  template <typename V>
  static HRESULT set(V* out, V value) {
    *out = value;
    return S_OK;
  }
  VARIANT nodata_;
};

TEST_F(HeaderTest, CreateNewConvertsAClientsNodataStraightToTheCellType) {
  std::vector<Bstr> keep;
  struct Case {
    gvDataType type;
    VARIANT nodata;
    double expected;
  };
  // Integer cells keep the low bits of the number: 70000 - 65536 = 4464, and -65537 + 65536 = -1.
  // Read as a double, "1e3" would be 1000, so the expected 1 shows that no double came between.
  const Case cases[] = {
      {gvLong, text("-9999.9", keep), -9999},  // atoi rules, not through a double
      {gvLong, text("1e3", keep), 1},          // atoi stops at the 'e'
      {gvShort, text("70000", keep), 4464},
      {gvShort, i4(-65537), -1},
      {gvFloat, text("0.1", keep), static_cast<double>(0.1f)},
      {gvDouble, text("-3.5e2", keep), -350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Declared before g so that the grid goes first; the constant reference counts would not keep
    // client alive for it.
    ClientHeader client(c.nodata);
    auto g = newGrid();
    ASSERT_TRUE(create(g.get(), dir_.file("c.bgd"), &client, c.type, r8(0)));
    ComPtr<IgvHeader> snapshot;
    g->get_Header(snapshot.put());
    ASSERT_TRUE(snapshot);
    VARIANT nodata;
    // dblVal is read whatever the cell type, so the grid's header must answer with a double even
    // for short cells.
    snapshot->get_NodataValue(&nodata);
    EXPECT_EQ(nodata.dblVal, c.expected);
    Bstr projection, notes;
    snapshot->get_Projection(projection.out());
    snapshot->get_Notes(notes.out());
    EXPECT_EQ(projection.utf8(), "client projection");
    EXPECT_EQ(notes.utf8(), "");
    double x = 0, y = 0;
    // Rows count from the top, so of two rows, row 1 is the bottom one and cell (0, 1) is centred
    // on xll, yll = 10, 20.
    g->CellToProj(0, 1, &x, &y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, 20.0);
  }
  // A no-data VARIANT of a type no number comes from refuses the grid.
  ClientHeader client(boolean(true));
  auto g = newGrid();
  // create also expects S_OK, so the refusal must come through the result flag and the grid's own
  // error code.
  EXPECT_FALSE(create(g.get(), dir_.file("c.bgd"), &client, gvLong, r8(0)));
  EXPECT_EQ(lastError(g.get()), 16);
}

}  // namespace
}  // namespace gv::test
