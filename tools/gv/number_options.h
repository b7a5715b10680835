// Numbers on the command line, by one rule for every subcommand: options
// that take a number ("--azimuth 315", "--cellsize=30") and plain arguments
// that are numbers (select's box, replace's OLD and NEW).
#pragma once

#include <initializer_list>
#include <string>

#include "cli.h"

namespace gv::cli {

// A whole text as a finite decimal number: an optional sign, digits with an
// optional point, an optional exponent ("1e3", "-0.5", ".5", "+2"). Refused:
// "", "3x", " 3", hexadecimal, "nan", "inf", and a value too large for a
// double ("1e400"). A value too small for one ("1e-400") is taken as the
// nearest double (0, or a subnormal such as 4.9e-324), as every decimal is.
bool numberFromText(const std::string& text, double& out);

// A whole text as a whole decimal number from low to high ("-12", "+7"; not
// "1.0", "1e2", " 3" or "0x10").
bool wholeFromText(const std::string& text, long low, long high, long& out);

// "" when text is a number by numberFromText; otherwise, for usage(),
// "NAME needs a number, not 'TEXT'".
std::string numberArgument(const std::string& name, const std::string& text, double& out);

struct NumberOption {
  const char* name;  // "--cellsize"
  bool* given;       // set to whether the option was there
  double* value;     // its number, when given
};

// Takes each option of options out of args. "" when every one given had a
// number; otherwise what was wrong, for usage(): "--cols needs a value" or
// "--cols needs a number, not 'ten'".
std::string takeNumberOptions(Args& args, std::initializer_list<NumberOption> options);

}  // namespace gv::cli
