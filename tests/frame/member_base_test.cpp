// The generated member bases and the boundary of every member: out-pointer
// checks and defaults, the callback in effect, the guard, callbacks that
// throw or release the object, and creation that fails.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "widget_fixture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// Throws from the interface members themselves, as a careless native client
// would; nothing of it may reach past the object's member.
class ThrowingCallback final : public gv::typelib::ClientCallback {
 public:
  ThrowingCallback() { AddRef(); }
  HRESULT STDMETHODCALLTYPE Progress(BSTR, LONG, BSTR) override {
    ++progressCalls;
    throw std::runtime_error("progress");
  }
  HRESULT STDMETHODCALLTYPE Error(BSTR, LONG, BSTR) override {
    ++errorCalls;
    throw std::bad_alloc();
  }
  void onProgress(const std::string&, long, const std::string&) override {}
  void onError(const std::string&, long, const std::string&) override {}
  int progressCalls = 0, errorCalls = 0;
};

// A client callback whose handlers throw (ClientCallback keeps it in) or
// run some action of the test.
class ActingCallback final : public gv::typelib::ClientCallback {
 public:
  ActingCallback() { AddRef(); }
  void onProgress(const std::string&, long, const std::string&) override { act(); }
  void onError(const std::string&, long, const std::string&) override { act(); }
  std::function<void()> act = [] { throw std::runtime_error("handler"); };
};

TEST_F(WidgetTest, NullOutPointersAreRefusedBeforeTheBody) {
  LONG a = 1;
  DOUBLE b = 1;
  BSTR text = nullptr;
  EXPECT_EQ(widget->Work(1, 9, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(widget->get_Cell(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(widget->Swap(nullptr, &b, &text), E_POINTER);
  EXPECT_EQ(widget->Swap(&a, &b, nullptr), E_POINTER);
  EXPECT_EQ(widget->get_Partner(nullptr), E_POINTER);
  EXPECT_EQ(widget->get_LastErrorCode(nullptr), E_POINTER);
  EXPECT_EQ(widget->get_ErrorMsg(1, nullptr), E_POINTER);
  // Nothing ran: no code recorded, in/out values untouched.
  EXPECT_EQ(lastError(widget.get()), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1.0);
}

TEST_F(WidgetTest, OutputsHaveTheirDefaultsWhenTheBodyLeavesThem) {
  VARIANT_BOOL ok = 7;
  EXPECT_EQ(widget->Raise(1, nullptr, &ok), S_OK);
  EXPECT_EQ(ok, 0);

  VARIANT cell;
  cell.vt = VT_I4;
  cell.lVal = 99;
  EXPECT_EQ(widget->get_Cell(3, 3, &cell), S_OK);  // refused: index out of bounds
  EXPECT_EQ(cell.vt, VT_EMPTY);

  ITestWidget* partner = reinterpret_cast<ITestWidget*>(0x1);
  EXPECT_EQ(widget->get_Partner(&partner), S_OK);
  EXPECT_EQ(partner, nullptr);

  gvTestMode mode = gvTestLoud;
  widget->put_Mode(gvTestInvalid);
  EXPECT_EQ(widget->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, gvTestQuiet);
}

TEST_F(WidgetTest, ExceptionsBecomeCodesThatReachTheCallbackInEffect) {
  const std::pair<LONG, long> cases[] = {{1, 409}, {2, 5}, {3, 5}};
  RecordingCallback global, perCall;
  widget->put_GlobalCallback(&global);
  for (const auto& [kind, code] : cases) {
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(widget->Raise(kind, &perCall, &ok), S_OK) << kind;
    EXPECT_EQ(ok, 0) << kind;
    EXPECT_EQ(lastError(widget.get()), code) << kind;
  }
  // cBack is in effect around the guard, so the guard's reports reach it.
  EXPECT_EQ(perCall.errorCodes(), (std::vector<long>{409, 5, 5}));
  EXPECT_TRUE(global.events.empty());
  VARIANT_BOOL ok = 0;
  widget->Raise(1, nullptr, &ok);
  EXPECT_EQ(global.errorCodes(), std::vector<long>{409});
  widget->put_GlobalCallback(nullptr);
}

TEST_F(WidgetTest, CallbacksThatThrowNeverEndTheCall) {
  ThrowingCallback raw;
  ActingCallback client;
  IgvCallback* const callbacks[] = {&raw, &client};
  for (IgvCallback* callback : callbacks) {
    VARIANT_BOOL ok = 0;
    // Progress throws at every report; the work still completes.
    EXPECT_EQ(widget->Work(10, 0, callback, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    // Error throws while the body records 9, and while the guard records 409.
    EXPECT_EQ(widget->Work(1, 9, callback, &ok), S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lastError(widget.get()), 9);
    EXPECT_EQ(widget->Raise(1, callback, &ok), S_OK);
    EXPECT_EQ(lastError(widget.get()), 409);
  }
  EXPECT_EQ(raw.progressCalls, 11);
  EXPECT_EQ(raw.errorCalls, 2);
  // A client's own callback absorbs what its handlers throw.
  Bstr key("k"), text("t");
  EXPECT_EQ(client.Error(key.get(), 1, text.get()), S_OK);
  EXPECT_EQ(client.Progress(key.get(), 1, text.get()), S_OK);
}

// The client drops its last reference from inside the callback; the object
// lives until its member has returned (a use after free under the
// sanitizers otherwise).
TEST_F(WidgetTest, ReleasingTheObjectInsideItsCallbackIsSafe) {
  for (const LONG failWith : {0, 9}) {
    ASSERT_TRUE(SUCCEEDED(gv::platform::createInstance("Gvtestalpha.gvTestWidget", widget)));
    ActingCallback callback;
    callback.act = [&] { widget.reset(); };
    ITestWidget* raw = widget.get();
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(raw->Work(4, failWith, &callback, &ok), S_OK);
    EXPECT_FALSE(widget);
    EXPECT_EQ(ok, failWith == 0 ? 1 : 0);
  }
}

TEST(Creation, AConstructorThatThrowsFailsTheCreationOnly) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY});
  void* handle = ::dlopen(GV_TEST_BETA_LIBRARY, RTLD_NOW);
  ASSERT_TRUE(handle);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  ComPtr<ITestMaker> maker;
  EXPECT_EQ(gv::platform::createInstance(CLSID_gvTestFragile, maker), E_OUTOFMEMORY);
  EXPECT_FALSE(maker);
  EXPECT_EQ(canUnload(), S_OK);  // the half-built object was counted out again
  ::dlclose(handle);
}

}  // namespace
}  // namespace gv::test
