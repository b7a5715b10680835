// Conventions shared by every subcommand: exit codes, error lines, the
// progress display, and the registry the client uses.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "gv/typelib/client_callback.h"

namespace gv::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;  // "register LIBRARY..."
  const char* summary;   // one line for `gv help`
  const char* details;   // shown by `gv CMD --help`
  int (*run)(const Args& args);
};

const std::vector<Command>& commands();

// "gv: error CODE: MESSAGE" on standard error; returns kExitFailure.
int fail(long code, const std::string& message);
// "gv: error CODE: TEXT" with the error table's text for code, and
// ": detail" after it when detail is given; returns kExitFailure.
int failWithTableCode(long code, const std::string& detail = {});
// A failure without a code of the error table (a missing library, say).
int failPlain(const std::string& message);
// "gv: usage: gv SYNOPSIS" on standard error; returns kExitUsage.
int usage(const Command& command, const std::string& problem = {});

// 0 when path can be read as an input (a regular file or a directory);
// otherwise prints error 12 (missing, or a device, FIFO or socket, which
// would never end or never open) and returns kExitFailure.
int checkInput(const std::string& path);

const Command& commandNamed(const char* name);
bool wantsHelp(const Args& args);
// Takes every "--flag" out of args; true when it was there.
bool takeFlag(Args& args, const std::string& flag);
// Takes "--option VALUE" (or --option=VALUE) out of args.
bool takeOption(Args& args, const std::string& option, std::string& value, bool& missingValue);

// Progress and errors from the objects. Progress is a bar on standard error
// when it is a terminal, one "PERCENT MESSAGE" line per report with
// --progress, and nothing otherwise. Errors are remembered so the command
// can print the first one and exit 1.
class Reporter final : public gv::typelib::ClientCallback {
 public:
  explicit Reporter(bool progressLines);
  ~Reporter() override;
  void onProgress(const std::string& key, long percent, const std::string& message) override;
  void onError(const std::string& key, long code, const std::string& message) override;
  void finishBar();

 private:
  bool lines_;
  bool bar_;
  bool barOpen_ = false;
};

// Points the platform at the registry beside this executable (bin/gv.registry
// in a build tree) when $GV_REGISTRY does not choose one.
void selectRegistry(const char* argv0);

}  // namespace gv::cli
