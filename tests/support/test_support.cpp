/*
 * Gives tests a private directory and registry, recorded callbacks, and file and shell helpers.
 * ScopedRegistry points GV_REGISTRY into its own TempDir before registering libraries, so the
 * entry points run by callEntry see that path in the environment. The variable belongs to the
 * whole process, so nested instances must end in reverse order to restore the right value.
 */
#include "test_support.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gv::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gvtest.XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {
HRESULT callEntry(const std::string& library, const char* entry) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
  // The entry point must run before dlclose, which may unmap its code; a library without it yields
  // CO_E_ERRORINDLL.
  const HRESULT hr = fn ? fn() : CO_E_ERRORINDLL;
  ::dlclose(handle);
  return hr;
}
}  // namespace

HRESULT ScopedRegistry::registerLibrary(const std::string& library) {
  return callEntry(library, "DllRegisterServer");
}
HRESULT ScopedRegistry::unregisterLibrary(const std::string& library) {
  return callEntry(library, "DllUnregisterServer");
}

ScopedRegistry::ScopedRegistry(const std::vector<std::string>& libraries) : file_(dir_.file("registry.reg")) {
  if (const char* old = std::getenv("GV_REGISTRY")) {
    // Copied because the setenv below may invalidate the pointer getenv returned.
    previous_ = old;
    hadPrevious_ = true;
  }
  ::setenv("GV_REGISTRY", file_.c_str(), 1);
  for (const auto& library : libraries)
    if (FAILED(registerLibrary(library))) throw std::runtime_error("cannot register " + library);
}

ScopedRegistry::~ScopedRegistry() {
  if (hadPrevious_) {
    ::setenv("GV_REGISTRY", previous_.c_str(), 1);
  } else {
    ::unsetenv("GV_REGISTRY");
  }
}

std::vector<long> RecordingCallback::percents() const {
  std::vector<long> out;
  for (const auto& e : events)
    if (!e.isError) out.push_back(e.number);
  return out;
}

std::vector<RecordingCallback::Event> RecordingCallback::progress() const {
  std::vector<Event> out;
  for (const auto& e : events)
    if (!e.isError) out.push_back(e);
  return out;
}

std::function<void(const RecordingCallback::Event&)> onceAt(std::function<bool(const RecordingCallback::Event&)> when,
                                                             std::function<void()> action, bool* done) {
  if (done) *done = false;
  // The hook keeps done as a bare pointer, so the flag must outlive it.
  return [when = std::move(when), action = std::move(action), done, ran = false](
             const RecordingCallback::Event& e) mutable {
    if (ran || !when(e)) return;
    // Set before action runs, so a progress report that action itself causes does not run it
    // again.
    ran = true;
    if (done) *done = true;
    action();
  };
}

std::vector<long> RecordingCallback::errorCodes() const {
  std::vector<long> out;
  for (const auto& e : events)
    if (e.isError) out.push_back(e.number);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  // A shell ended by a signal has no exit status and gives -1, as does a failed popen, which
  // leaves *output untouched.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gv::test
