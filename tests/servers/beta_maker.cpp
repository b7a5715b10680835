// The test maker: creates the alpha server's widget by class identifier,
// through the platform, as one deliverable creates another's objects.
#include "gv/frame/object.h"
#include "gv/frame/server.h"
#include "gv/typelib/gvtestbeta_dispatch.h"

namespace {

class Maker final : public gv::frame::AutomationObject<ITestMaker> {
 public:
  HRESULT STDMETHODCALLTYPE MakeWidget(BSTR Key, ITestWidget** retval) override {
    *retval = nullptr;
    gv::platform::ComPtr<ITestWidget> widget;
    if (FAILED(gv::platform::createInstance(CLSID_gvTestWidget, widget))) {
      common_.recordError(gv::frame::kUnableToRetrieveComObject);
      return S_OK;
    }
    widget->put_Key(Key);
    *retval = widget.detach();
    return S_OK;
  }
};

}  // namespace

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {{&CLSID_gvTestMaker, &createObject<Maker>}};
  static const ServerDescription description{&gv::typelib::gvtestbetaLibrary, classes, 1};
  return description;
}

}  // namespace gv::frame
