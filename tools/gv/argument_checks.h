// The checks of the plain arguments that are left once a subcommand has
// taken its options out: each gives the problem for usage(), or "" when
// the arguments pass.
#pragma once

#include <cstddef>
#include <string>

#include "cli.h"

namespace gv::cli {

// "unknown option --x" for the first argument left that starts with "--".
std::string unknownOption(const Args& rest);

// fewer when rest holds fewer than count arguments, "too many arguments"
// when it holds more.
std::string argumentCount(const Args& rest, std::size_t count, const std::string& fewer);

// Both checks, options first.
std::string onlyArguments(const Args& rest, std::size_t count, const std::string& fewer);

}  // namespace gv::cli
