// The text file of a triangulated surface (extension .tin):
//
//   GVTIN 1
//   VERTICES n
//   x y z                 (n lines)
//   TRIANGLES m
//   a b c [flag]          (m lines)
//
// Numbers are separated by spaces or tabs, one record per line; blank
// lines and lines starting with '#' are skipped anywhere. Coordinates are
// finite decimal numbers (C locale); a, b, c are vertex indices 0 ... n - 1,
// listed counter-clockwise; the optional flag is 1 for a triangle that
// covers cells without data, else 0. The counts must match the records
// exactly, and nothing but blank or comment lines may follow the last one.
#pragma once

#include <string>
#include <string_view>

#include "tin/surface.h"

namespace gv::analysis::tin {

// Parses the whole text; false (out untouched) when it breaks any rule
// above. No count is trusted before it is checked against the text's
// length.
bool parseSurface(std::string_view text, Surface& out);

enum class ReadResult { kRead, kCannotOpen, kNotASurface };

// Reads a regular file whole (out untouched unless it was read).
ReadResult readSurfaceFile(const std::string& path, Surface& out);

// Writes the surface (numbers in their shortest exact form) through a
// temporary renamed over path; false when any write failed (path is then
// as it was).
bool writeSurfaceFile(const std::string& path, const Surface& surface);

}  // namespace gv::analysis::tin
