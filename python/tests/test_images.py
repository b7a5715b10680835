"""Images and numpy: H x W x 3 uint8, red, green, blue, row 0 at the top."""

import shutil
import subprocess

import numpy as np
import pytest

import gv


def rgb_test_image():
    rng = np.random.default_rng(3)
    image = rng.integers(0, 256, size=(7, 11, 3), dtype=np.uint8)
    image[0, 0] = (255, 0, 0)  # top left pure red
    image[-1, -1] = (0, 0, 255)  # bottom right pure blue
    return image


@pytest.mark.parametrize('extension', ['.bmp', '.ppm'])
def test_images_round_trip_through_files(tmp_path, extension):
    pixels = rgb_test_image()
    path = tmp_path / f'test{extension}'
    made = gv.image_from_numpy(pixels, path)
    assert made.shape == (7, 11, 3) and np.array_equal(made.to_numpy(), pixels)
    back = gv.open_image(path)
    assert (back.width, back.height) == (11, 7)
    assert np.array_equal(back.to_numpy(), pixels)
    assert back.proxy.Value(0, 0) == 0x0000FF  # OLE_COLOR: red in the low byte


@pytest.mark.skipif(shutil.which('convert') is None, reason='needs ImageMagick')
def test_pixels_agree_with_imagemagick(tmp_path):
    pixels = rgb_test_image()
    path = tmp_path / 'test.bmp'
    gv.image_from_numpy(pixels, path)
    text = subprocess.run(['convert', str(path), '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
    assert np.frombuffer(text, dtype=np.uint8).reshape(7, 11, 3).tolist() == pixels.tolist()


def test_image_from_numpy_wants_height_width_rgb_bytes():
    with pytest.raises(ValueError, match='height x width x 3'):
        gv.image_from_numpy(np.zeros((4, 4), dtype=np.uint8))
    with pytest.raises(TypeError, match='uint8'):
        gv.image_from_numpy(np.zeros((4, 4, 3), dtype=np.float32))


def test_render_colours_the_dem_into_an_image(data, tmp_path, recorder):
    dem = gv.open_grid(data('raster', 'jacksboro_dem.asc'))
    image = gv.render(dem, callback=recorder)
    pixels = image.to_numpy()
    assert pixels.shape == (344, 403, 3) and len(np.unique(pixels.reshape(-1, 3), axis=0)) > 100
    assert recorder.progress and recorder.progress[-1][1] <= 100
    image.save(tmp_path / 'dem.bmp')
    assert np.array_equal(gv.open_image(tmp_path / 'dem.bmp').to_numpy(), pixels)
