#include "apartment.h"

#include <atomic>
#include <stdexcept>

namespace gvpy {
namespace {
thread_local CallFrame* current = nullptr;
std::atomic<bool> closed{false};
}  // namespace

std::recursive_mutex& apartmentLock() {
  // Never destroyed: a thread refused at exit may still wait for it while
  // the process ends.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

bool Apartment::enter() noexcept {
  std::recursive_mutex& lock = apartmentLock();
  if (lock.try_lock()) return true;  // free, or this thread's already
  if (closed) return false;          // kept for good by the exiting thread
  // A thread still waiting here when the apartment closes waits until the
  // process ends; it never takes the GIL back, so Python cannot end it
  // inside this frame.
  if (PyGILState_Check()) {
    PyThreadState* state = PyEval_SaveThread();
    lock.lock();
    PyEval_RestoreThread(state);
  } else {
    lock.lock();
  }
  return true;
}

Apartment::Apartment() : entered_(enter()) {
  if (!entered_)
    throw std::runtime_error("gv: the interpreter is exiting; objects are no longer called from other threads");
}

void closeApartment() {
  if (closed) return;
  Apartment waitForCallInProgress;
  apartmentLock().lock();  // the one kept
  closed = true;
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
