"""gv: the toolkit's objects for Python.

    import gv
    grid = gv.Dispatch("Gvraster.gvGrid")      # any registered class, by name
    grid.Open("examples/jacksboro_dem.asc")    # methods, optional arguments left out
    print(grid.Header.NumberCols, grid.Value(10, 20))
    column, row = grid.ProjToCell(x, y)        # [out] arguments come back as a tuple

and a Pythonic layer on top: open_grid / grid_from_numpy, open_shapefile,
open_image / image_from_numpy. The registry in use is $GV_REGISTRY when set,
else the one of this module's installation (or build tree).
"""

import os as _os

from . import _gv, _site
from ._dispatch import (ArgumentError, ArgumentOverflow, ComError, Dispatch, Error, catalog, load_descriptions,
                        query, release)
from ._callbacks import ProgressBar, progress_bar
from ._signals import remove_temporaries_on_signals

_gv.use_registry(_site.REGISTRY)
load_descriptions(_os.path.join(_os.path.dirname(__file__), 'interfaces.json'))

# The enums of every library, as IntEnum classes and as plain names
# (gv.gvDataType.gvDouble, gv.gvDouble).
for _name, _enum in catalog.enums.items():
    globals()[_name] = _enum
    for _member in _enum:
        globals()[_member.name] = _member


def registry_file():
    """The registry file in use."""
    return _gv.registry_file()


def live_objects():
    """How many interface pointers the module holds (proxies not yet collected)."""
    return _gv.live_objects()


def library_idle(name):
    """True when the library serving a class (a programmatic identifier) or
    the library at a path has no live object left (its DllCanUnloadNow);
    None when it is not loaded."""
    path = name
    if not _os.path.sep in name:
        clsid = _gv.clsid_of(name)
        path = clsid and _gv.registry_value(f'CLSID\\{clsid}\\InprocServer32')
        if not path:
            raise ValueError(f'{name!r} is not a registered class')
    return _gv.library_idle(path)


from .grids import GridHeader, Grid, open_grid, grid_from_numpy  # noqa: E402
from .images import Image, open_image, image_from_numpy, render  # noqa: E402
from .shapefiles import Shape, Shapefile, open_shapefile  # noqa: E402
