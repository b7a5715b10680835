// A program that saves through this platform calls this once, early, to
// keep the promise of a save also when it is interrupted or terminated:
// SIGINT, SIGTERM and SIGHUP then remove the temporaries (and scratch
// directories) of the saves under way, whose targets stay as they were, and
// end the process as the signal would have. A set being renamed holds the
// signals back until its last rename, so a signal never splits it. gv calls
// it in main; a library never installs it on its own, as the signal
// dispositions are the program's.
#pragma once

#include "gv/platform/types.h"

namespace gv::platform {

GV_PLATFORM_API void removeTemporariesOnSignals();
// The same for one signal, for a host that keeps others to itself (the
// Python module takes only the signals a script asks for and leaves SIGINT
// to the interpreter).
GV_PLATFORM_API void removeTemporariesOnSignal(int signal);

}  // namespace gv::platform
