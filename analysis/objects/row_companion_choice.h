// Whether the analyses may use the row companions (IgvGridRows,
// IgvImageRows) of the objects they work on. GV_CELL_BY_CELL=1 in the
// environment makes them go through Value even where a companion exists,
// so that the two paths can be compared on the same objects.
#pragma once

#include <cstdlib>

namespace gv::analysis::objects {

inline bool rowCompanionsWanted() {
  const char* setting = std::getenv("GV_CELL_BY_CELL");
  return !(setting && setting[0] == '1');
}

}  // namespace gv::analysis::objects
