"""Images as numpy arrays: open_image(path).to_numpy(), image_from_numpy(array, path),
and render(grid), a grid coloured and hillshaded into an image.

Arrays are height x width x 3 uint8 in red, green, blue order, row 0 the
top row. Pixels travel a whole row at a time: through the image's row
companion (IgvImageRows) when it has one, else through GetRow (reading) and
Value (writing). An OLE_COLOR is 0x00BBGGRR: red in the low byte.
"""

import os

from . import _gv
from ._dispatch import Dispatch
from ._wrapped import Wrapped
from .grids import _numpy

GV_USE_FILE_EXTENSION = 2
GV_SUMMER_MOUNTAINS = 1


def _colors_to_rgb(colors):
    np = _numpy()
    colors = np.ascontiguousarray(colors, dtype=np.uint32)
    rgb = np.empty(colors.shape + (3,), dtype=np.uint8)
    rgb[..., 0] = colors & 0xFF
    rgb[..., 1] = (colors >> 8) & 0xFF
    rgb[..., 2] = (colors >> 16) & 0xFF
    return rgb


def _rgb_to_colors(rgb):
    np = _numpy()
    rgb = np.asarray(rgb)
    if rgb.ndim != 3 or rgb.shape[2] != 3:
        raise ValueError(f'an image needs an array of height x width x 3, not {rgb.shape}')
    if rgb.dtype != np.uint8:
        raise TypeError(f'an image needs uint8 red, green, blue values, not {rgb.dtype}')
    rgb = rgb.astype(np.uint32)
    return rgb[..., 0] | (rgb[..., 1] << 8) | (rgb[..., 2] << 16)


class Image(Wrapped):
    """An image (a gvImage underneath: .proxy)."""

    @property
    def width(self):
        return self.proxy.Width

    @property
    def height(self):
        return self.proxy.Height

    @property
    def shape(self):
        return self.proxy.Height, self.proxy.Width, 3

    def to_numpy(self):
        """The pixels as height x width x 3 uint8, red, green, blue, row 0 the top row."""
        np = _numpy()
        height, width = self.proxy.Height, self.proxy.Width
        colors = _gv.image_read(self.proxy._gv_object, height, width) if hasattr(_gv, 'image_read') else None
        if colors is None:
            colors = np.empty((height, width), dtype=np.uint32)
            row = np.zeros(width, dtype=np.int32)
            for r in range(height):
                _, row = self.proxy.GetRow(r, row)
                colors[r] = row.view(np.uint32)
        else:
            self.proxy._check('GetRowColors')
        return _colors_to_rgb(colors)

    def write(self, rgb):
        """Writes a height x width x 3 uint8 array into the pixels."""
        colors = _rgb_to_colors(rgb)
        if colors.shape != (self.proxy.Height, self.proxy.Width):
            raise ValueError(f'array of {colors.shape[0]} x {colors.shape[1]} pixels for an image of '
                             f'{self.proxy.Height} x {self.proxy.Width}')
        done = _gv.image_write(self.proxy._gv_object, colors) if hasattr(_gv, 'image_write') else None
        if done is None:
            for r in range(colors.shape[0]):
                for c in range(colors.shape[1]):
                    self.proxy.Value[r, c] = int(colors[r, c])
        else:
            self.proxy._check('PutRowColors')

    def save(self, path, world_file=False, file_type=GV_USE_FILE_EXTENSION, callback=None):
        """Saves as BMP, GIF or PPM by the extension (.bmp, .gif, .ppm), with a world file when asked."""
        self.proxy.Save(os.fspath(path), world_file, file_type, callback)
        return self

    def __repr__(self):
        return f'<gv.Image {self.filename!r} {self.height}x{self.width}>'


def open_image(path, file_type=GV_USE_FILE_EXTENSION, in_ram=True, callback=None):
    """Opens a BMP, GIF or PPM image."""
    proxy = Dispatch('Gvpicture.gvImage')
    proxy.Open(os.fspath(path), file_type, in_ram, callback)
    return Image(proxy)


def image_from_numpy(array, path=None, world_file=False):
    """A new image of a height x width x 3 uint8 array (red, green, blue, row 0
    the top row); saved to path when one is given (by its extension)."""
    colors = _rgb_to_colors(array)
    proxy = Dispatch('Gvpicture.gvImage')
    proxy.CreateNew(colors.shape[1], colors.shape[0])
    image = Image(proxy)
    image.write(array)
    if path is not None:
        image.save(path, world_file)
    return image


def render(grid, preset=GV_SUMMER_MOUNTAINS, low=None, high=None, callback=None):
    """The grid coloured by a predefined scheme between low and high (the
    grid's minimum and maximum by default) and hillshaded, as an Image
    (gvConversion.GridToImage)."""
    proxy = grid.proxy if hasattr(grid, 'proxy') else grid
    colors = Dispatch('Gvanalysis.gvColorInfo')
    colors.SetDefaults(float(proxy.Minimum if low is None else low),
                       float(proxy.Maximum if high is None else high), preset)
    conversion = Dispatch('Gvanalysis.gvConversion')
    return Image(conversion.GridToImage(proxy, colors, callback))
