// gv SUBCOMMAND ARGS...: see `gv help`.
#include <cerrno>
#include <cstring>
#include <string>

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

// What a subcommand printed reaches its reader, or gv fails: a full disk or
// a closed pipe under the output is no success.
int withOutputWritten(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  const int error = errno;
  gv::cli::failPlain(flushed ? std::string("cannot write the output")
                             : std::string("cannot write the output: ") + std::strerror(error));
  return status == gv::cli::kExitOk ? gv::cli::kExitFailure : status;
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
  if (help && argc == 2) return withOutputWritten(printHelp());
  // `gv help CMD` is `gv CMD --help`, an unknown CMD included.
  if (help) name = argv[2];
  for (const auto& c : gv::cli::commands()) {
    if (name != c.name) continue;
    gv::cli::Args args(argv + 2, argv + argc);
    if (help || gv::cli::wantsHelp(args)) {
      std::printf("usage: gv %s\n\n%s\n", c.synopsis, c.details);
      return withOutputWritten(gv::cli::kExitOk);
    }
    CoInitialize(nullptr);
    const int status = c.run(args);
    CoUninitialize();
    return withOutputWritten(status);
  }
  std::fprintf(stderr, "gv: unknown subcommand '%s' (see `gv help`)\n", name.c_str());
  return gv::cli::kExitUsage;
}
