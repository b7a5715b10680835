// The test maker: creates the alpha server's widget by class identifier,
// through the platform, as one deliverable creates another's objects.
#include <new>

#include "gv/frame/server.h"
#include "gv/typelib/gvtestbeta_bases.h"

namespace {

class Maker : public gv::frame::ObjectBase<ITestMaker> {
  void doMakeWidget(BSTR Key, ITestWidget*& retval) override {
    gv::platform::ComPtr<ITestWidget> widget;
    if (FAILED(gv::platform::createInstance(CLSID_gvTestWidget, widget))) {
      common_.recordError(gv::frame::kUnableToRetrieveComObject);
      return;
    }
    widget->put_Key(Key);
    retval = widget.detach();
  }
};

// Creation must fail cleanly when a constructor throws.
class Fragile final : public Maker {
 public:
  Fragile() { throw std::bad_alloc(); }
};

}  // namespace

namespace gv::frame {

const ServerDescription& serverDescription() {
  static const ClassEntry classes[] = {{&CLSID_gvTestMaker, &createObject<Maker>},
                                       {&CLSID_gvTestFragile, &createObject<Fragile>}};
  static const ServerDescription description{&gv::typelib::gvtestbetaLibrary, classes, 2};
  return description;
}

}  // namespace gv::frame
