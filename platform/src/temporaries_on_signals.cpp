/*
 * Removes temporaries when a chosen signal arrives, then restores the default action and raises
 * the signal again, so the process still ends by it.
 */
#include "gv/platform/temporaries_on_signals.h"

#include <signal.h>

#include "gv/platform/file_io.h"

namespace gv::platform {
namespace {

extern "C" void removeTemporariesAndDie(int signal) {
  // The signal is blocked while its handler runs, so the raised one acts on return.
  removeTemporariesNow();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void removeTemporariesOnSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = &removeTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void removeTemporariesOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) removeTemporariesOnSignal(signal);
}

}  // namespace gv::platform
