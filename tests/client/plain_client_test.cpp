// What a program that uses the toolkit does: register the servers in its
// registry, create objects by programmatic identifier, call them through
// their virtual tables and by name through IDispatch.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "gv/platform/com.h"
#include "gv/platform/variant.h"
#include "gv/typelib/error_codes.h"
#include "gv/typelib/gvraster.h"
#include "gv/typelib/gvtestalpha.h"

namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::platform::Variant;

// Gives a test its own registry file in a fresh temporary directory, with the alpha and raster
// libraries registered there, so no test depends on what another one registered.
class PlainClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/gvclient.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    dir_ = pattern;
    registry_ = dir_ + "/registry.reg";
    ::setenv("GV_REGISTRY", registry_.c_str(), 1);
    for (const char* library : {GV_TEST_ALPHA_LIBRARY, GV_RASTER_LIBRARY}) {
      // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
      // with dlerror's text and not in a later call.
      void* handle = ::dlopen(library, RTLD_NOW);
      ASSERT_TRUE(handle) << ::dlerror();
      auto registerServer = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
      ASSERT_TRUE(registerServer);
      ASSERT_EQ(registerServer(), S_OK);
      ::dlclose(handle);
    }
  }
  // rmdir removes only an empty directory, so the registry and its lock file go first; a test that
  // writes other files there must delete them itself.
  void TearDown() override {
    ::unsetenv("GV_REGISTRY");
    ::unlink(registry_.c_str());
    ::unlink((registry_ + ".lock").c_str());
    ::rmdir(dir_.c_str());
  }

  // Calls a member by name with positional arguments (natural order).
  static HRESULT invokeByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args,
                              VARIANT* result) {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // IDispatch takes arguments last first: {a, b} is passed as {b, a}. The copies are shallow, so
    // strings and objects in args still belong to the caller.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put must mark its new value with the named argument DISPID_PROPERTYPUT. Named
    // arguments come first in the array, so after the reversal this is the last element of args:
    // pass any index before the value.
    if (flags & DISPATCH_PROPERTYPUT) params = {reversed.data(), &put, static_cast<UINT>(reversed.size()), 1};
    return object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
  }

  std::string dir_, registry_;
};

TEST_F(PlainClient, CreatesByProgIdAndCallsByVtableAndByName) {
  ComPtr<ITestWidget> widget;
  ASSERT_EQ(gv::platform::createInstance("Gvtestalpha.gvTestWidget", widget), S_OK);
  Bstr key("client");
  ASSERT_EQ(widget->put_Key(key.get()), S_OK);

  Variant described;
  Variant name = Variant::fromText("by name");
  ASSERT_EQ(invokeByName(widget.get(), u"Describe", DISPATCH_METHOD, {*name.get()}, described.get()), S_OK);
  ASSERT_EQ(described.type(), VT_BSTR);
  // The call passes only the first field; the other four are filled in without the caller.
  EXPECT_EQ(gv::platform::bstrToUtf8(described.get()->bstrVal), "by name|7|-1|none|10");

  Variant keyRead;
  // Lower case on purpose: the value set through put_Key must be found whatever the case of the
  // name.
  ASSERT_EQ(invokeByName(widget.get(), u"key", DISPATCH_PROPERTYGET, {}, keyRead.get()), S_OK);
  EXPECT_EQ(gv::platform::bstrToUtf8(keyRead.get()->bstrVal), "client");
}

TEST_F(PlainClient, RegisteredRasterClassesResolveByProgId) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Gvraster.gvGrid", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_gvGrid);
  // The identifier with a version suffix must resolve as well as the plain one above.
  ASSERT_EQ(CLSIDFromProgID(u"Gvraster.gvHeader.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_gvHeader);
}

TEST_F(PlainClient, DrivesTheRealHeaderObjectBothWays) {
  ComPtr<IgvHeader> header;
  ASSERT_EQ(gv::platform::createInstance("Gvraster.gvHeader", header), S_OK);
  ASSERT_EQ(header->put_NumberCols(12), S_OK);
  LONG cols = 0;
  ASSERT_EQ(header->get_NumberCols(&cols), S_OK);
  EXPECT_EQ(cols, 12);

  VARIANT dx;
  dx.vt = VT_R8;
  dx.dblVal = 30.5;
  // Written by name and read back through the virtual table, which shows that both routes reach
  // the same state.
  ASSERT_EQ(invokeByName(header.get(), u"DX", DISPATCH_PROPERTYPUT, {dx}, nullptr), S_OK);
  double read = 0;
  ASSERT_EQ(header->get_dX(&read), S_OK);
  EXPECT_EQ(read, 30.5);

  Variant nodata;
  ASSERT_EQ(invokeByName(header.get(), u"NodataValue", DISPATCH_PROPERTYGET, {}, nodata.get()), S_OK);
  ASSERT_EQ(nodata.type(), VT_R8);
  // Nothing has set this property, so -1 is what a new header starts with.
  EXPECT_EQ(nodata.get()->dblVal, -1.0);

  Variant message;
  VARIANT code;
  code.vt = VT_I4;
  code.lVal = 401;
  // A property that takes an argument is read like a method call, with the code as its one
  // positional argument.
  ASSERT_EQ(invokeByName(header.get(), u"ErrorMsg", DISPATCH_PROPERTYGET, {code}, message.get()), S_OK);
  EXPECT_EQ(gv::platform::bstrToUtf8(message.get()->bstrVal), "Grid is not initialized");
}

// The client's own copy of the table (a header, nothing linked) is the one
// the objects answer from, entry by entry.
TEST_F(PlainClient, ErrorTableOfTheClientIsTheObjectsTable) {
  ComPtr<IgvHeader> header;
  ASSERT_EQ(gv::platform::createInstance("Gvraster.gvHeader", header), S_OK);
  static_assert(gv::typelib::errorText(gv::typelib::kCouldntOpenFile) == "Couldn't open file.");
  static_assert(!gv::typelib::isKnownErrorCode(19));
  // The macro expands to one entry per row of the table, so a new code is covered without a change
  // here. The numbers after it are added by hand; 19 is asserted above to be unknown, and the
  // object must still answer S_OK with the same text as errorText.
  const long codes[] = {
#define GV_CLIENT_CODE(name, code, text) gv::typelib::name,
      GV_ERROR_CODES(GV_CLIENT_CODE)
#undef GV_CLIENT_CODE
      -1, 19, 1403};
  for (long code : codes) {
    Bstr text;
    ASSERT_EQ(header->get_ErrorMsg(code, text.out()), S_OK);
    EXPECT_EQ(text.utf8(), gv::typelib::errorText(code)) << code;
  }
}

}  // namespace
