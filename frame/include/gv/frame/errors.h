// The error vocabulary shared by every library: numeric codes and their
// texts. The codes, their names and their texts are one table,
// gv/typelib/error_codes.h, which clients include too; the frame uses its
// names unchanged (gv::frame::kInvalidFile is gv::typelib::kInvalidFile).
#pragma once

#include <string_view>

#include "gv/typelib/error_codes.h"

namespace gv::frame {

using gv::typelib::ErrorCode;
using enum gv::typelib::ErrorCode;

// The table's text for code; "Invalid Error Code" for any code not in it.
std::string_view errorMessage(long code);

}  // namespace gv::frame
