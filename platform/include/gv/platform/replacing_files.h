// Saves that replace several files as one set: a shapefile's main, index
// and table files, an image and its world file. A reader must never find
// one of them old and another new.
//
// Every new file is complete and synced before anything is renamed. Then a
// journal listing the renames is written beside the first target
// (".NAME.gvset-PID-XXXXXX", synced), the files are renamed over their
// targets one right after the other (catchable signals wait), the
// directories are synced and the journal removed. When a rename fails, the
// targets already replaced get their old content back (kept under hard
// links while the renames run). A kill -9 in the few microseconds between
// two renames leaves the journal: the next save into that directory (any
// ReplacingFile::create or ScratchDirectory there) completes the renames,
// so the set becomes the complete new one; so does the next open of a
// shapefile, a table or an image there (completeInterruptedSaves). Only a
// process that may write in every directory of the set carries a journal
// out; any other leaves it, and the files it moves, as they are.
#pragma once

#include <string>
#include <vector>

#include "gv/platform/file_io.h"

namespace gv::platform {

// Commits both ReplacingFiles as one set (first renamed first). keepOpen as
// for ReplacingFile::commit.
GV_PLATFORM_API bool commitTogether(ReplacingFile& first, ReplacingFile& second, bool keepOpen = false);

// A finished file (on the target's file system, usually in a
// ScratchDirectory beside it) and the file it replaces.
struct FileReplacement {
  std::string written;
  std::string target;
};

// Renames every written file over its target as one set, in the order
// given. A target reached through a symbolic link is replaced where the
// link points; a target that exists keeps its permissions, and one the
// caller may not write (or a directory) is refused before anything moves.
// False with every target as it was when any step fails.
GV_PLATFORM_API bool replaceTogether(const std::vector<FileReplacement>& files);

// Completes, in the directory of path (and, when path is a symbolic link,
// in the directory it points to), the sets whose journal a process that is
// gone left (as the next save there would): for opening a file that may
// belong to such a set. Touches nothing when there is no such journal, or
// where this process may not write.
GV_PLATFORM_API void completeInterruptedSaves(const std::string& path);

}  // namespace gv::platform
