#!/usr/bin/env python3
"""render_report.py RESULTS_DIR [min|median]: the table of bench/render_run
from render.json (hyperfine) and render_memory.txt (GNU time)."""
import json
import os
import sys

SIZES = (1000, 4000)
GRID_BYTES_PER_CELL = {"asc": 8, "bgd": 4}  # an ASCII grid opens as doubles, this binary one as floats
IMAGE_BYTES_PER_PIXEL = 3


def main():
    results = sys.argv[1]
    statistic = sys.argv[2] if len(sys.argv) > 2 else "min"
    with open(os.path.join(results, "render.json")) as f:
        times = {r["command"]: r[statistic] for r in json.load(f)["results"]}
    memory = {}
    with open(os.path.join(results, "render_memory.txt")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[1].isdigit():
                memory[parts[0]] = int(parts[1]) * 1024
    baseline = memory.get("gv_render_baseline", 0)

    print(f"gv render beside gdaldem ({statistic} of the runs; ratio = gdaldem time / gv time, above 1 gv is faster)")
    print()
    print(f"{'input':<16} {'gv render':>10} {'hillshade':>10} {'ratio':>6} {'color-relief':>12} {'ratio':>6}  target")
    for n in SIZES:
        for kind in ("asc", "bgd"):
            gv = times.get(f"gv_render_{kind}_{n}")
            hs = times.get(f"gdaldem_hillshade_{kind}_{n}")
            cr = times.get(f"gdaldem_color_relief_{kind}_{n}")
            if not (gv and hs and cr):
                print(f"dem{n}.{kind:<11} -")
                continue
            verdict = "PASS" if hs / gv >= 2.0 else "MISS"
            print(f"dem{n}.{kind:<11} {gv:>9.3f}s {hs:>9.3f}s {hs / gv:>6.2f} {cr:>11.3f}s {cr / gv:>6.2f}  "
                  f"{verdict} (>= 2x hillshade)")
    print()
    print("peak memory of gv render: growth over the baseline (gv render of an 8 x 8 grid, every")
    print(f"library loaded: {baseline / 1e6:.1f} MB) against grid + image + 10%")
    print(f"{'input':<16} {'peak':>9} {'growth':>9} {'grid+image':>11} {'limit':>9}  target   "
          f"{'hillshade':>9} {'color-relief':>12}")
    for n in SIZES:
        for kind in ("asc", "bgd"):
            peak = memory.get(f"gv_render_{kind}_{n}")
            if peak is None:
                print(f"dem{n}.{kind:<11} -")
                continue
            need = n * n * (GRID_BYTES_PER_CELL[kind] + IMAGE_BYTES_PER_PIXEL)
            growth = peak - baseline
            verdict = "PASS" if growth <= need * 1.1 else "MISS"
            hs = memory.get(f"gdaldem_hillshade_{kind}_{n}", 0)
            cr = memory.get(f"gdaldem_color_relief_{kind}_{n}", 0)
            print(f"dem{n}.{kind:<11} {peak / 1e6:>7.1f}MB {growth / 1e6:>7.1f}MB {need / 1e6:>9.1f}MB "
                  f"{need * 1.1 / 1e6:>7.1f}MB  {verdict}     {hs / 1e6:>7.1f}MB {cr / 1e6:>10.1f}MB")


if __name__ == "__main__":
    main()
