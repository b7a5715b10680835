// The test widget: a small automation object built on the frame like every
// real object of the system.
#include <string>

#include "gv/frame/object.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvtestalpha_dispatch.h"

namespace {

using gv::frame::AutomationObject;
using gv::frame::CallbackScope;
using gv::frame::guarded;
using gv::frame::result;
using gv::platform::bstrFromUtf8;
using gv::platform::bstrToUtf8;

class Widget final : public AutomationObject<ITestWidget> {
 public:
  ~Widget() override { VariantClear(&cell_); }

  HRESULT STDMETHODCALLTYPE Work(LONG Units, LONG FailWith, IgvCallback* cBack, VARIANT_BOOL* retval) override {
    *retval = 0;
    return guarded(common_, [&] {
      CallbackScope scope(common_, cBack);
      gv::frame::ObjectProgress progress(common_, "Working");
      for (LONG done = 1; done <= Units; ++done) progress.update(done, Units);
      if (FailWith != 0) {
        common_.recordError(FailWith);
        return;
      }
      *retval = result(true);
    });
  }

  HRESULT STDMETHODCALLTYPE Describe(BSTR Name, LONG Count, VARIANT_BOOL Flag, BSTR Label, VARIANT Extra,
                                     BSTR* retval) override {
    const std::string text = bstrToUtf8(Name) + "|" + std::to_string(Count) + "|" + std::to_string(Flag) + "|" +
                             bstrToUtf8(Label) + "|" + std::to_string(Extra.vt);
    *retval = bstrFromUtf8(text);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Swap(LONG* A, DOUBLE* B, BSTR* Text) override {
    *A += 1;
    *B *= 2;
    SysFreeString(*Text);
    *Text = bstrFromUtf8("swapped");
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Cell(LONG Column, LONG Row, VARIANT* pVal) override {
    if (Column != 0 || Row != 0) {
      common_.recordError(gv::frame::kIndexOutOfBounds);
      VariantInit(pVal);
      return S_OK;
    }
    return VariantCopy(pVal, &cell_);
  }
  HRESULT STDMETHODCALLTYPE put_Cell(LONG Column, LONG Row, VARIANT newVal) override {
    if (Column != 0 || Row != 0) {
      common_.recordError(gv::frame::kIndexOutOfBounds);
      return S_OK;
    }
    return VariantCopyInd(&cell_, &newVal);
  }

  // Reads the array as doubles without checking it, as a careless member
  // would: Invoke must only ever hand it a real array of doubles.
  HRESULT STDMETHODCALLTYPE Sum(SAFEARRAY** Values, DOUBLE* retval) override {
    *retval = 0;
    if (!Values || !*Values) {
      common_.recordError(gv::frame::kParameterWasNull);
      return S_OK;
    }
    double* data = nullptr;
    if (FAILED(SafeArrayAccessData(*Values, reinterpret_cast<void**>(&data)))) return S_OK;
    for (ULONG i = 0; i < (*Values)->rgsabound[0].cElements; ++i) {
      *retval += data[i];
      data[i] *= 2;
    }
    SafeArrayUnaccessData(*Values);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Partner(ITestWidget** pVal) override {
    *pVal = partner_.get();
    if (*pVal) (*pVal)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE putref_Partner(ITestWidget* newVal) override {
    partner_ = gv::platform::ComPtr<ITestWidget>(newVal);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Mode(gvTestMode* pVal) override {
    *pVal = mode_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Mode(gvTestMode newVal) override {
    if (newVal != gvTestQuiet && newVal != gvTestLoud) {
      common_.recordError(gv::frame::kInvalidParameterValue);
      return S_OK;
    }
    mode_ = newVal;
    return S_OK;
  }

 private:
  VARIANT cell_{};
  gv::platform::ComPtr<ITestWidget> partner_;
  gvTestMode mode_ = gvTestQuiet;
};

}  // namespace

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {{&CLSID_gvTestWidget, &createObject<Widget>}};
  static const ServerDescription description{&gv::typelib::gvtestalphaLibrary, classes, 1};
  return description;
}

}  // namespace gv::frame
