// The test widget: a small automation object built on the frame like every
// real object of the system.
#include <new>
#include <stdexcept>
#include <string>

#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvtestalpha_bases.h"

namespace {

using gv::frame::result;
using gv::platform::bstrFromUtf8;
using gv::platform::bstrToUtf8;

class Widget final : public gv::frame::ObjectBase<ITestWidget> {
 public:
  ~Widget() override { VariantClear(&cell_); }

 private:
  void doWork(LONG Units, LONG FailWith, VARIANT_BOOL& retval) override {
    gv::frame::ObjectProgress progress(common_, "Working");
    for (LONG done = 1; done <= Units; ++done) progress.update(done, Units);
    if (FailWith != 0) {
      common_.recordError(FailWith);
      return;
    }
    retval = result(true);
  }

  void doDescribe(BSTR Name, LONG Count, VARIANT_BOOL Flag, BSTR Label, const VARIANT& Extra,
                  BSTR& retval) override {
    const std::string text = bstrToUtf8(Name) + "|" + std::to_string(Count) + "|" + std::to_string(Flag) + "|" +
                             bstrToUtf8(Label) + "|" + std::to_string(Extra.vt);
    retval = bstrFromUtf8(text);
  }

  // Text is [out]: the base has made it null already.
  void doSwap(LONG& A, DOUBLE& B, BSTR& Text) override {
    A += 1;
    B *= 2;
    Text = bstrFromUtf8("swapped");
  }

  void getCell(LONG Column, LONG Row, VARIANT& pVal) override {
    if (Column != 0 || Row != 0) {
      common_.recordError(gv::frame::kIndexOutOfBounds);
      return;
    }
    VariantCopy(&pVal, &cell_);
  }
  void putCell(LONG Column, LONG Row, const VARIANT& newVal) override {
    if (Column != 0 || Row != 0) {
      common_.recordError(gv::frame::kIndexOutOfBounds);
      return;
    }
    VariantCopyInd(&cell_, &newVal);
  }

  // Reads the array as doubles without checking it, as a careless member
  // would: Invoke must only ever hand it a real array of doubles.
  // Reads the array as doubles without checking it, as a careless member
  // would: Invoke must only ever hand it a real array of doubles.
  void doSum(SAFEARRAY*& Values, DOUBLE& retval) override {
    if (!Values) {
      common_.recordError(gv::frame::kParameterWasNull);
      return;
    }
    double* data = nullptr;
    if (FAILED(SafeArrayAccessData(Values, reinterpret_cast<void**>(&data)))) return;
    for (ULONG i = 0; i < Values->rgsabound[0].cElements; ++i) {
      retval += data[i];
      data[i] *= 2;
    }
    SafeArrayUnaccessData(Values);
  }

  void getPartner(ITestWidget*& pVal) override {
    pVal = partner_.get();
    if (pVal) pVal->AddRef();
  }
  void putrefPartner(ITestWidget* newVal) override { partner_ = gv::platform::ComPtr<ITestWidget>(newVal); }

  void getMode(gvTestMode& pVal) override { pVal = mode_; }
  void putMode(gvTestMode newVal) override {
    if (newVal != gvTestQuiet && newVal != gvTestLoud) {
      common_.recordError(gv::frame::kInvalidParameterValue);
      return;
    }
    mode_ = newVal;
  }

  void doRaise(LONG Kind, VARIANT_BOOL& retval) override {
    switch (Kind) {
      case 1:
        throw std::bad_alloc();
      case 2:
        throw std::runtime_error("raised");
      case 3:
        throw 3;
      default:
        retval = result(true);
    }
  }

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
