// What every subcommand does with the objects it drives: create one by
// ProgID (a failure names the libraries to register) and turn an object's
// recorded failure into the error line.
#pragma once

#include <string>

#include "cli.h"
#include "gv/platform/com.h"
#include "gv/typelib/error_codes.h"

namespace gv::cli {

// The object, or null after printing "cannot create PROGID; register
// LIBRARIES with `gv register`".
template <class I>
gv::platform::ComPtr<I> createOrFail(const char* progId, const char* libraries) {
  gv::platform::ComPtr<I> object;
  const HRESULT hr = gv::platform::createInstance(progId, object);
  if (FAILED(hr) || !object) {
    failPlain(std::string("cannot create ") + progId + "; register " + libraries + " with `gv register`");
    return nullptr;
  }
  return object;
}

// The object's LastErrorCode as "gv: error CODE: MESSAGE"; a failure that left
// no code still fails, naming what failed.
template <class I>
int failFromObject(I* object, const char* what) {
  LONG code = 0;
  object->get_LastErrorCode(&code);
  if (code == 0) return failPlain(std::string(what) + " failed without an error code");
  return fail(code, std::string(gv::typelib::errorText(code)));
}

}  // namespace gv::cli
