#!/usr/bin/env python3
"""report.py RESULTS_DIR [min|median]: prints the benchmark table of bench/run
from the files it collected there: gv.json (Google Benchmark), outside.json
(hyperfine), memory.txt and sizes.txt. Times are the fastest run of each
side (min, the default) or the median run."""
import json
import os
import sys

CELLS = 4000 * 4000


def our_times(path, statistic):
    """Seconds per iteration of each benchmark: the given statistic of its
    repetitions (min or median), or the single run without repetitions."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for run in runs:
        name = run.get("run_name", run["name"]).split("/")[0]
        if run.get("error_occurred"):
            times[name] = None
            continue
        chosen = run.get("aggregate_name") == statistic
        if run.get("run_type") == "aggregate" and not chosen:
            continue
        if name in times and not chosen:
            continue
        times[name] = run["real_time"] * scale[run["time_unit"]]
    return times


def outside_times(path, statistic):
    """Seconds of each hyperfine command (min or median of its runs)."""
    with open(path) as f:
        return {r["command"]: r[statistic] for r in json.load(f)["results"]}


def sizes(path):
    result = {}
    with open(path) as f:
        for line in f:
            name, size = line.rsplit(" ", 1)
            result[os.path.basename(name)] = int(size)
    return result


def memory(path):
    result = {}
    with open(path) as f:
        for line in f:
            name, *fields = line.split()
            result[name] = {k: int(v) for k, v in (x.split("=") for x in fields)}
    return result


def mbps(size, seconds):
    return size / seconds / 1e6 if (size and seconds) else None


def fmt(value, form="{:.1f}"):
    return "-" if value is None else form.format(value)


def main():
    directory = sys.argv[1]
    statistic = sys.argv[2] if len(sys.argv) > 2 else "min"
    ours = our_times(os.path.join(directory, "gv.json"), statistic)
    theirs = outside_times(os.path.join(directory, "outside.json"), statistic)
    size = sizes(os.path.join(directory, "sizes.txt"))
    mem = memory(os.path.join(directory, "memory.txt"))

    size = {name: size.get(name) for name in (
        "dem.asc", "dem.bgd", "written.asc", "written.bgd",
        "gdal.asc", "gdal-default.asc", "gdal.envi")} | size
    startup = theirs["gdal_startup"]
    gdal = {k: max(v - startup, 1e-9) for k, v in theirs.items() if k.startswith("gdal_")}
    bandwidth = mbps(4 * (size["dem.bgd"] or 0), theirs["cat_binary_x4"])

    rows = []  # figure, ours MB/s, ours Mcells/s, GDAL MB/s, GDAL Mcells/s, ratio

    def row(label, our_name, our_bytes, gdal_name=None, gdal_bytes=None):
        t = ours.get(our_name)
        g = gdal.get(gdal_name) if gdal_name else None
        ratio = g / t if (t and g) else None
        rows.append((label, mbps(our_bytes, t), CELLS / t / 1e6 if t else None,
                     mbps(gdal_bytes, g) if g else None, CELLS / g / 1e6 if g else None,
                     ratio))
        return ratio

    ascii_read = row("ASCII read", "AsciiRead", size["dem.asc"],
                     "gdal_ascii_read", size["dem.asc"])
    ascii_write = row("ASCII write", "AsciiWrite", size["written.asc"],
                      "gdal_ascii_write", size["gdal.asc"])
    row("ASCII write (GDAL default digits)", "AsciiWrite", size["written.asc"],
        "gdal_ascii_write_default", size["gdal-default.asc"])
    row("binary read, in memory", "BinaryRead", size["dem.bgd"],
        "gdal_binary_read", size["dem.bgd"])
    row("binary write, from memory", "BinaryWrite", size["written.bgd"],
        "gdal_binary_write", size["gdal.envi"])
    grid_bytes = CELLS * 4
    for suffix in ("", "GetValue"):
        access = "operator()" if suffix == "" else "getValue"
        row(f"3x3 scan in memory, {access}", "ScanInMemory" + suffix, grid_bytes)
        row(f"3x3 scan disk-based, {access}", "ScanDisk" + suffix, grid_bytes)

    chosen = "fastest run" if statistic == "min" else "median run"
    print(f"Speeds ({chosen} of each side; MB = 10^6 bytes; GDAL times less its "
          f"start-up of {startup * 1e3:.0f} ms; ratio = GDAL's time / ours)")
    header = ("figure", "ours MB/s", "ours Mcell/s", "GDAL MB/s", "GDAL Mcell/s", "ratio")
    widths = (36, 10, 12, 10, 12, 7)
    print("  ".join(h.ljust(w) if i == 0 else h.rjust(w) for i, (h, w) in
                    enumerate(zip(header, widths))))
    for r in rows:
        cells = [r[0].ljust(widths[0])] + [fmt(v).rjust(w) for v, w in zip(r[1:5], widths[1:5])]
        cells.append(fmt(r[5], "{:.2f}x").rjust(widths[5]))
        print("  ".join(cells))
    print(f"sequential read bandwidth (cat of the cached dem.bgd): {fmt(bandwidth)} MB/s")
    print()

    def verdict(ok):
        return "-" if ok is None else ("PASS" if ok else "MISS")

    targets = []
    targets.append(("ASCII read >= 3x GDAL", fmt(ascii_read, "{:.2f}x"),
                    verdict(ascii_read and ascii_read >= 3)))
    targets.append(("ASCII write >= 3x GDAL", fmt(ascii_write, "{:.2f}x"),
                    verdict(ascii_write and ascii_write >= 3)))
    read_speed = mbps(size["dem.bgd"], ours.get("BinaryRead"))
    share = read_speed / bandwidth if (read_speed and bandwidth) else None
    targets.append(("binary read >= 0.5 x sequential bandwidth",
                    fmt(share, "{:.2f} x bandwidth"), verdict(share and share >= 0.5)))
    for suffix, access in (("", "operator()"), ("GetValue", "getValue")):
        disk = ours.get("ScanDisk" + suffix)
        memory_scan = ours.get("ScanInMemory" + suffix)
        slowdown = disk / memory_scan if (disk and memory_scan) else None
        targets.append((f"disk scan <= 3x in-memory scan, {access}",
                        fmt(slowdown, "{:.2f}x"), verdict(slowdown and slowdown <= 3)))
    for name, m in sorted(mem.items()):
        over = m["peak_growth_bytes"] / m["cells_bytes"] - 1
        targets.append((f"memory of {name} in memory within 5% of cells x 4 B",
                        f"peak +{m['peak_growth_bytes'] / 1e6:.1f} MB for "
                        f"{m['cells_bytes'] / 1e6:.1f} MB ({over:+.1%}; "
                        f"held +{m['resident_growth_bytes'] / 1e6:.1f} MB)",
                        verdict(abs(over) <= 0.05)))
    print("Targets")
    for label, figure, result in targets:
        print(f"  {result:4}  {label:52} {figure}")


if __name__ == "__main__":
    main()
