"""examples/tiles_dask.py: four tiles on a two-worker LocalCluster give the
same images as a run in one process."""

import os
import sys

import numpy as np
import pytest

import gv
from conftest import SOURCE

distributed = pytest.importorskip('distributed')
cloudpickle = pytest.importorskip('cloudpickle')


def test_tiles_rendered_by_two_workers_match_one_process(tmp_path, data):
    sys.path.insert(0, os.path.join(SOURCE, 'examples'))
    try:
        import tiles_dask
    finally:
        sys.path.pop(0)
    cloudpickle.register_pickle_by_value(tiles_dask)  # the workers need not find the example
    dem = gv.open_grid(data('raster', 'jacksboro_dem.asc'))
    small = tmp_path / 'small.asc'
    gv.grid_from_numpy(dem.to_numpy()[100:140, 200:250], dem.header.__class__(
        nodata_value=-32768, dx=dem.header.dx, dy=dem.header.dy, xll_center=dem.header.xll_center,
        yll_center=dem.header.yll_center), small)
    paths, low, high = tiles_dask.split(str(small), 2, 2, str(tmp_path / 'tiles'))
    assert len(paths) == 4
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()['workers']) == 2
        spread = tiles_dask.render_tiles(paths, low, high, client)
        files = [open(path, 'rb').read() for path, _ in spread]
    alone = tiles_dask.render_tiles(paths, low, high)
    for (path, pixels), (path_alone, pixels_alone), written in zip(spread, alone, files):
        assert path == path_alone and pixels.shape[2] == 3
        assert np.array_equal(pixels, pixels_alone)
        assert open(path_alone, 'rb').read() == written
    whole = tiles_dask.mosaic(alone, 2, 2)
    assert whole.shape == (40, 50, 3)
