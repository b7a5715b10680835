// What every subcommand does with the objects it drives: create one by
// ProgID (a failure names the libraries to register) and turn an object's
// recorded failure into the error line.
#pragma once

#include <cstdio>
#include <string>

#include "cli.h"
#include "gv/platform/bstr.h"
#include "gv/platform/com.h"
#include "gv/typelib/error_codes.h"

namespace gv::cli {

// The line printed when a class cannot be created: "cannot create PROGID
// (0xHRESULT); register LIBRARIES with `gv register`".
inline std::string cannotCreate(const char* progId, HRESULT hr, const char* libraries) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string("cannot create ") + progId + " (" + code + "); register " + libraries + " with `gv register`";
}

// The object, or null after printing cannotCreate's line. libraries names
// every library the object needs ("libgvraster.so").
template <class I>
gv::platform::ComPtr<I> createOrFail(const char* progId, const char* libraries) {
  gv::platform::ComPtr<I> object;
  HRESULT hr = gv::platform::createInstance(progId, object);
  if (SUCCEEDED(hr) && !object) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    failPlain(cannotCreate(progId, hr, libraries));
    return nullptr;
  }
  return object;
}

// The object's LastErrorCode (reading it resets it, as for any client).
template <class I>
LONG lastErrorCode(I* object) {
  LONG code = 0;
  object->get_LastErrorCode(&code);
  return code;
}

// "gv: error CODE: MESSAGE" with the object's own text for code (its
// ErrorMsg); returns kExitFailure.
template <class I>
int failWithObjectText(I* object, LONG code) {
  gv::platform::Bstr text;
  object->get_ErrorMsg(code, text.out());
  return fail(code, text.utf8());
}

// The object's LastErrorCode as "gv: error CODE: MESSAGE"; a failure that
// left no code (a helper object it could not create, say) still fails,
// naming what failed, never as "error 0: No Error".
template <class I>
int failFromObject(I* object, const char* what) {
  const LONG code = lastErrorCode(object);
  if (code == 0) return failPlain(std::string(what) + " failed without an error code");
  return failWithObjectText(object, code);
}

}  // namespace gv::cli
