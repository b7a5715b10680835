// Object: one interface pointer of an object of the libraries, as the
// Python layer sees it. It holds one reference and calls IDispatch by
// dispatch identifier; the proxy (gv/_dispatch.py) does the name work.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>

#include "gv/platform/com.h"

namespace gvpy {

class Object {
 public:
  // Takes over one reference.
  explicit Object(IDispatch* dispatch);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  IDispatch* get() const { return dispatch_; }
  // The object's identity (its IUnknown), for comparisons.
  std::uintptr_t identity() const;
  // Drops the reference now; calls afterwards fail with E_POINTER.
  void release();
  static long live() { return live_.load(); }
  // Called once Python has finalised (registered with Py_AtExit).
  static void forgetInterpreter();

 private:
  void releaseInApartment();
  IDispatch* dispatch_;
  static std::atomic<long> live_;
};

void defineObject(pybind11::module_& m);

}  // namespace gvpy
