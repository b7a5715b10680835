#include "gv/frame/leading_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

#include "gv/frame/number_rules.h"

namespace gv::frame {
namespace {

// The C locale, so a process that set another one still reads "12.7" with
// a point.
locale_t cLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Short texts are terminated in a buffer on the stack: readers of files call
// this once per number.
template <typename Parse>
auto withTerminated(std::string_view text, Parse parse) {
  char small[128];
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    return parse(small);
  }
  const std::string terminated(text);
  return parse(terminated.c_str());
}

}  // namespace

double parseLeadingDouble(std::string_view text) {
  return withTerminated(text, [](const char* s) { return ::strtod_l(s, nullptr, cLocale()); });
}

std::int32_t parseLeadingLong(std::string_view text) {
  // strtoll saturates on overflow where atoi would be undefined.
  return withTerminated(text, [](const char* s) {
    return saturatedLong(::strtoll_l(s, nullptr, 10, cLocale()));
  });
}

}  // namespace gv::frame
