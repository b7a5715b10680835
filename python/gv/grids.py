"""Grids as numpy arrays: open_grid(path).to_numpy(), grid_from_numpy(array, header, path).

Cells travel a whole row at a time through the grid's row companion
(IgvGridRows), as doubles, which hold every short, long and float cell
exactly; an object without the companion is read and written cell by cell
through Value. Row 0 of the array is the grid's top (northern) row.
"""

import dataclasses
import os

from . import _gv
from ._dispatch import Dispatch
from ._wrapped import Wrapped
from ._site import BUILT_FOR as _BUILT_FOR

GV_SHORT, GV_LONG, GV_FLOAT, GV_DOUBLE, GV_UNKNOWN = 0, 1, 2, 3, 4
GV_USE_EXTENSION = 4


def _numpy():
    try:
        import numpy
    except ImportError:
        # An interpreter of the system's version without numpy of its own
        # (a private build in front of the system's on PATH) can use the
        # system's: appended, so it shadows nothing.
        import sys
        system = '/usr/lib/python3/dist-packages'
        if sys.version_info[:2] != _BUILT_FOR or system in sys.path:
            raise
        sys.path.append(system)
        import numpy
    return numpy


def _dtype_of(data_type):
    np = _numpy()
    return {GV_SHORT: np.int16, GV_LONG: np.int32, GV_FLOAT: np.float32, GV_DOUBLE: np.float64}[int(data_type)]


def _data_type_of(array):
    """The cell type that holds every value of the array exactly."""
    np = _numpy()
    dtype = array.dtype
    if dtype == np.bool_ or dtype in (np.int8, np.uint8, np.int16):
        return GV_SHORT
    if dtype in (np.uint16, np.int32):
        return GV_LONG
    if dtype.kind in 'iu':
        info = np.iinfo(np.int32)
        if array.size and (array.min() < info.min or array.max() > info.max):
            raise ValueError(f'values of {dtype} beyond 32 bits: no grid cell type holds them')
        return GV_LONG
    if dtype in (np.float16, np.float32):
        return GV_FLOAT
    if dtype == np.float64:
        return GV_DOUBLE
    raise TypeError(f'no grid cell type for numpy dtype {dtype}')


@dataclasses.dataclass
class GridHeader:
    """A grid's header: its size, no-data value, cell size and the centre of
    its lower-left cell, with projection and notes texts."""
    number_cols: int = 0
    number_rows: int = 0
    nodata_value: float = -1.0
    dx: float = 1.0
    dy: float = 1.0
    xll_center: float = 0.0
    yll_center: float = 0.0
    projection: str = ''
    notes: str = ''

    @classmethod
    def from_proxy(cls, header):
        return cls(header.NumberCols, header.NumberRows, header.NodataValue, header.dX, header.dY,
                   header.XllCenter, header.YllCenter, header.Projection, header.Notes)

    def to_proxy(self, raise_errors=True):
        """A new gvHeader with these values."""
        header = Dispatch('Gvraster.gvHeader', raise_errors=raise_errors)
        header.NumberCols = int(self.number_cols)
        header.NumberRows = int(self.number_rows)
        header.NodataValue = self.nodata_value
        header.dX = float(self.dx)
        header.dY = float(self.dy)
        header.XllCenter = float(self.xll_center)
        header.YllCenter = float(self.yll_center)
        header.Projection = self.projection or ''
        header.Notes = self.notes or ''
        return header


class Grid(Wrapped):
    """An open grid (a gvGrid underneath: .proxy)."""

    @property
    def header(self):
        return GridHeader.from_proxy(self.proxy.Header)

    @property
    def data_type(self):
        return self.proxy.DataType

    @property
    def dtype(self):
        return _numpy().dtype(_dtype_of(self.proxy.DataType))

    @property
    def shape(self):
        header = self.proxy.Header
        return header.NumberRows, header.NumberCols

    def to_numpy(self):
        """All cells as an array of the grid's cell type, rows x columns, row 0 the top row."""
        np = _numpy()
        rows, columns = self.shape
        dtype = _dtype_of(self.proxy.DataType)
        cells = _gv.grid_read(self.proxy._gv_object, rows, columns) if hasattr(_gv, 'grid_read') else None
        if cells is None:
            cells = np.empty((rows, columns), dtype=np.float64)
            value = self.proxy.Value
            for r in range(rows):
                for c in range(columns):
                    cells[r, c] = value(c, r)
        else:
            self.proxy._check('GetRowValues')
        return cells.astype(dtype, copy=False)

    def write(self, array):
        """Writes a rows x columns array into the grid's cells (converted to its cell type)."""
        np = _numpy()
        array = np.asarray(array)
        rows, columns = self.shape
        if array.shape != (rows, columns):
            raise ValueError(f'array of shape {array.shape} for a grid of {rows} rows and {columns} columns')
        done = _gv.grid_write(self.proxy._gv_object, array.astype(np.float64)) if hasattr(_gv, 'grid_write') else None
        if done is None:
            for r in range(rows):
                for c in range(columns):
                    self.proxy.Value[c, r] = array[r, c].item()
        else:
            self.proxy._check('PutRowValues')

    def save(self, path=None, file_type=GV_USE_EXTENSION, callback=None):
        """Saves to path (by its extension: .asc ASCII, .bgd binary), or where it came from."""
        self.proxy.Save('' if path is None else os.fspath(path), file_type, callback)
        return self

    def __repr__(self):
        rows, columns = self.shape
        return f'<gv.Grid {self.filename!r} {rows}x{columns} {self.dtype}>'


def open_grid(path, data_type=GV_UNKNOWN, in_ram=True, file_type=GV_USE_EXTENSION, callback=None):
    """Opens a grid file (ASCII .asc, binary .bgd, SDTS ????CEL0.DDF, ESRI);
    callback receives the progress of the reading."""
    proxy = Dispatch('Gvraster.gvGrid')
    proxy.Open(os.fspath(path), data_type, in_ram, file_type, callback)
    return Grid(proxy)


def grid_from_numpy(array, header=None, path=None, data_type=None, callback=None):
    """A new grid holding a rows x columns array (row 0 the top row), in the
    cell type that holds the array's values exactly (or data_type), with the
    georeference of header (a GridHeader, a dict of its fields or a gvHeader;
    its size is the array's). Saved to
    path when one is given (by its extension: .asc, .bgd)."""
    np = _numpy()
    array = np.asarray(array)
    if array.ndim != 2:
        raise ValueError(f'a grid needs a two-dimensional array, not {array.ndim} dimensions')
    rows, columns = array.shape
    if header is None:
        header = GridHeader()
    elif isinstance(header, dict):
        header = GridHeader(**header)
    elif isinstance(header, Dispatch):  # a gvHeader
        header = GridHeader.from_proxy(header)
    else:
        header = dataclasses.replace(header)
    if (header.number_rows, header.number_cols) not in ((0, 0), (rows, columns)):
        raise ValueError(f'header of {header.number_rows} x {header.number_cols} cells for an array of '
                         f'{rows} x {columns}')
    header.number_rows, header.number_cols = rows, columns
    if data_type is None:
        data_type = _data_type_of(array)
    proxy = Dispatch('Gvraster.gvGrid')
    target = '' if path is None else os.fspath(path)
    proxy.CreateNew(target, header.to_proxy(), int(data_type), header.nodata_value, True, GV_USE_EXTENSION,
                    callback)
    grid = Grid(proxy)
    grid.write(array)
    if path is not None:
        grid.save(target, callback=callback)
    return grid
