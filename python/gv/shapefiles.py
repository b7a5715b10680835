"""Shapefiles for Python: open_shapefile(path) gives a sequence of shapes
(len, indexing, iteration) that carry __geo_interface__, and records(),
one dict per row of the attribute table.

Coordinates are read a shape at a time: x and y of every point in one
QuickPoints call, z and m point by point only for shapes that have them.
Geometries follow GeoJSON: points, multipoints, (multi)line strings and
(multi)polygons whose outer rings are the shapefile's clockwise rings, each
followed by the counter-clockwise rings (holes) after it.
"""

import os

from ._dispatch import Dispatch
from ._wrapped import Wrapped

_POINTS = {1, 11, 21}
_MULTIPOINTS = {8, 18, 28}
_LINES = {3, 13, 23}
_POLYGONS = {5, 15, 25, 31}
_WITH_Z = {11, 13, 15, 18, 31}
_WITH_M = {21, 23, 25, 28}
_UNREAD = object()


def _signed_area(ring):
    area = 0.0
    for (x0, y0, *_), (x1, y1, *_) in zip(ring, ring[1:]):
        area += x0 * y1 - x1 * y0
    return area / 2


class Shape:
    """One shape of a shapefile: its type, points and parts; __geo_interface__
    is its GeoJSON geometry (None for a null shape)."""

    def __init__(self, shapefile, index):
        self.shapefile, self.index = shapefile, index
        self._geometry = _UNREAD

    @property
    def proxy(self):
        return self.shapefile.proxy.Shape(self.index)

    @property
    def shape_type(self):
        return self.proxy.ShapeType

    def points(self):
        """The points as (x, y), (x, y, z) or (x, y, m) tuples."""
        proxy = self.shapefile.proxy
        shape = proxy.Shape(self.index)
        kind = int(shape.ShapeType)
        xy, count = proxy.QuickPoints(self.index, 0)
        xy = list(xy) if xy is not None else []
        points = [(xy[2 * i], xy[2 * i + 1]) for i in range(count)]
        if kind in _WITH_Z or kind in _WITH_M:
            extra = []
            for i in range(count):
                point = shape.Point(i)
                extra.append(point.Z if kind in _WITH_Z else point.M)
            points = [p + (e,) for p, e in zip(points, extra)]
        return points

    def parts(self):
        """The first point index of every part."""
        shape = self.proxy
        return [shape.Part(k) for k in range(shape.NumParts)]

    @property
    def __geo_interface__(self):
        if self._geometry is _UNREAD:
            self._geometry = self._read_geometry()
        return self._geometry

    def _read_geometry(self):
        kind = int(self.shape_type)
        if kind == 0:
            return None
        points = self.points()
        if kind in _POINTS:
            return {'type': 'Point', 'coordinates': points[0] if points else ()}
        if kind in _MULTIPOINTS:
            return {'type': 'MultiPoint', 'coordinates': points}
        starts = self.parts() or [0]
        pieces = [points[a:b] for a, b in zip(starts, starts[1:] + [len(points)])]
        if kind in _LINES:
            if len(pieces) == 1:
                return {'type': 'LineString', 'coordinates': pieces[0]}
            return {'type': 'MultiLineString', 'coordinates': pieces}
        if kind in _POLYGONS:
            polygons = []
            for ring in pieces:
                if _signed_area(ring) <= 0 or not polygons:  # clockwise: an outer ring
                    polygons.append([ring])
                else:
                    polygons[-1].append(ring)
            if len(polygons) == 1:
                return {'type': 'Polygon', 'coordinates': polygons[0]}
            return {'type': 'MultiPolygon', 'coordinates': polygons}
        raise ValueError(f'shape type {kind} has no GeoJSON geometry')

    @property
    def record(self):
        """The shape's row of the attribute table, as a dict."""
        return self.shapefile.record(self.index)

    @property
    def feature(self):
        """A GeoJSON feature: geometry and record."""
        return {'type': 'Feature', 'id': self.index, 'geometry': self.__geo_interface__,
                'properties': self.record}

    def __repr__(self):
        return f'<gv.Shape {self.index} of {self.shapefile.filename!r}>'


class Shapefile(Wrapped):
    """An open shapefile (a gvShapefile underneath: .proxy): a sequence of Shape."""

    def __len__(self):
        return self.proxy.NumShapes

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        count = len(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError(f'shape {index} of {count}')
        return Shape(self, index)

    def __iter__(self):
        for i in range(len(self)):
            yield Shape(self, i)

    @property
    def shape_type(self):
        return self.proxy.ShapefileType

    @property
    def fields(self):
        """The names of the attribute table's fields."""
        return [self.proxy.Field(i).Name for i in range(self.proxy.NumFields)]

    @property
    def bounds(self):
        """(xmin, ymin, xmax, ymax) of every shape."""
        box = self.proxy.Extents
        return box.xMin, box.yMin, box.xMax, box.yMax

    def record(self, index):
        names = self.fields
        return {name: self.proxy.CellValue(f, index) for f, name in enumerate(names)}

    def records(self):
        """One dict per row of the attribute table, field name to value."""
        names = self.fields
        cell = self.proxy.CellValue
        return [{name: cell(f, s) for f, name in enumerate(names)} for s in range(len(self))]

    @property
    def __geo_interface__(self):
        records = self.records()
        return {'type': 'FeatureCollection',
                'features': [{'type': 'Feature', 'id': s.index, 'geometry': s.__geo_interface__,
                              'properties': records[s.index]} for s in self]}

    def __repr__(self):
        return f'<gv.Shapefile {self.filename!r} {len(self)} shapes>'


def open_shapefile(path, callback=None):
    """Opens a shapefile (its .shp, .shx and .dbf)."""
    proxy = Dispatch('Gvfeature.gvShapefile')
    proxy.Open(os.fspath(path), callback)
    return Shapefile(proxy)
