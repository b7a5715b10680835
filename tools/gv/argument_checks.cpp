#include "argument_checks.h"

namespace gv::cli {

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

}  // namespace gv::cli
