#include "number_options.h"

#include <cmath>
#include <cstdlib>

namespace gv::cli {

bool numberFromText(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

std::string takeNumberOptions(Args& args, std::initializer_list<NumberOption> options) {
  for (const NumberOption& option : options) {
    std::string text;
    bool missing = false;
    *option.given = takeOption(args, option.name, text, missing);
    if (missing) return std::string(option.name) + " needs a value";
    if (*option.given && !numberFromText(text, *option.value))
      return std::string(option.name) + " needs a number, not '" + text + "'";
  }
  return {};
}

}  // namespace gv::cli
