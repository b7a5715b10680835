"""A program that opts in (gv.remove_temporaries_on_signals) loses no
temporary to a SIGTERM during a save; one that does not keeps its signals
as they were, and so does one with handlers of its own."""

import os
import signal
import subprocess
import sys

# Saves a grid over TARGET and sends itself SIGTERM from the save's progress.
TERMINATED_SAVE = '''
import os, signal, sys
import numpy as np
import gv

target, opt_in = sys.argv[1], sys.argv[2] == 'opt-in'
if opt_in:
    print(' '.join(s.name for s in gv.remove_temporaries_on_signals()), flush=True)
grid = gv.grid_from_numpy(np.arange(500 * 400, dtype=np.float64).reshape(500, 400))

class Terminate:
    def Progress(self, key, percent, message):
        if percent >= 20:
            os.kill(os.getpid(), signal.SIGTERM)

grid.save(target, callback=Terminate())
print('the save ended', flush=True)
'''

# Signals the program handles itself stay its own, SIGINT stays Python's.
OWN_HANDLERS = '''
import os, signal
import gv

signal.signal(signal.SIGTERM, lambda number, frame: print('own handler', flush=True))
print(' '.join(s.name for s in gv.remove_temporaries_on_signals()))
print(' '.join(s.name for s in gv.remove_temporaries_on_signals([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])))
os.kill(os.getpid(), signal.SIGTERM)
try:
    os.kill(os.getpid(), signal.SIGINT)
except KeyboardInterrupt:
    print('keyboard interrupt')
'''


def run(script, *args):
    return subprocess.run([sys.executable, '-c', script, *args], capture_output=True, text=True, timeout=120)


def test_sigterm_during_a_save_leaves_the_target_and_no_temporary_when_opted_in(tmp_path):
    for opt_in in (True, False):
        directory = tmp_path / ('opted-in' if opt_in else 'default')
        directory.mkdir()
        target = directory / 'cells.asc'
        target.write_text('the old grid\n')
        done = run(TERMINATED_SAVE, str(target), 'opt-in' if opt_in else 'no')
        assert done.returncode == -signal.SIGTERM, done.stdout + done.stderr
        assert 'the save ended' not in done.stdout
        assert target.read_text() == 'the old grid\n'
        left = sorted(p.name for p in directory.iterdir())
        if opt_in:
            assert done.stdout.split() == ['SIGHUP', 'SIGTERM']
            assert left == ['cells.asc']
        else:
            # Without the opt-in the default disposition ends the process
            # at once, and the save's temporary stays behind.
            assert len(left) == 2 and any('.gvtmp-' in name for name in left), left


def test_handlers_of_the_program_and_sigint_are_kept():
    done = run(OWN_HANDLERS)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ['SIGHUP', 'SIGHUP', 'own handler', 'keyboard interrupt']
