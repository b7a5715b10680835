// gv info PATH [--json] [--progress]: describes a data file. Each kind of
// file the toolkit reads has one row in kKinds: a test that claims a path by
// its name, and a describer (in a file of its own, info_KIND.cpp) that opens
// it through the objects of its library and prints what it holds.
#include <string>

#include "argument_checks.h"
#include "cli.h"
#include "file_kinds.h"
#include "grid_client.h"

namespace gv::cli {

namespace {

struct Kind {
  const char* name;
  bool (*claims)(const std::string& path);
  int (*describe)(const std::string& path, bool json, bool progressLines);
};

const Kind kKinds[] = {
    {"shapefile", &claimsShapefile, &describeShapefile},
    {"grid", &claimsGrid, &describeGrid},
    {"table", &claimsTable, &describeTable},
    {"image", &claimsImage, &describeImage},
};

}  // namespace

int runInfo(const Args& args) {
  Args rest = args;
  const bool json = takeFlag(rest, "--json");
  const bool progressLines = takeFlag(rest, "--progress");
  const Command& self = commandNamed("info");
  std::string problem = onlyArguments(rest, 1, "expected PATH");
  if (problem.empty()) problem = noneEmpty(rest, "PATH");
  if (!problem.empty()) return usage(self, problem);
  const std::string& path = rest.front();
  if (const int status = checkInput(path)) return status;
  for (const Kind& kind : kKinds)
    if (kind.claims(path)) return kind.describe(path, json, progressLines);
  return failWithTableCode(kUnsupportedFileExtension);
}

}  // namespace gv::cli
