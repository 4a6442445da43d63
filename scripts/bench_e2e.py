#!/usr/bin/env python3
"""Times `zonegen -o OUT TABLES...` next to `cat TABLES...` in one loop.

Usage: bench_e2e.py RUNS ZONEGEN TABLE...  (run in a scratch directory; the
tool writes its working files there). Prints the medians, their ratio and the
tool's peak resident set (measured apart, under /usr/bin/time).
"""
import os
import statistics
import sys
import tempfile
import time


def run(argv):
    """Runs argv with output discarded; returns (seconds, peak RSS in KiB, status)."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def peak_rss_kib(argv):
    """Peak RSS of argv as GNU time reports it: a child forked from this
    interpreter would count the interpreter's own pages from before exec."""
    with tempfile.NamedTemporaryFile("r") as report:
        _, _, status = run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv)
        if status != 0:
            sys.exit(f"zonegen exited {status} under /usr/bin/time")
        return int(report.read().split()[-1])


def main():
    runs = int(sys.argv[1])
    zonegen = sys.argv[2]
    tables = sys.argv[3:]
    cat = ["/bin/cat"] + tables
    tool = [zonegen, "-o", "out"] + tables
    os.makedirs("out", exist_ok=True)
    cat_times, tool_times = [], []
    for _ in range(runs):
        seconds, _, status = run(cat)
        if status != 0:
            sys.exit("cat failed")
        cat_times.append(seconds)
        seconds, _, status = run(tool)
        if status != 0:
            sys.exit(f"zonegen exited {status}")
        tool_times.append(seconds)
    peak = max(peak_rss_kib(tool) for _ in range(3))
    cat_median = statistics.median(cat_times)
    tool_median = statistics.median(tool_times)
    print(f"e2e_zonegen_ms {tool_median * 1e3:.2f}")
    print(f"e2e_cat_ms {cat_median * 1e3:.2f}")
    print(f"e2e_ratio {tool_median / cat_median:.1f}")
    print(f"e2e_peak_rss_mib {peak / 1024:.1f}")


if __name__ == "__main__":
    main()
