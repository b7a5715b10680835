#include "number_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "argument_checks.h"

namespace gv::cli {
namespace {

// Whether text is [+-]digits[.digits][(e|E)[+-]digits] with a digit before
// or after the point: what strtod then reads whole, without the forms it
// also takes (leading spaces, hexadecimal, inf, nan).
bool decimalForm(const std::string& text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

}  // namespace

bool numberFromText(const std::string& text, double& out) {
  if (!decimalForm(text)) return false;
  // strtod rounds every decimal to the nearest double; an overflow comes
  // back infinite and is refused, an underflow is that nearest double.
  out = std::strtod(text.c_str(), nullptr);
  return std::isfinite(out);
}

bool wholeFromText(const std::string& text, long low, long high, long& out) {
  std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  errno = 0;
  out = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0 && out >= low && out <= high;
}

std::string numberArgument(const std::string& name, const std::string& text, double& out) {
  if (numberFromText(text, out)) return {};
  return name + " needs a number, not '" + text + "'";
}

std::string takeNumberOptions(Args& args, std::initializer_list<NumberOption> options) {
  for (const NumberOption& option : options) {
    std::string text;
    if (std::string problem = takeValueOption(args, option.name, text, *option.given); !problem.empty())
      return problem;
    if (*option.given)
      if (std::string problem = numberArgument(option.name, text, *option.value); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace gv::cli
