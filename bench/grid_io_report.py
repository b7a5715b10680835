#!/usr/bin/env python3
"""grid_io_report.py GV DATA_DIR SIDE...: times grid reads and writes through
`gv convert` (and `gv info` for a binary read alone) beside gdal_translate,
cat and dd on the DEMs DATA_DIR/SIDE/dem.{asc,bgd,hdr}, and prints one table
per size.

Every command runs once to warm the page cache, then GV_BENCH_RUNS times (3;
20 for commands under 0.2 s, which one descheduling would decide);
the table takes the fastest run of each side (the machine is shared: other
work only ever adds time) and its peak resident memory (getrusage of the
child). Ours runs with GV_THREADS set to each of GV_BENCH_THREADS ("1 2 N",
N the cores); the load average (/proc/loadavg) is printed beside each size's
figures, taken before and after them. A report: it exits 0 whatever the
figures are."""
import os
import subprocess
import sys
import time


SHORT_SECONDS = 0.2
SHORT_RUNS = 20


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_once(command, env):
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace").strip()
    process.stderr.close()
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({process.returncode}): {error[-300:]}")
    return elapsed, usage.ru_maxrss * 1024


def best_of(command, runs, threads=None):
    env = dict(os.environ)
    if threads is not None:
        env["GV_THREADS"] = str(threads)
    try:
        warm, _ = run_once(command, env)  # warm-up
        # Commands of a few milliseconds (a binary read, cat, dd) are at the
        # mercy of one descheduling: they get more runs, so the fastest is
        # the command's and not the machine's.
        count = max(runs, SHORT_RUNS) if warm < SHORT_SECONDS else runs
        results = [run_once(command, env) for _ in range(count)]
    except RuntimeError as failure:
        print(f"  ! {failure}", file=sys.stderr)
        return None, None
    return min(t for t, _ in results), max(m for _, m in results)


def fmt(value, form="{:.1f}"):
    return "-" if value is None else form.format(value)


def main():
    gv, data = sys.argv[1], sys.argv[2]
    sides = [int(s) for s in sys.argv[3:]] or [4000]
    runs = int(os.environ.get("GV_BENCH_RUNS", "3"))
    cores = len(os.sched_getaffinity(0)) or 1  # what gv's worker threads count
    thread_counts = [int(t) for t in os.environ.get("GV_BENCH_THREADS", f"1 2 {cores}").split()]
    gdal = "gdal_translate"
    verdicts = []
    for side in sides:
        d = os.path.join(data, str(side))
        asc, bgd = os.path.join(d, "dem.asc"), os.path.join(d, "dem.bgd")
        out = lambda name: os.path.join(d, name)
        size = {name: os.path.getsize(p) for name, p in (("asc", asc), ("bgd", bgd))}
        cells = side * side
        # (figure, our command, bytes it moves, peer name, peer command)
        jobs = [
            ("ASCII read (asc -> bgd)", [gv, "convert", asc, out("ours.bgd")], size["asc"],
             "gdal_translate AAIGrid -> EHdr", [gdal, "-q", "-of", "EHdr", asc, out("peer.bil")]),
            ("ASCII write (bgd -> asc)", [gv, "convert", bgd, out("ours.asc")], size["asc"],
             "gdal_translate ENVI -> AAIGrid", [gdal, "-q", "-of", "AAIGrid", bgd, out("peer.asc")]),
            ("binary read and write (bgd -> bgd)", [gv, "convert", bgd, out("copy.bgd")], size["bgd"],
             "gdal_translate ENVI -> EHdr", [gdal, "-q", "-of", "EHdr", bgd, out("peer2.bil")]),
            ("binary read (gv info)", [gv, "info", bgd], size["bgd"],
             "cat", ["cat", bgd]),
        ]
        before = load()
        peers = {}
        for _, _, _, name, command in jobs:
            peers[name] = best_of(command, runs)
        dd = best_of(["dd", f"if={bgd}", "of=/dev/null", "bs=1M"], runs)
        rows = []
        for figure, command, nbytes, peer, _ in jobs:
            peer_time, peer_memory = peers[peer]
            for threads in thread_counts:
                t, memory = best_of(command, runs, threads)
                ratio = peer_time / t if (t and peer_time) else None
                rows.append((figure, threads, t, nbytes / t / 1e6 if t else None, cells / t / 1e6 if t else None,
                             memory / 1e6 if memory else None, peer, peer_time,
                             nbytes / peer_time / 1e6 if peer_time else None,
                             peer_memory / 1e6 if peer_memory else None, ratio))
        after = load()

        print(f"{side} x {side} float DEM: dem.asc {size['asc'] / 1e6:.0f} MB, dem.bgd {size['bgd'] / 1e6:.0f} MB; "
              f"fastest of {runs} runs ({SHORT_RUNS} under {SHORT_SECONDS} s) after a warm-up; load average {before} before, {after} after "
              f"({cores} cores)")
        header = ("figure", "threads", "ours s", "MB/s", "Mcell/s", "peak MB", "peer", "peer s", "MB/s",
                  "peak MB", "ratio")
        widths = (35, 7, 7, 7, 8, 8, 31, 7, 7, 8, 7)
        print("  ".join(h.ljust(w) if i in (0, 6) else h.rjust(w) for i, (h, w) in enumerate(zip(header, widths))))
        for r in rows:
            cells_text = [r[0].ljust(widths[0]), str(r[1]).rjust(widths[1]), fmt(r[2], "{:.3f}").rjust(widths[2]),
                          fmt(r[3], "{:.0f}").rjust(widths[3]), fmt(r[4]).rjust(widths[4]),
                          fmt(r[5], "{:.0f}").rjust(widths[5]), r[6].ljust(widths[6]),
                          fmt(r[7], "{:.3f}").rjust(widths[7]), fmt(r[8], "{:.0f}").rjust(widths[8]),
                          fmt(r[9], "{:.0f}").rjust(widths[9]), fmt(r[10], "{:.2f}x").rjust(widths[10])]
            print("  ".join(cells_text))
        dd_time = dd[0]
        print(f"page-cache read bandwidth: cat {fmt(size['bgd'] / peers['cat'][0] / 1e6 if peers['cat'][0] else None, '{:.0f}')} MB/s, "
              f"dd bs=1M {fmt(size['bgd'] / dd_time / 1e6 if dd_time else None, '{:.0f}')} MB/s")
        print()
        most = max(thread_counts)
        for figure, threads, t, *_rest, ratio in rows:
            if threads != most:
                continue
            if figure.startswith("ASCII"):
                verdicts.append((f"{side}: {figure} >= 10x GDAL ({threads} threads)", fmt(ratio, "{:.2f}x"),
                                 None if ratio is None else ratio >= 10))
            if figure.startswith("binary read (gv info)"):
                verdicts.append((f"{side}: binary read >= 0.6x cat ({threads} threads)", fmt(ratio, "{:.2f}x"),
                                 None if ratio is None else ratio >= 0.6))
    print("Targets")
    for label, figure, ok in verdicts:
        print(f"  {'-' if ok is None else ('PASS' if ok else 'MISS'):4}  {label:62} {figure}")


if __name__ == "__main__":
    main()
