#include "object.h"

#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "apartment.h"
#include "values.h"

namespace py = pybind11;

namespace gvpy {

std::atomic<long> Object::live_{0};

namespace {
// Set at the very end of Python's finalisation (Py_AtExit): a reference
// dropped later, by the destruction of a static, is left, since the
// statics of the platform and of the libraries may be gone by then.
std::atomic<bool> interpreterGone{false};

// References dropped by other threads after the apartment closed at exit;
// the exiting thread releases them at the end of finalisation.
std::mutex leftMutex;
std::vector<IDispatch*>& leftAtExit() {
  static auto* left = new std::vector<IDispatch*>;
  return *left;
}
}  // namespace

void Object::forgetInterpreter() {
  std::vector<IDispatch*> left;
  {
    std::lock_guard guard(leftMutex);
    left.swap(leftAtExit());
  }
  std::unique_lock apartment(apartmentLock(), std::try_to_lock);
  if (apartment.owns_lock())
    for (IDispatch* d : left) {
      --live_;
      d->Release();
    }
  interpreterGone = true;
}

Object::Object(IDispatch* dispatch) : dispatch_(dispatch) {
  if (dispatch_) ++live_;
}

Object::~Object() {
  if (!dispatch_) return;
  // Objects still held when Python finalises (module globals) are released
  // then, while the libraries are loaded, so that they close their files and
  // free what they hold; only one dropped after the interpreter has gone is
  // left to the end of the process.
  if (interpreterGone) return;
  if (Py_IsInitialized()) {
    Apartment apartment(std::nothrow);
    if (apartment.entered()) {
      releaseInApartment();
      return;
    }
    std::lock_guard guard(leftMutex);
    leftAtExit().push_back(std::exchange(dispatch_, nullptr));
    return;
  }
  // Finalising, on the exiting thread, which has kept the apartment since
  // the exit handler closed it. Should that handler not have run, a daemon
  // thread stopped inside a call keeps the apartment lock for ever, so the
  // object is left rather than waited for.
  std::unique_lock apartment(apartmentLock(), std::try_to_lock);
  if (!apartment.owns_lock()) return;
  releaseInApartment();
}

void Object::release() {
  if (!dispatch_) return;
  Apartment apartment;
  releaseInApartment();
}

void Object::releaseInApartment() {
  IDispatch* d = std::exchange(dispatch_, nullptr);
  --live_;
  d->Release();
}

std::uintptr_t Object::identity() const {
  if (!dispatch_) return 0;
  Apartment apartment;
  IUnknown* unknown = nullptr;
  if (FAILED(dispatch_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown)
    return reinterpret_cast<std::uintptr_t>(dispatch_);
  unknown->Release();
  return reinterpret_cast<std::uintptr_t>(unknown);
}

namespace {

std::optional<GUID> guidArgument(const std::string& text) {
  return gv::platform::guidFromString(text);
}

// VARIANTs cleared when the call is done, inside the apartment.
struct Variants {
  std::vector<VARIANT> items;
  explicit Variants(size_t n) : items(n) {
    for (auto& v : items) VariantInit(&v);
  }
  ~Variants() {
    for (auto& v : items) VariantClear(&v);
  }
};

py::tuple ids(Object& self, const std::vector<std::u16string>& names) {
  if (!self.get()) return py::make_tuple(E_POINTER, py::list());
  std::vector<LPOLESTR> raw;
  for (const auto& n : names) raw.push_back(const_cast<LPOLESTR>(n.c_str()));
  std::vector<DISPID> out(names.size(), DISPID_UNKNOWN);
  HRESULT hr;
  {
    Apartment apartment;
    hr = self.get()->GetIDsOfNames(GUID_NULL, raw.data(), static_cast<UINT>(raw.size()), LOCALE_USER_DEFAULT,
                                   out.data());
  }
  py::list result;
  for (DISPID id : out) result.append(id);
  return py::make_tuple(hr, result);
}

// Invoke with args in their natural order; the last len(named) of them
// are named by those dispatch identifiers. An argument whose byref flag is
// set travels as VT_BYREF | VT_VARIANT (its value, if not None, as the
// input of an [in, out] parameter) and comes back in the outputs.
// Returns (hresult, result, outputs, index of a bad argument or -1).
py::tuple invoke(Object& self, DISPID dispid, WORD flags, py::sequence args, std::vector<DISPID> named,
                 std::vector<VARTYPE> hints, std::vector<bool> byref) {
  const size_t n = args.size();
  if (named.size() > n || hints.size() != n || byref.size() != n)
    throw py::value_error("invoke: named, hints and byref must fit the arguments");
  if (!self.get()) return py::make_tuple(E_POINTER, py::none(), py::list(), -1);
  CallFrame frame;
  Apartment apartment;
  Variants values(n);    // the values, for by-reference arguments their holders
  Variants passed(n);    // rgvarg: reversed, by-reference ones pointing at values
  VARIANT result;
  VariantInit(&result);
  struct ResultGuard {
    VARIANT& v;
    ~ResultGuard() { VariantClear(&v); }
  } resultGuard{result};
  for (size_t i = 0; i < n; ++i) {
    py::object arg = args[i];
    VARIANT& slot = passed.items[n - 1 - i];
    if (byref[i]) {
      if (!arg.is_none()) toVariant(arg, hints[i], values.items[i]);
      slot.vt = VT_BYREF | VT_VARIANT;
      slot.pvarVal = &values.items[i];
    } else {
      toVariant(arg, hints[i], slot);
    }
  }
  std::vector<DISPID> namedIds(named.rbegin(), named.rend());  // named args come first in rgvarg
  DISPPARAMS params{n ? passed.items.data() : nullptr, namedIds.empty() ? nullptr : namedIds.data(),
                    static_cast<UINT>(n), static_cast<UINT>(namedIds.size())};
  UINT argError = UINT_MAX;
  IDispatch* target = self.get();
  const bool isPut = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  HRESULT hr = withoutGil([&] {
    return target->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, isPut ? nullptr : &result,
                          nullptr, &argError);
  });
  frame.raisePending();
  int badArgument = -1;
  if (argError != UINT_MAX && argError < n) badArgument = static_cast<int>(n - 1 - argError);
  py::object value = SUCCEEDED(hr) ? fromVariant(result) : py::none();
  py::list outputs;
  for (size_t i = 0; i < n; ++i)
    if (byref[i]) outputs.append(SUCCEEDED(hr) ? fromVariant(values.items[i]) : py::none());
  return py::make_tuple(hr, value, outputs, badArgument);
}

py::object query(Object& self, const std::string& iidText) {
  auto iid = guidArgument(iidText);
  if (!iid) throw py::value_error("not an interface identifier: " + iidText);
  if (!self.get()) return py::none();
  Apartment apartment;
  void* asked = nullptr;
  if (FAILED(self.get()->QueryInterface(*iid, &asked)) || !asked) return py::none();
  return py::cast(new Object(static_cast<IDispatch*>(asked)), py::return_value_policy::take_ownership);
}

bool supports(Object& self, const std::string& iidText) {
  auto iid = guidArgument(iidText);
  if (!iid) throw py::value_error("not an interface identifier: " + iidText);
  if (!self.get()) return false;
  Apartment apartment;
  IUnknown* asked = nullptr;
  if (FAILED(self.get()->QueryInterface(*iid, reinterpret_cast<void**>(&asked))) || !asked) return false;
  asked->Release();
  return true;
}

}  // namespace

void defineObject(py::module_& m) {
  py::class_<Object>(m, "Object", "One interface pointer of an object of the libraries (one reference).")
      .def("ids", &ids, "GetIDsOfNames: (hresult, [dispid...]) for a member name and its parameter names")
      .def("invoke", &invoke, py::arg("dispid"), py::arg("flags"), py::arg("args"), py::arg("named"),
           py::arg("hints"), py::arg("byref"),
           "Invoke: (hresult, result, [by-reference outputs], index of the bad argument or -1)")
      .def("query", &query, "QueryInterface for a dual interface (braced IID): an Object or None")
      .def("supports", &supports, "True when QueryInterface answers the braced IID")
      .def("release", &Object::release, "drops the reference now")
      .def_property_readonly("identity", &Object::identity, "the object's IUnknown, for comparisons")
      .def_property_readonly("alive", [](const Object& o) { return o.get() != nullptr; });
}

}  // namespace gvpy
