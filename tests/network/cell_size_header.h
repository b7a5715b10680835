// A header of a client's own making whose cell sizes may be 0 or less
// (gvraster's gvHeader refuses such sizes, so only another implementation
// of IgvHeader can hand them over). Only its sizes answer; it lives on the
// caller's stack.
#pragma once

#include "gv/typelib/gvraster.h"
#include "stack_interface.h"

namespace gv::test {

// Stands in for a header where code under test reads cell sizes. The two size getters return the
// constructor's values with S_OK; the other IgvHeader methods overridden here return E_NOTIMPL, so
// code that needs more than the sizes gets a failure code, not a made-up value.
class CellSizeHeader final : public StackInterface<IgvHeader> {
 public:
  // Sizes are stored as given, with no range check, so zero and negative values reach the caller
  // unchanged.
  CellSizeHeader(double dx, double dy) : dx_(dx), dy_(dy) {}

  // The comma expression stores the size first and then yields S_OK as the return value. pVal must
  // point to a DOUBLE, as it is written without a test.
  HRESULT STDMETHODCALLTYPE get_dX(DOUBLE* pVal) override { return *pVal = dx_, S_OK; }
  HRESULT STDMETHODCALLTYPE get_dY(DOUBLE* pVal) override { return *pVal = dy_, S_OK; }
  // From here on the stubs leave their out parameters untouched, so a caller must look at the
  // HRESULT before using the variable it passed.
  HRESULT STDMETHODCALLTYPE get_NumberCols(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NumberCols(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NumberRows(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NumberRows(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NodataValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NodataValue(VARIANT) override { return E_NOTIMPL; }
  // The size setters refuse too, which keeps both sizes fixed for the object's whole life.
  HRESULT STDMETHODCALLTYPE put_dX(DOUBLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_dY(DOUBLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_XllCenter(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_XllCenter(DOUBLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_YllCenter(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_YllCenter(DOUBLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Projection(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Projection(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Notes(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Notes(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LastErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ErrorMsg(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_GlobalCallback(IgvCallback**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_GlobalCallback(IgvCallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Key(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Key(BSTR) override { return E_NOTIMPL; }

 private:
  double dx_, dy_;
};

}  // namespace gv::test
