#include "py_callback.h"

#include "apartment.h"
#include "values.h"

namespace py = pybind11;

namespace gvpy {

std::atomic<long> PythonCallback::live_{0};

PythonCallback::PythonCallback(py::handle target) : target_(target.ptr()) {
  Py_INCREF(target_);
  owned();
  ++live_;
}

PythonCallback::~PythonCallback() {
  --live_;
  // The last reference may be dropped by an object long after the call
  // that passed the callback, with or without the GIL; after the
  // interpreter has gone the Python object is simply left.
  if (!Py_IsInitialized()) return;
  py::gil_scoped_acquire gil;
  Py_DECREF(target_);
}

PythonCallback* PythonCallback::create(py::handle target) {
  auto* callback = new PythonCallback(target);
  callback->AddRef();
  return callback;
}

PythonCallback* PythonCallback::from(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* ours = nullptr;
  if (FAILED(unknown->QueryInterface(kPythonCallbackIid, &ours)) || !ours) return nullptr;
  auto* callback = static_cast<PythonCallback*>(ours);
  callback->Release();  // the caller holds its own reference to the object
  return callback;
}

bool PythonCallback::accepts(py::handle candidate) {
  return py::hasattr(candidate, "Progress") || py::hasattr(candidate, "Error");
}

HRESULT PythonCallback::QueryInterface(REFIID riid, void** object) {
  if (object && riid == kPythonCallbackIid) {
    *object = this;
    AddRef();
    return S_OK;
  }
  return ClientCallback::QueryInterface(riid, object);
}

void PythonCallback::call(const char* member, BSTR key, LONG number, BSTR text) {
  if (!Py_IsInitialized()) return;
  py::gil_scoped_acquire gil;
  if (CallFrame::stopped()) return;
  try {
    py::handle target(target_);
    if (!py::hasattr(target, member)) return;
    target.attr(member)(textFromBstr(key), number, textFromBstr(text));
  } catch (py::error_already_set& e) {
    e.restore();
    CallFrame::keepCurrentException();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    CallFrame::keepCurrentException();
  }
}

HRESULT PythonCallback::Progress(BSTR Key, LONG Percent, BSTR Message) {
  call("Progress", Key, Percent, Message);
  return S_OK;
}

HRESULT PythonCallback::Error(BSTR Key, LONG ErrorCode, BSTR ErrorMsg) {
  call("Error", Key, ErrorCode, ErrorMsg);
  return S_OK;
}

}  // namespace gvpy
