// The kinds of file the subcommands tell apart, one set of functions per
// kind in files of its own (info_grid.cpp, convert_grid.cpp, ...). A kind
// joins `gv info` and `gv convert` with one row in the tables of
// cmd_info.cpp and cmd_convert.cpp.
#pragma once

#include <string>

#include "cli.h"

namespace gv::cli {

// What `gv convert` hands the kind that claims its input: the two names
// (neither empty), the options left after the common ones, and whether
// progress is wanted as lines.
struct ConvertJob {
  std::string in;
  std::string out;
  Args options;
  bool progressLines = false;
};

// ---- grids (.asc, .bgd, SDTS .ddf, ESRI grid directories) ----
bool claimsGrid(const std::string& path);
int describeGrid(const std::string& path, bool json, bool progressLines);
int convertGrid(const ConvertJob& job);

// ---- dBase tables (.dbf) ----
bool claimsTable(const std::string& path);
int describeTable(const std::string& path, bool json, bool progressLines);

// ---- shapefiles (.shp) ----
bool claimsShapefile(const std::string& path);
int describeShapefile(const std::string& path, bool json, bool progressLines);

// ---- images (.bmp, .gif, .ppm) ----
bool claimsImage(const std::string& path);
int describeImage(const std::string& path, bool json, bool progressLines);
int convertImage(const ConvertJob& job);

}  // namespace gv::cli
