// The table of subcommands: the one place that lists them.
#include "cli.h"

namespace gv::cli {

int runRegister(const Args& args);
int runUnregister(const Args& args);
int runClasses(const Args& args);

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"register", "register LIBRARY...", "register the classes of in-process server libraries",
       "Calls DllRegisterServer of each LIBRARY (a path to a .so file). The entries go to the\n"
       "registry in use: $GV_REGISTRY, else bin/gv.registry beside gv in a build tree, else\n"
       "~/.local/share/gv/registry.reg.",
       &runRegister},
      {"unregister", "unregister LIBRARY...", "remove the registry entries of libraries",
       "Calls DllUnregisterServer of each LIBRARY.", &runUnregister},
      {"classes", "classes [--json]", "list the registered classes",
       "Lists every registered class: programmatic identifier, class identifier and library.", &runClasses},
  };
  return table;
}

}  // namespace gv::cli
