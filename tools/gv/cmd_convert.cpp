// gv convert IN OUT [OPTIONS] [--progress]: converts a file to another
// format (chosen by OUT's name) through the objects of its library, as any
// script would. The kind of file that claims IN does the work, in a file of
// its own (convert_KIND.cpp); each kind has one row in kKinds with the
// options of its own that take a value.
#include <algorithm>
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
  int (*convert)(const ConvertJob& job);
  std::initializer_list<const char*> valueOptions;  // "--type": the next argument is its value
};

const Kind kKinds[] = {
    {"grid", &claimsGrid, &convertGrid, {"--type"}},
    {"image", &claimsImage, &convertImage, {}},
};

bool takesValue(const std::string& arg) {
  for (const Kind& kind : kKinds)
    for (const char* option : kind.valueOptions)
      if (arg == option) return true;
  return false;
}

}  // namespace

int runConvert(const Args& args) {
  const Command& self = commandNamed("convert");
  ConvertJob job;
  Args rest = args;
  job.progressLines = takeFlag(rest, "--progress");
  // Names are the arguments that are neither options nor their values; an
  // empty argument is a name (an empty one, refused below).
  Args names;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i].rfind("--", 0) == 0) {
      job.options.push_back(rest[i]);
      if (takesValue(rest[i]) && i + 1 < rest.size()) job.options.push_back(rest[++i]);
    } else {
      names.push_back(rest[i]);
    }
  }
  std::string problem = argumentCount(names, 2, "expected IN and OUT");
  if (problem.empty()) problem = noneEmpty(names, "IN and OUT");
  if (!problem.empty()) return usage(self, problem);
  job.in = names[0];
  job.out = names[1];

  // The kind is known from IN's name; it checks its options, then IN.
  for (const Kind& kind : kKinds)
    if (kind.claims(job.in)) return kind.convert(job);
  if (const int status = checkInput(job.in)) return status;
  return failWithTableCode(kUnsupportedFileExtension);
}

}  // namespace gv::cli
