// The texts live in the one table of gv/typelib/error_codes.h; this is the
// frame's out-of-line entry to it.
#include "gv/frame/errors.h"

namespace gv::frame {

std::string_view errorMessage(long code) { return gv::typelib::errorText(code); }

}  // namespace gv::frame
