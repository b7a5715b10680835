// gvField: the descriptor of one table column (name, type, width,
// precision). It holds no values; a table in edit mode stores the field
// objects it is given and reads them when it writes its file.
#include "classes.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvtable_bases.h"

namespace gv::table::objects {
namespace {

using gv::platform::Bstr;

class Field final : public gv::frame::ObjectBase<IgvField> {
 protected:
  void getName(BSTR& pVal) override {
    pVal = SysAllocStringLen(name_.get(), SysStringLen(name_.get()));
    if (!pVal) throw std::bad_alloc();
  }
  void putName(BSTR newVal) override {
    // The name as the file layer will see it (UTF-8) must not be empty.
    if (gv::platform::bstrToUtf8(newVal).empty()) return common_.recordError(gv::frame::kZeroLengthString);
    Bstr copy = Bstr::attach(SysAllocStringLen(newVal, SysStringLen(newVal)));
    if (!copy.get()) throw std::bad_alloc();
    name_ = std::move(copy);
  }
  void getWidth(LONG& pVal) override { pVal = width_; }
  void putWidth(LONG newVal) override {
    if (newVal < 0) return common_.recordError(gv::frame::kInvalidParameterValue);
    width_ = newVal;
  }
  void getPrecision(LONG& pVal) override { pVal = precision_; }
  void putPrecision(LONG newVal) override { precision_ = newVal; }
  void getType(gvFieldType& pVal) override { pVal = type_; }
  void putType(gvFieldType newVal) override { type_ = newVal; }  // any value; the table knows 0, 1 and 2

 private:
  Bstr name_{u"IgvField"};
  LONG width_ = 0;
  LONG precision_ = 0;
  gvFieldType type_ = gvSTRING;
};

}  // namespace

HRESULT createField(REFIID riid, void** object) { return gv::frame::createObject<Field>(riid, object); }

}  // namespace gv::table::objects
