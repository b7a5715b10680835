// Numbers at the start of a text as the C run-time reads them (atof, atoi),
// for every reader of decimal text: VARIANT texts, and the text subfields of
// files. Always the C locale's decimal point, whatever the process locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace gv::frame {

// C atof and atoi over a text that need not end in a zero byte: leading
// white space, an optional sign, then the longest number that follows
// (atof: decimal or hexadecimal floating point, inf, nan); 0 when there is
// none. An integer beyond the 32-bit range saturates.
double parseLeadingDouble(std::string_view text);
std::int32_t parseLeadingLong(std::string_view text);

}  // namespace gv::frame
