// The code a failed call on another object leaves, for a failure that takes
// the callee's code.
#pragma once

#include "gv/platform/types.h"

namespace gv::analysis::objects {

// The object's LastErrorCode, or otherwise when it has none.
template <class I>
long codeOf(I& object, long otherwise) {
  LONG code = 0;
  object.get_LastErrorCode(&code);
  return code != 0 ? static_cast<long>(code) : otherwise;
}

}  // namespace gv::analysis::objects
