"""Every test runs against a throwaway registry holding the five libraries
and the test-only servers, made before gv is imported."""

import gc
import os
import subprocess
import tempfile

import pytest

_registry_dir = tempfile.TemporaryDirectory(prefix='gv-pytest-')
REGISTRY = os.path.join(_registry_dir.name, 'registry.reg')
os.environ['GV_REGISTRY'] = REGISTRY
BIN = os.environ['GV_TEST_BIN']
LIBRARIES = [p for p in os.environ['GV_TEST_LIBRARIES'].split(':') if p]
SERVERS = [p for p in os.environ['GV_TEST_SERVERS'].split(':') if p]
DATA = os.environ['GV_TEST_DATA']
SOURCE = os.environ['GV_SOURCE_DIR']

subprocess.run([os.path.join(BIN, 'gv'), 'register', *LIBRARIES, *SERVERS], check=True,
               stdout=subprocess.DEVNULL, env=dict(os.environ, GV_REGISTRY=REGISTRY))

import gv  # noqa: E402

gv.load_descriptions(os.environ['GV_TEST_DESCRIPTIONS'])


def _left_alive():
    """Proxies and callbacks the module holds, and the libraries that still
    have a live object, factory or lock."""
    gc.collect()
    busy = [p for p in LIBRARIES + SERVERS if gv.library_idle(p) is False]
    return gv.live_objects(), gv._gv.live_callbacks(), busy


@pytest.fixture(autouse=True)
def nothing_left_alive(request):
    """Every test releases what it made (checked after its other fixtures
    are torn down)."""
    objects, callbacks, busy = _left_alive()
    yield
    # The test's arguments are the fixtures' values, kept by pytest until
    # after the last teardown: the test is over, they go now.
    request.node.funcargs.clear()
    after_objects, after_callbacks, after_busy = _left_alive()
    assert after_objects <= objects, 'proxies left alive'
    assert after_callbacks <= callbacks, 'callbacks still held by objects'
    assert set(after_busy) <= set(busy), f'live objects left in {sorted(set(after_busy) - set(busy))}'


@pytest.fixture
def data():
    return lambda *parts: os.path.join(DATA, *parts)


@pytest.fixture
def widget():
    return gv.Dispatch('Gvtestalpha.gvTestWidget')


class Recorder:
    """A callback that keeps what it receives."""

    def __init__(self):
        self.progress, self.errors = [], []

    def Progress(self, key, percent, message):
        self.progress.append((key, percent, message))

    def Error(self, key, code, message):
        self.errors.append((key, code, message))


@pytest.fixture
def recorder():
    return Recorder()
