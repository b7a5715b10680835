// IgvCallback over any Python object with Progress(key, percent, message)
// and Error(key, code, message): what the module passes wherever an object
// takes a callback (cBack arguments, GlobalCallback).
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>

#include "gv/typelib/client_callback.h"

namespace gvpy {

// Answered only by PythonCallback's QueryInterface: how the module knows one
// of its own callbacks when an object hands it back (GlobalCallback get).
inline constexpr IID kPythonCallbackIid{0x6a1f3c52, 0x0e7b, 0x4c1d, {0x9b, 0x55, 0x3e, 0x41, 0x7c, 0x20, 0xd6, 0x8e}};

class PythonCallback final : public gv::typelib::ClientCallback {
 public:
  // A new callback with one reference, for the caller; target is kept alive
  // until the last Release.
  static PythonCallback* create(pybind11::handle target);
  // The callback an interface pointer is, or null when it is not ours.
  static PythonCallback* from(IUnknown* unknown);
  // True for objects that can serve as a callback.
  static bool accepts(pybind11::handle candidate);
  static long live() { return live_.load(); }

  pybind11::object target() const { return pybind11::reinterpret_borrow<pybind11::object>(target_); }

  HRESULT STDMETHODCALLTYPE Progress(BSTR Key, LONG Percent, BSTR Message) override;
  HRESULT STDMETHODCALLTYPE Error(BSTR Key, LONG ErrorCode, BSTR ErrorMsg) override;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

 private:
  explicit PythonCallback(pybind11::handle target);
  ~PythonCallback() override;
  void onProgress(const std::string&, long, const std::string&) override {}
  void onError(const std::string&, long, const std::string&) override {}
  void call(const char* member, BSTR key, LONG number, BSTR text);

  PyObject* target_;
  static std::atomic<long> live_;
};

}  // namespace gvpy
