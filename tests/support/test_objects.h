// Objects as a client makes and asks them: creation by programmatic
// identifier, LastErrorCode, and the 1/0 rule of results.
#pragma once

#include <gtest/gtest.h>

#include "gv/platform/com.h"

namespace gv::test {

template <class I>
gv::platform::ComPtr<I> make(const char* progId) {
  gv::platform::ComPtr<I> object;
  EXPECT_EQ(gv::platform::createInstance(progId, object), S_OK) << progId;
  return object;
}

// LastErrorCode of any object (it resets the code, as for a client).
template <class I>
long lastError(I* object) {
  LONG code = -12345;
  object->get_LastErrorCode(&code);
  return code;
}

// A result flag: 1 or 0, never -1 or anything else.
inline bool succeeded(VARIANT_BOOL ok) {
  EXPECT_TRUE(ok == 0 || ok == 1) << "results are 1 or 0, got " << ok;
  return ok == 1;
}

}  // namespace gv::test
