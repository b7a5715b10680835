"""Removing the temporaries of saves that a signal cuts off, for the
programs that ask for it.

A save writes a temporary beside its target and renames it over the target
at the end, so a process killed during a save leaves its target intact, but
also the temporary (until a later save in that directory clears it away).
The gv command removes such temporaries on SIGINT, SIGTERM and SIGHUP; a
module does not take its host's signals unasked, so a Python program opts
in here.
"""

import signal as _signal

from . import _gv

_taken = set()


def remove_temporaries_on_signals(signals=(_signal.SIGTERM, _signal.SIGHUP)):
    """On each of signals, remove the temporaries of the saves under way
    (their targets stay as they were) and end the process as the signal
    would have. Only a signal still at its default disposition is taken: a
    handler the program set (signal.signal) or an ignored signal stays the
    program's, and so does SIGINT, which Python turns into
    KeyboardInterrupt once the running call has returned (a save under way
    finishes first, so it leaves nothing behind). Returns the signals taken,
    by this call or an earlier one. Setting a handler for a signal later
    (signal.signal) gives it back to the program."""
    for number in signals:
        number = _signal.Signals(number)
        if number not in _taken and _gv._remove_temporaries_on(int(number)):
            _taken.add(number)
    return tuple(sorted(_taken))
