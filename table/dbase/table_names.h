// Which file a table name means. shapelib's rule: the name's extension is
// replaced by ".dbf" (a name without one gains it), and ".DBF" is taken when
// only that exists. A name already ending in ".dbf" in any case is used as
// it is. The code page file is the table's name with ".cpg".
#pragma once

#include <string>

namespace gv::table::dbase {

// The .dbf file of name; an existing ".DBF" spelling when there is one.
std::string tableFileOf(const std::string& name);
// The .cpg file beside a table file.
std::string codePageFileOf(const std::string& tableFile);
// True when path names an existing file system entry.
bool pathExists(const std::string& path);

}  // namespace gv::table::dbase
