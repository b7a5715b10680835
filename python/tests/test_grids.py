"""Grids and numpy: open_grid, to_numpy, grid_from_numpy."""

import json
import shutil
import subprocess

import numpy as np
import pytest

import gv


def test_open_grid_reads_the_dem_with_its_header(data):
    path = data('raster', 'jacksboro_dem.asc')
    grid = gv.open_grid(path)
    header = grid.header
    assert (header.number_cols, header.number_rows, header.nodata_value) == (403, 344, -32768.0)
    assert header.xll_center == pytest.approx(-84.41333333333333) and header.dx == pytest.approx(0.000833333333)
    cells = grid.to_numpy()
    assert cells.shape == (344, 403) and cells.dtype == np.float64  # ASCII grids open as double
    expected = np.loadtxt(path, skiprows=6)
    assert np.array_equal(cells, expected)
    assert grid.proxy.Value(402, 343) == expected[343, 402]  # row 0 is the top row


def test_a_callback_receives_the_progress_of_an_open(data, recorder):
    grid = gv.Dispatch('Gvraster.gvGrid')
    grid.Key = 'dem'
    assert grid.Open(data('raster', 'jacksboro_dem.asc'), cBack=recorder) is True
    percents = [p for _, p, _ in recorder.progress]
    assert percents and percents == sorted(set(percents)) and percents[-1] <= 100
    assert {k for k, _, _ in recorder.progress} == {'dem'}
    assert any('Ascii' in m for _, _, m in recorder.progress)


def test_failures_raise_the_code_and_text_of_the_error_table(tmp_path, recorder):
    with pytest.raises(gv.Error) as e:
        gv.open_grid(tmp_path / 'missing.asc', callback=recorder)
    assert e.value.code != 0 and e.value.message == gv._gv.error_text(e.value.code)
    assert recorder.errors and recorder.errors[0][1] == e.value.code
    header = gv.Dispatch('Gvraster.gvHeader')
    with pytest.raises(gv.Error) as e:
        header.dX = 0  # property puts raise like methods
    assert (e.value.code, e.value.message, e.value.member) == (9, 'Invalid Parameter Value', 'IgvHeader.dX')
    assert header.dX == 1.0
    grid = gv.Dispatch('Gvraster.gvGrid')
    with pytest.raises(gv.Error) as e:
        grid.Header
    assert e.value.code == 401 and e.value.message == 'Grid is not initialized'


CELL_CASES = {
    # dtype: cells including the extremes of the type, and the no-data value
    'int16': (np.array([[-32768, 32767, 0], [-1, 7, -32768]], dtype=np.int16), -32768),
    'int32': (np.array([[-2**31, 2**31 - 1, 0], [5, -9999, 123456789]], dtype=np.int32), -9999),
    'float32': (np.array([[1e-38, -3.4028235e38, 0.1], [-9999, 2.5, np.float32(1) / 3]], dtype=np.float32), -9999),
    'float64': (np.array([[0.1, -1e300, 5e-324], [np.pi, -9999, 1 / 3]], dtype=np.float64), -9999),
}


@pytest.mark.parametrize('dtype', CELL_CASES)
@pytest.mark.parametrize('extension', ['.bgd', '.asc'])
def test_numpy_round_trips_bit_for_bit(tmp_path, dtype, extension):
    cells, nodata = CELL_CASES[dtype]
    header = gv.GridHeader(nodata_value=nodata, dx=30.0, dy=30.0, xll_center=500015.0, yll_center=4000015.0)
    path = tmp_path / f'cells{extension}'
    made = gv.grid_from_numpy(cells, header, path)
    assert made.dtype == cells.dtype
    assert made.to_numpy().tobytes() == cells.tobytes()
    data_type = {'int16': gv.gvShort, 'int32': gv.gvLong, 'float32': gv.gvFloat, 'float64': gv.gvDouble}[dtype]
    back = gv.open_grid(path, data_type=data_type).to_numpy()  # ASCII files open with any cell type
    assert back.dtype == cells.dtype and back.tobytes() == cells.tobytes()
    reread = gv.open_grid(path).header
    assert (reread.number_rows, reread.number_cols, reread.nodata_value) == (2, 3, nodata)
    assert (reread.dx, reread.xll_center) == (30.0, 500015.0)


def test_grid_from_numpy_checks_what_it_is_given():
    with pytest.raises(ValueError, match='two-dimensional'):
        gv.grid_from_numpy(np.zeros(3))
    with pytest.raises(ValueError, match='header of 5 x 5'):
        gv.grid_from_numpy(np.zeros((2, 2)), gv.GridHeader(number_cols=5, number_rows=5))
    with pytest.raises(ValueError, match='beyond 32 bits'):
        gv.grid_from_numpy(np.array([[2**40]], dtype=np.int64))
    assert gv.grid_from_numpy(np.array([[1, 2]], dtype=np.uint8)).dtype == np.int16
    as_dict = gv.grid_from_numpy(np.ones((2, 2)), {'dx': 5.0, 'nodata_value': -1.0})
    assert (as_dict.header.dx, as_dict.header.nodata_value) == (5.0, -1.0)
    from_proxy = gv.grid_from_numpy(np.ones((2, 2)), as_dict.proxy.Header)
    assert from_proxy.header == as_dict.header


@pytest.mark.skipif(shutil.which('gdalinfo') is None, reason='needs gdalinfo')
def test_a_grid_written_from_numpy_reads_the_same_in_gdal(tmp_path):
    rng = np.random.default_rng(7)
    cells = rng.uniform(100, 900, size=(20, 30)).round(3)
    cells[3, 4] = -9999.0
    header = gv.GridHeader(nodata_value=-9999.0, dx=10.0, dy=10.0, xll_center=5.0, yll_center=5.0)
    path = tmp_path / 'dem.asc'
    gv.grid_from_numpy(cells, header, path)
    info = json.loads(subprocess.run(['gdalinfo', '-stats', '-json', str(path)], check=True,
                                     capture_output=True, text=True).stdout)
    band = info['bands'][0]
    valid = cells[cells != -9999.0]
    assert band['noDataValue'] == -9999.0
    assert band['minimum'] == pytest.approx(valid.min()) and band['maximum'] == pytest.approx(valid.max())
    assert band['mean'] == pytest.approx(valid.mean(), abs=5e-4)  # gdalinfo prints three decimals
    assert info['size'] == [30, 20]
    assert info['geoTransform'] == pytest.approx([0.0, 10.0, 0.0, 200.0, 0.0, -10.0])
    gdal = pytest.importorskip('osgeo.gdal')
    as_doubles = gdal.OpenEx(str(path), open_options=['DATATYPE=Float64'])  # GDAL's default is Float32
    np.testing.assert_array_equal(as_doubles.ReadAsArray(), cells)
