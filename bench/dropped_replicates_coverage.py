#!/usr/bin/python3
"""The coverage of the maximum-likelihood bootstrap's 95 % intervals by the
share of replicates left out for want of a finite estimate: the simulation
behind the share from which the ML method cautions that its intervals may
be too narrow (DROPPED_SHARE in src/methods/ml_method.cpp).

For each design, pairs of 2AFC data sets are drawn from two known probit
functions, P(x) = 1/2 + 1/2 F(b (x - m)), at 7 levels from -2.6 to -1.4 in
steps of 0.2 (m = -2.0 and -1.8, so the true threshold difference at 75 %
is 0.2); each pair is run through

  tarnwick --method ml --afc 2 --seed S --json - a.txt b.txt 1000

and the run's intervals of the threshold and gradient differences are
checked against the truth.  The runs are grouped by the share of their
1000 replicates left out; pairs without a finite maximum (the run ends
with a message) are counted apart.

  bench/dropped_replicates_coverage.py [--runs N] [--jobs J] PROGRAM

The draws are seeded by the run's number, so the same N gives the same
figures.
"""
import json
import math
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from statistics import NormalDist

LEVELS = [round(-2.6 + 0.2 * j, 4) for j in range(7)]
MIDPOINTS = (-2.0, -1.8)
# (name, trials per level, the two slopes b)
DESIGNS = [("2AFC, 7 x 40 trials, b = 4.3, 3.9", 40, (4.3, 3.9)),
           ("2AFC, 7 x 40 trials, b = 3.4, 3.0", 40, (3.4, 3.0)),
           ("2AFC, 7 x 20 trials, b = 3.4, 3.0", 20, (3.4, 3.0))]
# The groups of runs by the share of replicates left out: [low, high).
EDGES = [0.0, 0.025, 0.05, 0.075, 0.10, 0.15, 1.01]
CUTS = (0.05, 0.10)


def proportions(midpoint, slope):
    phi = NormalDist().cdf
    return [0.5 + 0.5 * phi(slope * (x - midpoint)) for x in LEVELS]


def one_run(program, work, design, number):
    _, trials, slopes = design
    rng = random.Random(1000003 * number + 7)
    folder = os.path.join(work, str(number))
    os.makedirs(folder, exist_ok=True)
    for name, midpoint, slope in (("a.txt", MIDPOINTS[0], slopes[0]),
                                  ("b.txt", MIDPOINTS[1], slopes[1])):
        with open(os.path.join(folder, name), "w") as f:
            f.write("%d 0.75\n" % len(LEVELS))
            for x, p in zip(LEVELS, proportions(midpoint, slope)):
                f.write("%g %d %d\n" % (x, trials, sum(rng.random() < p for _ in range(trials))))
    done = subprocess.run([program, "--method", "ml", "--afc", "2", "--threads", "1",
                           "--seed", str(number + 1), "--json", "-", "a.txt", "b.txt", "1000"],
                          cwd=folder, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        return None
    b = json.loads(done.stdout)["bootstrap"]
    t, g = b["threshold"]["ci95"], b["gradient"]["ci95"]
    true_t, true_g = MIDPOINTS[1] - MIDPOINTS[0], slopes[1] - slopes[0]
    return (b["no_estimate"] / b["replications"], t[0] <= true_t <= t[1], g[0] <= true_g <= g[1])


def coverage(runs):
    n = len(runs)
    if n == 0:
        return "%6d runs" % 0
    t = sum(r[1] for r in runs) / n
    g = sum(r[2] for r in runs) / n
    se = lambda c: 100 * math.sqrt(max(c * (1 - c), 0.25 / n) / n)
    return "%6d runs  threshold %5.1f (%.1f)  gradient %5.1f (%.1f)" % (
        n, 100 * t, se(t), 100 * g, se(g))


def main():
    args = sys.argv[1:]
    runs, jobs = 10000, 5
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--runs":
            runs = int(args.pop(0))
        elif option == "--jobs":
            jobs = int(args.pop(0))
        else:
            raise SystemExit(__doc__)
    if len(args) != 1:
        raise SystemExit(__doc__)
    program = os.path.abspath(args[0])
    print("%d pairs per design; coverage of the 95 %% intervals of the differences in %%"
          " (its standard error)" % runs)
    for design in DESIGNS:
        with tempfile.TemporaryDirectory() as work, ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda k: one_run(program, work, design, k), range(runs)))
        fitted = [r for r in results if r is not None]
        print()
        print("%s: %d pairs without a finite maximum, %.2f %% of the replicates left out"
              " on average" % (design[0], runs - len(fitted),
                               100 * sum(r[0] for r in fitted) / len(fitted)))
        print("  all runs                %s" % coverage(fitted))
        for low, high in zip(EDGES, EDGES[1:]):
            group = [r for r in fitted if low <= r[0] < high]
            print("  left out %4.1f-%5.1f %%  %s" % (100 * low, min(100.0, 100 * high),
                                                   coverage(group)))
        for cut in CUTS:
            over = [r for r in fitted if r[0] > cut]
            print("  cautioned above %2.0f %%: %4.1f %% of the runs; the others %s" % (
                100 * cut, 100 * len(over) / len(fitted),
                coverage([r for r in fitted if r[0] <= cut])))


if __name__ == "__main__":
    main()
