// The reference count of an object that may be taken and dropped on any
// thread (an OLE picture, a companion face of an object): the value after
// each change, so Release can delete the object at 0.
#pragma once

#include <atomic>

#include "gv/platform/types.h"

namespace gv::platform {

class ReferenceCount {
 public:
  ULONG add() noexcept { return ++count_; }
  ULONG drop() noexcept { return --count_; }

 private:
  std::atomic<ULONG> count_{0};
};

}  // namespace gv::platform
