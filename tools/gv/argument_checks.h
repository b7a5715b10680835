// The checks of a subcommand's arguments: its options taken out, then the
// plain arguments left. Each gives the problem for usage(), or "" when the
// arguments pass.
#pragma once

#include <cstddef>
#include <string>

#include "cli.h"

namespace gv::cli {

// Takes "--option VALUE" (or --option=VALUE) out of args, given telling
// whether it was there. "" when it was absent or had a value; otherwise,
// for usage(), "--option needs a value" (the last argument) or "--option
// is given twice".
std::string takeValueOption(Args& args, const std::string& option, std::string& value, bool& given);

// "unknown option --x" for the first argument left that starts with "--".
std::string unknownOption(const Args& rest);

// fewer when rest holds fewer than count arguments, "too many arguments"
// when it holds more.
std::string argumentCount(const Args& rest, std::size_t count, const std::string& fewer);

// Both checks, options first.
std::string onlyArguments(const Args& rest, std::size_t count, const std::string& fewer);

// "WHAT is CHOICES, not 'TEXT'" for a text that names none of the choices
// of an option or an argument ("--model is linear, log or exponential, not
// 'cubic'").
std::string notAChoice(const std::string& what, const std::string& choices, const std::string& text);

// "NAMES must not be empty" when an argument of rest is "" (a name that
// would open or replace nothing); names lists them as the synopsis does
// ("GRID and OUT").
std::string noneEmpty(const Args& rest, const std::string& names);

}  // namespace gv::cli
