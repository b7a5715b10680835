// The use count and the life of the loaded library.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "esri_library.h"
#include "esri_loader.h"
#include "esri_locate.h"
#include "gv/raster/esri_use.h"

namespace gv::raster {

namespace {

// Every engine grid of every thread registers a use, so the count and the
// loading are guarded; ESRI's own functions are called from one thread only
// (the library is not known to be thread-safe).
struct EsriState {
  std::mutex mutex;
  long useCount = 0;
  esri::LoadedLibrary library;
  std::atomic<bool> ready{false};
  esri::FunctionTable table;
  std::string directory;
  std::string previousWorkingDirectory;
};

EsriState& state() {
  static EsriState instance;
  return instance;
}

void forgetLibrary(EsriState& s) {
  esri::unload(s.library);
  s.table = {};
  s.ready = false;
  s.directory.clear();
}

// GridIOSetup reads its own files relative to the working directory, so it
// runs from the library's directory. The switch is tried both ways first so
// that the process is never left stranded there.
bool setUpFrom(EsriState& s) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return false;
  s.previousWorkingDirectory = here.string();
  const char* esriDir = s.directory.c_str();
  const char* backDir = s.previousWorkingDirectory.c_str();
  if (::chdir(esriDir) != 0) return false;
  if (::chdir(backDir) != 0) return false;

  const esri::FunctionTable table = esri::resolveFunctions(s.library.gridio);
  if (!table.GridIOSetup) return false;
  if (::chdir(esriDir) != 0) return false;
  const int result = table.GridIOSetup();
  // The switch back worked a moment ago; if it fails now there is no better
  // directory to return to.
  (void)::chdir(backDir);
  if (result == 0) return false;
  s.table = table;
  s.ready = true;
  return true;
}

void locateAndSetUp(EsriState& s) {
  for (const std::string& dir : esri::installationDirectories()) {
    if (!esri::holdsGridLibrary(dir)) continue;
    if (esri::loadFrom(dir, s.library)) {
      s.directory = dir;
      break;
    }
  }
  if (!s.library.gridio) return;
  // A library whose setup failed is not kept: the next use searches afresh
  // and must not find a stale handle in its way.
  if (!setUpFrom(s)) forgetLibrary(s);
}

}  // namespace

void esriRegisterUse() {
  EsriState& s = state();
  std::lock_guard lock(s.mutex);
  ++s.useCount;
  if (s.ready) return;
  try {
    locateAndSetUp(s);
  } catch (...) {
    // Out of memory while reading the registry: not ready, like no installation.
    forgetLibrary(s);
  }
}

void esriReleaseUse() {
  EsriState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.useCount <= 0) return;
  if (--s.useCount > 0) return;
  if (s.ready && s.table.GridIOExit) s.table.GridIOExit();
  forgetLibrary(s);
}

namespace esri {

const FunctionTable& functions() { return state().table; }
bool ready() { return state().ready; }

}  // namespace esri
}  // namespace gv::raster
