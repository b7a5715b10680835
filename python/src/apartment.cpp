#include "apartment.h"

namespace gvpy {
namespace {
thread_local CallFrame* current = nullptr;
}

std::recursive_mutex& apartmentLock() {
  static std::recursive_mutex lock;
  return lock;
}

CallFrame::CallFrame() : outer_(current) { current = this; }

CallFrame::~CallFrame() { current = outer_; }

void CallFrame::keepCurrentException() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return;
  PyErr_NormalizeException(&type, &value, &traceback);
  CallFrame* frame = current;
  if (!frame || frame->type_) {
    // No call to hand it to (cannot happen for callbacks made inside a
    // member), or the call already has one: report it as unraisable.
    PyErr_Restore(type, value, traceback);
    PyErr_WriteUnraisable(nullptr);
    return;
  }
  frame->type_ = pybind11::reinterpret_steal<pybind11::object>(type);
  frame->value_ = pybind11::reinterpret_steal<pybind11::object>(value);
  frame->traceback_ = pybind11::reinterpret_steal<pybind11::object>(traceback);
}

bool CallFrame::stopped() { return current && current->type_; }

void CallFrame::raisePending() {
  if (!type_) return;
  PyErr_Restore(type_.release().ptr(), value_.release().ptr(), traceback_.release().ptr());
  throw pybind11::error_already_set();
}

}  // namespace gvpy
