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

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tin/surface.h"

namespace gv::analysis::tin {

// progress(done, total) counts bytes parsed, or records written and then
// the rename; the last call of a run that succeeds has done == total, and
// it comes only when it succeeded.
using FileProgress = std::function<void(std::size_t done, std::size_t total)>;

// Parses the whole text; false (out untouched) when it breaks any rule
// above. No count is trusted before it is checked against the text's
// length.
bool parseSurface(std::string_view text, Surface& out, const FileProgress& progress = nullptr);

enum class ReadResult { kRead, kCannotOpen, kNotASurface };

// Reads a regular file whole (out untouched unless it was read).
ReadResult readSurfaceFile(const std::string& path, Surface& out, const FileProgress& progress = nullptr);

// Writes the surface (numbers in their shortest exact form) through a
// temporary renamed over path; false when any write failed (path is then
// as it was).
bool writeSurfaceFile(const std::string& path, const Surface& surface, const FileProgress& progress = nullptr);

}  // namespace gv::analysis::tin
