// gv SUBCOMMAND ARGS...: see `gv help`.
#include <cstring>

#include "cli.h"
#include "gv/platform/com.h"
#include "gv/platform/temporaries_on_signals.h"

namespace {

int printHelp() {
  std::printf("gv: a geodata toolkit for terrain and hydrology\n\nusage: gv SUBCOMMAND ARGS...\n\n");
  for (const auto& c : gv::cli::commands()) {
    if (std::strlen(c.synopsis) <= 36) {
      std::printf("  %-36s %s\n", c.synopsis, c.summary);
    } else {
      std::printf("  %s\n  %-36s %s\n", c.synopsis, "", c.summary);
    }
  }
  std::printf("\n`gv SUBCOMMAND --help` describes one subcommand.\n");
  return gv::cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Interrupted or terminated, gv removes the temporaries of the saves under
  // way (their targets stay as they were) and ends as the signal would.
  gv::platform::removeTemporariesOnSignals();
  gv::cli::selectRegistry(argv[0]);
  if (argc < 2) {
    printHelp();
    return gv::cli::kExitUsage;
  }
  std::string name = argv[1];
  const bool help = name == "help" || name == "--help" || name == "-h";
  if (help && argc == 2) return printHelp();
  // `gv help CMD` is `gv CMD --help`, an unknown CMD included.
  if (help) name = argv[2];
  for (const auto& c : gv::cli::commands()) {
    if (name != c.name) continue;
    gv::cli::Args args(argv + 2, argv + argc);
    if (help || gv::cli::wantsHelp(args)) {
      std::printf("usage: gv %s\n\n%s\n", c.synopsis, c.details);
      return gv::cli::kExitOk;
    }
    CoInitialize(nullptr);
    const int status = c.run(args);
    CoUninitialize();
    return status;
  }
  std::fprintf(stderr, "gv: unknown subcommand '%s' (see `gv help`)\n", name.c_str());
  return gv::cli::kExitUsage;
}
