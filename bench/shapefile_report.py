#!/usr/bin/env python3
"""shapefile_report.py RESULTS_DIR [min|median]: the shapefile table of
bench/run from shapefile.json (Google Benchmark) and shapefile_outside.json
(hyperfine): our times, the peer tools' times and the ratios against the
targets (reading every record through QuickPoints no slower than
`shpdump > /dev/null`; saving no slower than ogr2ogr copying the file)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import our_times, outside_times  # noqa: E402


def main():
    results = sys.argv[1]
    statistic = sys.argv[2] if len(sys.argv) > 2 else "min"
    ours = our_times(os.path.join(results, "shapefile.json"), statistic)
    outside = outside_times(os.path.join(results, "shapefile_outside.json"), statistic)

    def row(label, seconds, peer=None, peer_label="", target=None):
        text = f"{label:<44} {seconds * 1e3:9.1f} ms" if seconds else f"{label:<44} {'-':>12}"
        if peer and seconds:
            ratio = seconds / peer
            verdict = "" if target is None else ("  meets target" if ratio <= target else "  MISSES target")
            text += f"   {peer_label} {peer * 1e3:8.1f} ms   ratio {ratio:5.2f}{verdict}"
        print(text)

    print(f"shapefile benchmarks ({statistic} of the runs), 100,000 polylines")
    row("open + every shape through Shape", ours.get("ShapefileReadShapes"), outside.get("shpdump_read"), "shpdump")
    row("open + every shape through QuickPoints", ours.get("ShapefileReadQuickPoints"),
        outside.get("shpdump_read"), "shpdump", 1.0)
    row("open + SaveAs (.shp, .shx, .dbf)", ours.get("ShapefileSaveAs"), outside.get("ogr2ogr_copy"), "ogr2ogr", 1.0)
    row("1,000 box selections", ours.get("ShapefileSelect1000Boxes"))


if __name__ == "__main__":
    main()
