// gv classes: every class registered in the registry in use, with its
// programmatic identifier, class identifier and library.
#include <algorithm>

#include "argument_checks.h"
#include "cli.h"
#include "description.h"
#include "gv/platform/registry.h"

namespace gv::cli {

// Collects one row per class identifier, sorts the rows, then prints them as a JSON array or as a
// text table.
int runClasses(const Args& args) {
  namespace registry = gv::platform::registry;
  constexpr auto kRoot = registry::Root::ClassesRoot;
  bool json = false;
  Args rest = args;
  json = takeFlag(rest, "--json");
  // "--json" is already out of rest, or it would be refused as unknown. The empty text for too few
  // arguments can't be returned, since no list is shorter than 0.
  if (std::string problem = onlyArguments(rest, 0, ""); !problem.empty()) return usage(commandNamed("classes"), problem);

  struct Row {
    std::string progId, clsid, library, description;
  };
  std::vector<Row> rows;
  for (const std::string& clsid : registry::subkeys(kRoot, "CLSID")) {
    const std::string key = "CLSID\\" + clsid;
    auto library = registry::getValue(kRoot, key + "\\InprocServer32");
    // A class identifier without an InprocServer32 value has no library to show and is left out of
    // both outputs.
    if (!library) continue;
    rows.push_back({registry::getValue(kRoot, key + "\\ProgID").value_or(""), clsid, *library,
                    registry::getValue(kRoot, key).value_or("")});
  }
  // Rows whose ProgID is missing carry an empty string and so come first.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.progId < b.progId; });
  if (json) {
    auto quote = [](const std::string& text) { return jsonString(text); };
    std::printf("[");
    // The separator goes before every row but the first, so no rows give "[]".
    for (size_t i = 0; i < rows.size(); ++i)
      std::printf("%s{\"progId\": %s, \"clsid\": %s, \"library\": %s, \"description\": %s}", i ? ", " : "",
                  quote(rows[i].progId).c_str(), quote(rows[i].clsid).c_str(), quote(rows[i].library).c_str(),
                  quote(rows[i].description).c_str());
    std::printf("]\n");
    return kExitOk;
  }
  std::printf("registry: %s\n", registry::filePath().c_str());
  if (rows.empty()) std::printf("no classes are registered\n");
  for (const Row& r : rows)
    std::printf("%-32s %s  %s\n", r.progId.c_str(), r.clsid.c_str(), r.library.c_str());
  return kExitOk;
}

}  // namespace gv::cli
