// gvField: the descriptor of one table column (name, type, width,
// precision). It holds no values; a table in edit mode stores the field
// objects it is given and reads them when it writes its file.
#include "classes.h"
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvtable_dispatch.h"

namespace gv::table::objects {
namespace {

using gv::frame::guarded;
using gv::platform::Bstr;

class Field final : public gv::frame::AutomationObject<IgvField> {
 public:
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocStringLen(name_.get(), SysStringLen(name_.get()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR newVal) override {
    return guarded(common_, [&] {
      // The name as the file layer will see it (UTF-8) must not be empty.
      if (gv::platform::bstrToUtf8(newVal).empty()) {
        common_.recordError(gv::frame::kZeroLengthString);
        return;
      }
      name_ = Bstr::attach(SysAllocStringLen(newVal, SysStringLen(newVal)));
    });
  }

  HRESULT STDMETHODCALLTYPE get_Width(LONG* pVal) override { return get(pVal, width_); }
  HRESULT STDMETHODCALLTYPE put_Width(LONG newVal) override {
    return guarded(common_, [&] {
      if (newVal < 0) {
        common_.recordError(gv::frame::kInvalidParameterValue);
        return;
      }
      width_ = newVal;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Precision(LONG* pVal) override { return get(pVal, precision_); }
  HRESULT STDMETHODCALLTYPE put_Precision(LONG newVal) override {
    precision_ = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(gvFieldType* pVal) override { return get(pVal, type_); }
  HRESULT STDMETHODCALLTYPE put_Type(gvFieldType newVal) override {
    type_ = newVal;  // any value is kept; the table understands 0, 1 and 2
    return S_OK;
  }

 private:
  template <typename V>
  static HRESULT get(V* pVal, V value) {
    if (!pVal) return E_POINTER;
    *pVal = value;
    return S_OK;
  }

  Bstr name_{u"IgvField"};
  LONG width_ = 0;
  LONG precision_ = 0;
  gvFieldType type_ = gvSTRING;
};

}  // namespace

HRESULT createField(REFIID riid, void** object) { return gv::frame::createObject<Field>(riid, object); }

}  // namespace gv::table::objects
