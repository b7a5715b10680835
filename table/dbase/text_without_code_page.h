// The code page of a table that names none (no usable .cpg, language byte
// 0 or unknown). Most such tables are plain ASCII or UTF-8; the rest were
// written by programs of the Windows ANSI code page, the default other
// readers (OGR among them) take. A table is read as UTF-8 when every byte
// of its names and text columns is UTF-8, else as Windows ANSI (CP1252) as
// a whole, so that each table keeps one code page and is written back as
// it came.
#pragma once

#include <shapefil.h>

#include <cstdint>

#include "text_encoding.h"

namespace gv::table::dbase {

// The encoding for a table without a code page of its own: fd is its file
// of size bytes, info its checked header (every record lies in the file).
TextEncoding encodingOfUnmarkedTable(int fd, std::uint64_t size, const DBFInfo& info);

}  // namespace gv::table::dbase
