// Saves that replace several files as one: a shapefile's main and index
// files must never be left one old and one new.
#pragma once

#include "gv/platform/file_io.h"

namespace gv::platform {

// Prepares both temporaries (every write checked, synced), then renames
// them over their targets, first then second. When the second rename fails
// the first target gets its old content back (kept under a hard link while
// the renames run), so either both targets are new or both are as they
// were. Catchable signals wait until both renames are done; only a kill
// between the two renames (a few microseconds) can leave them mixed.
// keepOpen as for ReplacingFile::commit.
GV_PLATFORM_API bool commitTogether(ReplacingFile& first, ReplacingFile& second, bool keepOpen = false);

}  // namespace gv::platform
