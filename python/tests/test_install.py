"""`cmake --install` into a fresh prefix: gv lists every class from the
prefix's registry, and the installed module imports and uses it."""

import glob
import os
import subprocess
import sys

import pytest

BUILD = os.environ.get('GV_TEST_BUILD')


@pytest.mark.skipif(not BUILD, reason='needs the build tree')
def test_a_fresh_install_registers_its_libraries_and_imports(tmp_path):
    prefix = tmp_path / 'prefix with space'
    env = {k: v for k, v in os.environ.items() if k not in ('GV_REGISTRY', 'PYTHONPATH', 'LD_LIBRARY_PATH')}
    subprocess.run(['cmake', '--install', BUILD, '--prefix', str(prefix)], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    for library in ['gvplatform', 'gvraster', 'gvfeature', 'gvtable', 'gvpicture', 'gvanalysis']:
        assert (prefix / 'lib' / f'lib{library}.so').exists()
    assert (prefix / 'include' / 'gv' / 'raster' / 'grid.h').exists()
    listing = subprocess.run([str(prefix / 'bin' / 'gv'), 'classes'], check=True, env=env,
                             capture_output=True, text=True).stdout
    assert f'registry: {prefix}/bin/gv.registry' in listing
    assert 'Gvraster.gvGrid.1' in listing and str(prefix / 'lib' / 'libgvraster.so') in listing
    for line in listing.splitlines()[1:]:
        assert str(prefix / 'lib') in line  # nothing of the build tree
    package, = glob.glob(str(prefix / 'lib' / 'python*' / 'dist-packages'))
    script = ('import gv; print(gv.registry_file()); g = gv.Dispatch("Gvraster.gvGrid"); '
              'print(g.ErrorMsg(401)); print(gv.__file__)')
    out = subprocess.run([sys.executable, '-c', script], check=True, capture_output=True, text=True,
                         env=dict(env, PYTHONPATH=package), cwd=tmp_path).stdout.splitlines()
    assert out[0] == f'{prefix}/bin/gv.registry'
    assert out[1] == 'Grid is not initialized' and out[2].startswith(package)
