/*
 * Loads the three ESRI libraries in dependency order, unloads them, and fills the function table
 * from the last one. The handles travel in a LoadedLibrary, which the caller keeps until it passes
 * it to unload.
 */
#include "esri_loader.h"

#include <dlfcn.h>

#include "esri_locate.h"

namespace gv::raster::esri {

bool loadFrom(const std::string& dir, LoadedLibrary& loaded) {
  // Old handles are overwritten without being closed, so the caller passes a struct that is empty
  // or already unloaded.
  loaded = {};
  loaded.base = dlopen(fileInDirectory(dir, "avbase.dll").c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (loaded.base) loaded.feat = dlopen(fileInDirectory(dir, "avfeat.dll").c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (loaded.feat) loaded.gridio = dlopen(fileInDirectory(dir, "avgridio.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  // Each load is tried only after the one before succeeded, so a non-null gridio means all three
  // are held.
  if (loaded.gridio) return true;
  unload(loaded);
  return false;
}

void unload(LoadedLibrary& loaded) {
  for (void* handle : {loaded.gridio, loaded.feat, loaded.base}) {
    if (handle) dlclose(handle);
  }
  loaded = {};
}

FunctionTable resolveFunctions(void* gridio) {
  FunctionTable table;
  // A data pointer from dlsym becomes a function pointer: POSIX guarantees
  // the two have one representation.
#define GV_ESRI_RESOLVE(result, name, params) \
  table.name = reinterpret_cast<name##Fn>(dlsym(gridio, #name));
  GV_ESRI_FUNCTION_LIST(GV_ESRI_RESOLVE)
#undef GV_ESRI_RESOLVE
  return table;
}

}  // namespace gv::raster::esri
