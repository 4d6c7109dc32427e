#!/usr/bin/env python3
"""Writes a table of single trials such as an adaptive procedure gives: two
conditions of N 2AFC trials each, every trial at a level of its own (spread
over -3 to 3, each a little off an even grid), the response drawn from
0.5 + 0.5 Phi(x - t) with t = 0 and 0.3, the rows of the two conditions
shuffled together as interleaved staircases run them.  The same arguments
give the same table.

    bench/make_staircase.py 20000 > staircase20000.csv
"""
import argparse
import math
import random


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("trials", type=int, help="trials of each condition")
    parser.add_argument("--seed", type=int, default=3)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    rows = []
    for condition, threshold in (("a", 0.0), ("b", 0.3)):
        for i in range(args.trials):
            x = -3.0 + 6.0 * (i + rng.random()) / args.trials
            p = 0.5 + 0.25 * math.erfc(-(x - threshold) / math.sqrt(2.0))
            rows.append("%s,%.9f,%d" % (condition, x, 1 if rng.random() < p else 0))
    rng.shuffle(rows)
    print("condition,level,response")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
