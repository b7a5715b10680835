// Finding an installation of ESRI's grid i/o library through the registry.
#pragma once

#include <string>
#include <vector>

namespace gv::raster::esri {

// The texts of every value named PATH (any case) under software\esri of the
// local-machine root and all its subkeys, breadth first: a key's own values
// come before those of its subkeys, and each level before the next.
std::vector<std::string> installationDirectories();

// dir joined with a file name; a trailing '/' or '\' of dir counts as the
// separator.
std::string fileInDirectory(const std::string& dir, const char* file);

// True when dir holds all three of avgridio.dll, avfeat.dll and avbase.dll.
bool holdsGridLibrary(const std::string& dir);

}  // namespace gv::raster::esri
