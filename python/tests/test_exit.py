"""The interpreter exits cleanly while other threads still call gv."""

import os
import subprocess
import sys
import textwrap

import pytest

# Each script is run by a fresh interpreter with the suite's registry.
DAEMON_CALLS = '''
import sys, threading, time
import gv

path = sys.argv[1]
started = threading.Event()

class Quiet:
    def Progress(self, key, percent, message):
        pass

def calls():
    grid = gv.open_grid(path)
    started.set()
    n = 0
    while True:
        grid.proxy.Value(n % 10, 3)
        if n % 50 == 0:
            gv.open_grid(path, callback=Quiet()).close()
        n += 1

for _ in range(3):
    threading.Thread(target=calls, daemon=True).start()
started.wait()
time.sleep(0.05)
print('main done', flush=True)
'''

# An exit handler of code that ran before gv was imported runs after gv has
# closed: a thread started from it is refused with an exception, the exiting
# thread itself is still served. A proxy that thread drops is released by the
# exiting thread at the end (the sanitizer build's leak check sees it).
REFUSED_AFTER_CLOSE = '''
import atexit, sys, threading

def late():
    outcome = []
    def other():
        try:
            grid.proxy.Value(0, 0)
            outcome.append('served')
        except RuntimeError as e:
            outcome.append('refused: ' + str(e))
        held.pop()
    t = threading.Thread(target=other)
    t.start()
    t.join()
    print(outcome[0])
    print('own call', grid.proxy.Value(0, 0) == first)
    grid.close()

atexit.register(late)
import gv
grid = gv.open_grid(sys.argv[1])
first = grid.proxy.Value(0, 0)
held = [gv.open_grid(sys.argv[1])]
'''


def _run(script, data):
    return subprocess.run([sys.executable, '-c', textwrap.dedent(script), data('raster', 'jacksboro_dem.asc')],
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))


@pytest.mark.parametrize('attempt', range(3))
def test_daemon_threads_inside_calls_do_not_abort_the_exit(data, attempt):
    run = _run(DAEMON_CALLS, data)
    assert run.returncode == 0, run.stderr
    assert 'main done' in run.stdout
    assert 'terminate' not in run.stderr


def test_a_thread_calling_after_the_close_gets_an_exception(data):
    run = _run(REFUSED_AFTER_CLOSE, data)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0].startswith('refused: gv: the interpreter is exiting'), run.stdout
    assert lines[1] == 'own call True'
