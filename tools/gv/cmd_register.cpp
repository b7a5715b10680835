// gv register LIBRARY... / gv unregister LIBRARY...: calls the library's
// DllRegisterServer or DllUnregisterServer.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "argument_checks.h"
#include "cli.h"
#include "gv/platform/registry.h"

namespace gv::cli {
namespace {

int callEntry(const Args& args, const char* command, const char* entry, const char* done) {
  // A library is a path; "--x" is an option no subcommand here has (a
  // file of that name is ./--x).
  if (std::string problem = unknownOption(args); !problem.empty()) return usage(commandNamed(command), problem);
  if (args.empty()) return usage(commandNamed(command), "no library given");
  for (const std::string& library : args) {
    char resolved[PATH_MAX];
    // A path with a slash is loaded as given (made absolute); a bare name is
    // looked up the usual way, as dlopen does.
    const std::string path =
        library.find('/') != std::string::npos && ::realpath(library.c_str(), resolved) ? resolved : library;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return failPlain("cannot load " + library + ": " + ::dlerror());
    auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
    if (!fn) {
      ::dlclose(handle);
      return failPlain(library + " has no " + entry);
    }
    const HRESULT hr = fn();
    ::dlclose(handle);
    if (FAILED(hr)) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
      // The registry stand-in knows why a file was refused (not a registry,
      // unreadable); that reason is what the user needs, not the HRESULT.
      const std::string reason = gv::platform::registry::lastError();
      return failPlain(std::string(entry) + " of " + library + " failed with " + text +
                       (reason.empty() ? "" : ": " + reason));
    }
    std::printf("%s %s in %s\n", done, path.c_str(), gv::platform::registry::filePath().c_str());
  }
  return kExitOk;
}

}  // namespace

int runRegister(const Args& args) { return callEntry(args, "register", "DllRegisterServer", "registered"); }
int runUnregister(const Args& args) {
  return callEntry(args, "unregister", "DllUnregisterServer", "unregistered");
}

}  // namespace gv::cli
