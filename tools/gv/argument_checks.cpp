/*
 * Turns a subcommand's argument list into one problem text, or an empty string when it passes.
 * takeValueOption shortens the list it is given; the other checks read what is left, so options
 * have to be taken out before unknownOption and argumentCount run.
 */
#include "argument_checks.h"

namespace gv::cli {

std::string takeValueOption(Args& args, const std::string& option, std::string& value, bool& given) {
  bool missing = false;
  given = takeOption(args, option, value, missing);
  if (missing) return option + " needs a value";
  std::string again;
  // A second search finds a repeat because takeOption stops at the first match. With "-o a -o" it
  // reports a missing value, which also counts as given twice.
  if (given && (takeOption(args, option, again, missing) || missing)) return option + " is given twice";
  return {};
}

std::string unknownOption(const Args& rest) {
  for (const std::string& arg : rest)
    if (arg.rfind("--", 0) == 0) return "unknown option " + arg;
  return {};
}

std::string argumentCount(const Args& rest, std::size_t count, const std::string& fewer) {
  if (rest.size() == count) return {};
  return rest.size() < count ? fewer : "too many arguments";
}

std::string onlyArguments(const Args& rest, std::size_t count, const std::string& fewer) {
  std::string problem = unknownOption(rest);
  return problem.empty() ? argumentCount(rest, count, fewer) : problem;
}

std::string notAChoice(const std::string& what, const std::string& choices, const std::string& text) {
  return what + " is " + choices + ", not '" + text + "'";
}

std::string noneEmpty(const Args& rest, const std::string& names) {
  for (const std::string& arg : rest)
    if (arg.empty()) return names + " must not be empty";
  return {};
}

}  // namespace gv::cli
