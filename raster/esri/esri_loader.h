// Loading ESRI's grid i/o library from one directory with the dynamic loader.
#pragma once

#include <string>

#include "esri_library.h"

namespace gv::raster::esri {

// avgridio.dll and the two libraries it depends on. avgridio.dll finds
// avbase.dll and avfeat.dll by their bare names, which the loader's search
// path does not cover; loading those two first, by full path and with
// global symbols, lets its references resolve to the copies in the same
// directory.
struct LoadedLibrary {
  void* base = nullptr;
  void* feat = nullptr;
  void* gridio = nullptr;
};

// Loads the three libraries from dir; on failure nothing stays loaded.
bool loadFrom(const std::string& dir, LoadedLibrary& loaded);
// Unloads in the reverse order of loading; loaded is empty afterwards.
void unload(LoadedLibrary& loaded);
// Every function of the table looked up by name in avgridio.dll.
FunctionTable resolveFunctions(void* gridio);

}  // namespace gv::raster::esri
