#!/usr/bin/env python3
"""Renders a DEM as tiles with Dask, one tile per task.

    python3 examples/tiles_dask.py examples/jacksboro_dem.asc --tiles 2x2 --out /tmp/tiles
    python3 examples/tiles_dask.py DEM --scheduler tcp://HOST:8786 --out /shared/tiles

The DEM is cut into tiles (each an ASCII grid with its own georeference),
every tile is coloured and hillshaded into a BMP by a task (gvConversion's
GridToImage through the gv module), and the tiles' pixels are put back
together into one image. Every task colours with the whole DEM's range, so
the tiles match at their edges in colour. Without --scheduler a LocalCluster
of --workers processes runs the tasks; on a real cluster every worker needs
the libraries installed and registered and the tile directory shared
(docs/python.md).
"""

import argparse
import os
import sys


def split(dem_path, tiles_down, tiles_across, out_dir):
    """Cuts the grid into tiles_down x tiles_across ASCII grids in out_dir;
    returns their paths (row by row) and the grid's lowest and highest value."""
    import gv
    import numpy as np
    dem = gv.open_grid(dem_path)
    cells, header = dem.to_numpy(), dem.header
    valid = cells[cells != header.nodata_value]
    low, high = float(valid.min()), float(valid.max())
    row_edges = np.linspace(0, cells.shape[0], tiles_down + 1).astype(int)
    col_edges = np.linspace(0, cells.shape[1], tiles_across + 1).astype(int)
    os.makedirs(out_dir, exist_ok=True)
    paths = []
    for i in range(tiles_down):
        for j in range(tiles_across):
            r0, r1, c0, c1 = row_edges[i], row_edges[i + 1], col_edges[j], col_edges[j + 1]
            # The lower-left cell of the tile: its last row, its first column.
            tile_header = gv.GridHeader(
                nodata_value=header.nodata_value, dx=header.dx, dy=header.dy,
                xll_center=header.xll_center + c0 * header.dx,
                yll_center=header.yll_center + (cells.shape[0] - r1) * header.dy,
                projection=header.projection, notes=f'tile {i},{j} of {os.path.basename(dem_path)}')
            path = os.path.join(out_dir, f'tile_{i}_{j}.asc')
            gv.grid_from_numpy(cells[r0:r1, c0:c1], tile_header, path)
            paths.append(path)
    return paths, low, high


def render_tile(path, low, high):
    """One task: the tile coloured and hillshaded into TILE.bmp; returns the
    image's path and its pixels (height x width x 3 uint8)."""
    import gv
    image = gv.render(gv.open_grid(path), low=low, high=high)
    out = os.path.splitext(path)[0] + '.bmp'
    image.save(out)
    return out, image.to_numpy()


def render_tiles(paths, low, high, client=None):
    """Every tile rendered: by the client's workers, one task per tile, or
    here in this process when there is no client."""
    if client is None:
        return [render_tile(p, low, high) for p in paths]
    futures = client.map(render_tile, paths, low=low, high=high, pure=False)
    return client.gather(futures)


def mosaic(results, tiles_down, tiles_across):
    import numpy as np
    rows = [np.concatenate([results[i * tiles_across + j][1] for j in range(tiles_across)], axis=1)
            for i in range(tiles_down)]
    return np.concatenate(rows, axis=0)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('dem')
    ap.add_argument('--tiles', default='2x2', help='DOWNxACROSS (default 2x2)')
    ap.add_argument('--out', default='tiles', help='directory of the tiles and the mosaic')
    ap.add_argument('--workers', type=int, default=2, help='LocalCluster processes (without --scheduler)')
    ap.add_argument('--scheduler', help='address of a running Dask scheduler')
    args = ap.parse_args(argv)
    down, across = (int(n) for n in args.tiles.lower().split('x'))

    from dask.distributed import Client, LocalCluster
    import gv

    paths, low, high = split(args.dem, down, across, args.out)
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True))
    with client:
        results = render_tiles(paths, low, high, client)
    whole = mosaic(results, down, across)
    out = os.path.join(args.out, 'mosaic.bmp')
    gv.image_from_numpy(whole, out)
    print(f'{len(paths)} tiles rendered into {args.out}; mosaic {whole.shape[1]} x {whole.shape[0]}: {out}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
