// Which in-process servers of this process could not be unloaded now.
// CoFreeUnusedLibraries asks only the servers it loaded itself; this asks
// every loaded library that exports DllCanUnloadNow (a program may also
// link a server directly), and unloads nothing.
#pragma once

#include <string>
#include <vector>

#include "gv/platform/types.h"

namespace gv::platform {

// The file names of the loaded servers whose DllCanUnloadNow does not
// answer S_OK: some object, class factory or lock of theirs is alive.
GV_PLATFORM_API std::vector<std::string> serversInUse();

}  // namespace gv::platform
