// Temporaries left behind by processes that are gone: files and scratch
// directories named ".NAME.gvtmp-PID-XXXXXX", and the journals of file sets
// whose replacement a kill interrupted (".NAME.gvset-PID-XXXXXX").
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace gv::platform::detail {

inline constexpr std::string_view kTemporaryMark = ".gvtmp-";
inline constexpr std::string_view kJournalMark = ".gvset-";

// The process id in a name ".NAME<mark>PID-XXXXXX"; 0 when the name is not one.
pid_t ownerInName(std::string_view name, std::string_view mark);

// True when pid names no running process (and the name was ours to judge).
bool processIsGone(pid_t pid);

// In dir: first completes the replacements whose journal a dead process
// left (replacement_journal.cpp), then removes the temporary files and
// scratch directories of this user whose process no longer exists. Never
// touches what a running process owns.
void removeStaleTemporaries(const std::string& dir);

}  // namespace gv::platform::detail
