/*
 * Hands out one Module instance, constructed on the first call.
 */
#include "gv/frame/module.h"

namespace gv::frame {

Module& module() {
  static Module instance;
  return instance;
}

}  // namespace gv::frame
