// The native half of the Python module gv: objects by interface pointer,
// values, callbacks, the registry in use and the libraries' object counts.
// Everything a user sees by name is in the Python half (gv/*.py).
#include <dlfcn.h>
#include <signal.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "apartment.h"
#include "gv/platform/com.h"
#include "gv/platform/registry.h"
#include "gv/platform/temporaries_on_signals.h"
#include "gv/typelib/error_codes.h"
#include "object.h"
#include "py_callback.h"
#include "rows.h"
#include "values.h"

namespace py = pybind11;

namespace {

// (hresult, Object or None) for a programmatic or braced class identifier.
py::tuple create(const std::string& name) {
  gvpy::Apartment apartment;
  IDispatch* dispatch = nullptr;
  const HRESULT hr = gvpy::withoutGil([&] {
    return gv::platform::createInstance(name, IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  });
  if (FAILED(hr) || !dispatch) return py::make_tuple(FAILED(hr) ? hr : E_NOINTERFACE, py::none());
  return py::make_tuple(hr, py::cast(new gvpy::Object(dispatch), py::return_value_policy::take_ownership));
}

py::object clsidOf(const std::string& name) {
  CLSID clsid;
  const std::u16string text = gv::platform::utf8ToUtf16(name);
  if (FAILED(CLSIDFromString(text.c_str(), &clsid))) return py::none();
  return py::str(gv::platform::guidToString(clsid));
}

py::object registryValue(const std::string& key, const std::string& name) {
  auto value = gv::platform::registry::getValue(gv::platform::registry::Root::ClassesRoot, key, name);
  if (!value) return py::none();
  return py::str(*value);
}

// DllCanUnloadNow of a loaded library: True when it has no live object,
// factory or lock; None when the library is not loaded.
py::object libraryIdle(const std::string& path) {
  gvpy::Apartment apartment;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return py::none();
  auto entry = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  const HRESULT hr = entry ? entry() : E_FAIL;
  ::dlclose(handle);
  if (!entry) return py::none();
  return py::bool_(hr == S_OK);
}

// A library does not take a program's signals unasked, and not those the
// program (Python included, which keeps SIGINT) already handles or ignores.
bool removeTemporariesOn(int signal) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0) throw py::value_error("not a signal: " + std::to_string(signal));
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
  gv::platform::removeTemporariesOnSignal(signal);
  return true;
}

}  // namespace

PYBIND11_MODULE(_gv, m) {
  m.doc() = "native half of the gv module";
  gvpy::defineObject(m);
  Py_AtExit(&gvpy::Object::forgetInterpreter);
  // Registered at import, so it runs after the exit handlers of code that
  // imported gv (those may still call objects).
  m.def("_close_apartment", &gvpy::closeApartment,
        "at exit: waits for a call of another thread to end and keeps the objects to this thread");
  py::module_::import("atexit").attr("register")(m.attr("_close_apartment"));
  m.def("create", &create, "CoCreateInstance by programmatic or braced class identifier: (hresult, Object)");
  m.def("clsid_of", &clsidOf, "the braced class identifier of a programmatic identifier, or None");
  m.def("registry_value", &registryValue, py::arg("key"), py::arg("name") = "",
        "a value under the classes root of the registry in use, or None");
  m.def("registry_file", &gv::platform::registry::filePath, "the registry file in use");
  m.def("use_registry", &gv::platform::registry::useRegistryFile,
        "the registry file to use when $GV_REGISTRY is not set");
  m.def("library_idle", &libraryIdle, "DllCanUnloadNow of a loaded library (None when not loaded)");
  m.def("free_unused_libraries", [] {
    gvpy::Apartment apartment;
    CoFreeUnusedLibraries();
  });
  m.def("live_objects", &gvpy::Object::live, "interface pointers the module holds");
  m.def("live_callbacks", &gvpy::PythonCallback::live, "callbacks of the module that objects still hold");
  m.def("error_text", [](long code) { return std::string(gv::typelib::errorText(code)); },
        "the text of an error code, from the system's table");
  m.def("_remove_temporaries_on", &removeTemporariesOn, py::arg("signal"),
        "installs the removal of save temporaries for a signal still at its default disposition; "
        "False when the signal is the program's (a handler of its own, or ignored)");
  m.def("make_callback", [](py::handle target) {
    // For tests: an IgvCallback over target, as an Object, the way an object sees it.
    IgvCallback* callback = gvpy::PythonCallback::create(target);
    return new gvpy::Object(callback);
  }, py::return_value_policy::take_ownership);
  gvpy::defineRows(m);
}
