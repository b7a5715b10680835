#!/usr/bin/python3
"""bench/make_network.py SOURCE.shp OUT.shp SEGMENTS: a stream network of
about SEGMENTS segments made of copies of a real one, written with GDAL (an
independent writer).

SOURCE's lines are tiled west to east, 2 km apart. Each separate system of
lines in a tile (ends meeting within 1 m) drains through a straight
connector to a trunk 1 km south of the tiles, and the trunk runs west to the
outlet: every line of every tile is part of one network. The last line
printed is "SEGMENTS OUTLET_INDEX": the outlet is the trunk's westernmost
segment, its point 0 the network's end (final point 0).
"""
import sys
from collections import defaultdict

from osgeo import ogr

TOLERANCE = 1.0
GAP = 2000.0
TRUNK_BELOW = 1000.0


def read_lines(path):
    ds = ogr.Open(path)
    if ds is None:
        sys.exit(f"make_network: cannot open {path}")
    layer = ds.GetLayer()
    defn = layer.GetLayerDefn()
    # Copies: the definitions themselves go with the data source.
    fields = []
    for i in range(defn.GetFieldCount()):
        f = defn.GetFieldDefn(i)
        copy = ogr.FieldDefn(f.GetName(), f.GetType())
        copy.SetWidth(f.GetWidth())
        copy.SetPrecision(f.GetPrecision())
        fields.append(copy)
    lines = []
    for feature in layer:
        points = [p[:2] for p in feature.GetGeometryRef().GetPoints()]
        lines.append((points, [feature.GetField(i) for i in range(len(fields))]))
    return fields, lines


def meets(a, b):
    return abs(a[0] - b[0]) <= TOLERANCE and abs(a[1] - b[1]) <= TOLERANCE


def outlets(lines):
    """One end per system of connected lines: its southernmost free end (an
    end no other line touches), or its southernmost end when it has none."""
    ends = [(i, e) for i, (pts, _) in enumerate(lines) for e in (pts[0], pts[-1])]
    buckets = defaultdict(list)
    for k, (_, e) in enumerate(ends):
        buckets[(int(e[0] // TOLERANCE), int(e[1] // TOLERANCE))].append(k)
    parent = list(range(len(lines)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    free = [True] * len(ends)
    for k, (i, e) in enumerate(ends):
        cx, cy = int(e[0] // TOLERANCE), int(e[1] // TOLERANCE)
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for m in buckets.get((cx + dx, cy + dy), ()):
                    j = ends[m][0]
                    if m != k and j != i and meets(e, ends[m][1]):
                        free[k] = False
                        parent[root(i)] = root(j)
    best = {}
    for k, (i, e) in enumerate(ends):
        key = (not free[k], e[1], e[0])
        r = root(i)
        if r not in best or key < best[r][0]:
            best[r] = (key, e)
    return [e for _, e in best.values()]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_network.py SOURCE.shp OUT.shp SEGMENTS")
    source, out, wanted = sys.argv[1], sys.argv[2], int(sys.argv[3])
    fields, lines = read_lines(source)
    tile_outlets = outlets(lines)
    xs = [p[0] for pts, _ in lines for p in pts]
    ys = [p[1] for pts, _ in lines for p in pts]
    width = max(xs) - min(xs)
    trunk_y = min(ys) - TRUNK_BELOW
    per_tile = len(lines) + 2 * len(tile_outlets)
    tiles = max(1, round((wanted - 1) / per_tile))

    driver = ogr.GetDriverByName("ESRI Shapefile")
    ds = driver.CreateDataSource(out)
    layer = ds.CreateLayer("network", geom_type=ogr.wkbLineString)
    for f in fields:
        layer.CreateField(f)
    defn = layer.GetLayerDefn()
    count = 0

    def write(points, values=None):
        nonlocal count
        feature = ogr.Feature(defn)
        if values:
            for i, v in enumerate(values):
                if v is not None:
                    feature.SetField(i, v)
        line = ogr.Geometry(ogr.wkbLineString)
        for x, y in points:
            line.AddPoint_2D(x, y)
        feature.SetGeometry(line)
        layer.CreateFeature(feature)
        count += 1

    junctions = []
    for t in range(tiles):
        dx = t * (width + GAP)
        for pts, values in lines:
            write([(x + dx, y) for x, y in pts], values)
        for x, y in tile_outlets:
            junctions.append((x + dx, y))
    # Trunk junctions at least 3 tolerances apart, so that no two merge and
    # no trunk segment is shorter than the tolerance.
    junctions.sort()
    placed = []
    for x, y in junctions:
        jx = x if not placed or x - placed[-1][0] > 3 * TOLERANCE else placed[-1][0] + 3.5 * TOLERANCE
        placed.append((jx, y))
        write([(jx, trunk_y), (x, y)])
    outlet = count
    write([(placed[0][0] - 500.0, trunk_y), (placed[0][0], trunk_y)])
    for (a, _), (b, _) in zip(placed, placed[1:]):
        write([(a, trunk_y), (b, trunk_y)])
    ds = None
    print(f"{tiles} tiles of {len(lines)} lines with {len(tile_outlets)} systems each")
    print(f"{count} {outlet}")


if __name__ == "__main__":
    main()
