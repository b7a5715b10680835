"""Shapefiles: shapes with __geo_interface__ and records, against GDAL's reading."""

import json

import pytest

import gv

ogr = pytest.importorskip('osgeo.ogr')


def ogr_features(path):
    source = ogr.Open(path)
    layer = source.GetLayer(0)
    return [json.loads(f.ExportToJson()) for f in layer]


def rounded(coordinates):
    if isinstance(coordinates, (list, tuple)) and coordinates and isinstance(coordinates[0], (int, float)):
        return tuple(round(c, 9) for c in coordinates)
    return [rounded(c) for c in coordinates]


def as_multi(geometry):
    """Geometries as lists of parts, so Polygon and MultiPolygon compare part by part."""
    kind, coordinates = geometry['type'], geometry['coordinates']
    if kind in ('Polygon', 'LineString'):
        return [rounded(coordinates)]
    if kind == 'Point':
        return [[rounded(coordinates)]]
    return [rounded(c) for c in coordinates] if kind.startswith('Multi') else rounded(coordinates)


@pytest.mark.parametrize('name', ['nc', 'Polygon_Holes', 'polyline', 'point', 'multipoint', 'polygonz'])
def test_geometries_and_records_match_gdal(data, name):
    path = data('feature', f'{name}.shp')
    shapes = gv.open_shapefile(path)
    expected = ogr_features(path)
    assert len(shapes) == len(expected)
    for shape, feature in zip(shapes, expected):
        ours, theirs = shape.__geo_interface__, feature['geometry']
        assert ours['type'].replace('Multi', '') == theirs['type'].replace('Multi', '')
        assert as_multi(ours) == as_multi(theirs), f'shape {shape.index}'
    records = shapes.records()
    assert len(records) == len(expected) and list(records[0]) == shapes.fields
    for record, feature in zip(records, expected):
        for key, value in feature['properties'].items():
            if isinstance(value, float):
                assert record[key] == pytest.approx(value)
            elif value is not None and not isinstance(record[key], str):
                assert record[key] == value
            elif value is not None:
                assert record[key].strip() == str(value).strip()


def test_shapes_are_a_sequence(data):
    shapes = gv.open_shapefile(data('feature', 'nc.shp'))
    assert shapes[-1].index == len(shapes) - 1 and [s.index for s in shapes[2:5]] == [2, 3, 4]
    with pytest.raises(IndexError):
        shapes[len(shapes)]
    feature = shapes[0].feature
    assert feature['type'] == 'Feature' and feature['properties'] == shapes.records()[0]
    collection = shapes.__geo_interface__
    assert collection['type'] == 'FeatureCollection' and len(collection['features']) == len(shapes)
    xmin, ymin, xmax, ymax = shapes.bounds
    assert xmin < xmax and ymin < ymax
    assert shapes.shape_type == gv.gvSHP_POLYGON


def test_null_shapes_have_no_geometry_and_a_missing_file_raises(data, tmp_path):
    shapes = gv.open_shapefile(data('feature', 'null.shp'))
    assert any(s.__geo_interface__ is None for s in shapes)
    with pytest.raises(gv.Error) as e:
        gv.open_shapefile(tmp_path / 'none.shp')
    assert e.value.code in (201, 203, 204, 205, 206, 801, 12)
