// Opening a grid file through gvGrid as a client does, for the grid tables.
#pragma once

#include <string>

#include "gv/platform/com.h"
#include "gv/typelib/gvraster.h"

namespace gv::test {

struct GridOpen {
  gv::platform::ComPtr<IgvGrid> grid;
  gv::platform::ComPtr<IgvHeader> header;  // none when the open failed
  bool opened = false;
  long code = -1;  // LastErrorCode right after the open
  LONG columns = 0, rows = 0;
};

GridOpen openGrid(const std::string& path);

// A grid that failed to open holds no cells and cannot be saved: the save
// over existingOutput is refused (the file itself is the caller's to check).
void expectNoGrid(const GridOpen& open, const std::string& existingOutput);

}  // namespace gv::test
