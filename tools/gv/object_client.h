// What every subcommand does with the objects it drives: create one by
// ProgID (a failure names the libraries to register) and turn an object's
// recorded failure into the error line.
#pragma once

#include <string>

#include "cli.h"
#include "gv/platform/bstr.h"
#include "gv/platform/com.h"
#include "gv/typelib/error_codes.h"

namespace gv::cli {

// The object, or null after printing "cannot create PROGID; register
// LIBRARIES with `gv register`" (just "cannot create PROGID" without
// libraries).
template <class I>
gv::platform::ComPtr<I> createOrFail(const char* progId, const char* libraries = nullptr) {
  gv::platform::ComPtr<I> object;
  const HRESULT hr = gv::platform::createInstance(progId, object);
  if (FAILED(hr) || !object) {
    std::string problem = std::string("cannot create ") + progId;
    if (libraries) problem += std::string("; register ") + libraries + " with `gv register`";
    failPlain(problem);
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

// The object's LastErrorCode as "gv: error CODE: MESSAGE"; a failure that left
// no code still fails, naming what failed.
template <class I>
int failFromObject(I* object, const char* what) {
  const LONG code = lastErrorCode(object);
  if (code == 0) return failPlain(std::string(what) + " failed without an error code");
  return fail(code, std::string(gv::typelib::errorText(code)));
}

// "gv: error CODE: MESSAGE" with the object's own text for code (its
// ErrorMsg); returns kExitFailure.
template <class I>
int failWithObjectText(I* object, LONG code) {
  gv::platform::Bstr text;
  object->get_ErrorMsg(code, text.out());
  return fail(code, text.utf8());
}

}  // namespace gv::cli
