// Options that take a number ("--azimuth 315", "--cellsize=30"): taken out of
// the arguments in one go, each checked to be a whole finite decimal text.
#pragma once

#include <initializer_list>
#include <string>

#include "cli.h"

namespace gv::cli {

// A whole text as a finite decimal number (strtod: "1e3", "-0.5", not "3x",
// "", "nan" or "inf").
bool numberFromText(const std::string& text, double& out);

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
