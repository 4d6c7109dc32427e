#!/usr/bin/python3
"""Whole-process timings of tarnwick runs, paired: the programs named are
run one after another, round after round, on the same arguments, so that a
busy spell of the machine falls on all of them alike.  Prints for each the
least and the median wall time of a run (from spawning the process to
reaping it), the quartiles, and the medians of the paired differences from
the first program and of the paired speed-ups over it (its time over
this one's, round by round); with --usage also the median processor time
(user and system) and the largest peak resident memory of its runs.

  bench/time_runs.py [--rounds N] [--cd DIR] [--usage] PROGRAM... -- ARGUMENT...

A PROGRAM may carry options of its own, joined to it by commas, as in
"build/release/src/tarnwick,--threads,1".  Output goes to /dev/null; the
plot-data files are written in DIR (by default a temporary directory).
"""
import os
import statistics
import sys
import tempfile
import time


def run_once(argv, cwd, devnull, usage=None):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                       (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status, rusage = os.wait4(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) not in (0, 2, 4):
        raise SystemExit("%s ended with status %d" % (" ".join(argv),
                                                      os.waitstatus_to_exitcode(status)))
    if usage is not None:
        usage.append((rusage.ru_utime + rusage.ru_stime, rusage.ru_maxrss))
    return elapsed / 1e6


def main():
    args = sys.argv[1:]
    rounds = 200
    cwd = None
    show_usage = False
    while args and args[0].startswith("--") and args[0] != "--":
        if args[0] == "--usage":
            show_usage = True
            args = args[1:]
        elif args[0] == "--rounds":
            rounds = int(args[1])
            args = args[2:]
        elif args[0] == "--cd":
            cwd = args[1]
            args = args[2:]
        else:
            raise SystemExit(__doc__)
    if "--" not in args:
        raise SystemExit(__doc__)
    split = args.index("--")
    programs = [p.split(",") for p in args[:split]]
    arguments = [os.path.abspath(a) if os.path.exists(a) else a for a in args[split + 1:]]
    programs = [[os.path.abspath(p[0])] + p[1:] for p in programs]
    with tempfile.TemporaryDirectory() as directory:
        os.chdir(cwd or directory)
        devnull = os.open(os.devnull, os.O_WRONLY)
        times = [[] for _ in programs]
        usages = [[] for _ in programs]
        for program in programs:  # once each before timing
            run_once(program + arguments, cwd, devnull)
        for _ in range(rounds):
            for k, program in enumerate(programs):
                times[k].append(run_once(program + arguments, cwd, devnull, usages[k]))
    print("%d rounds of %s" % (rounds, " ".join(args[split + 1:])))
    for k, program in enumerate(programs):
        q = statistics.quantiles(times[k], n=4) if len(times[k]) > 1 else times[k] * 2
        line = "%-60s min %7.2f ms  median %7.2f ms  quartiles %7.2f %7.2f" % (
            " ".join(args[k].split(",")), min(times[k]), statistics.median(times[k]),
            q[0], q[2])
        if k > 0:
            paired = [b - a for a, b in zip(times[0], times[k])]
            ratios = [a / b for a, b in zip(times[0], times[k])]
            line += "  paired difference %+6.2f ms, speed-up %.2fx" % (
                statistics.median(paired), statistics.median(ratios))
        if show_usage:
            line += "  processor %7.2f s  peak %6.1f MB" % (
                statistics.median(u[0] for u in usages[k]),
                max(u[1] for u in usages[k]) / 1024)
        print(line)


if __name__ == "__main__":
    main()
