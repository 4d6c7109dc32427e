#!/usr/bin/env python3
"""Writes a table of conditions for the table benchmarks: N conditions of a
yes/no experiment at seven levels (log10 contrast -2.4 to -1.2), 40 trials
each, the positives drawn as binomial variates from probit functions whose
thresholds and slopes vary from condition to condition.  The same arguments
give the same table.

    bench/make_table.py 200 > table200.csv
    bench/make_table.py 200 --observers 4 > table200x4.csv
    bench/make_table.py 80 --observers 20 --same-names > table20x4.csv

With --same-names every observer has the same conditions (condition 1 to
N / observers), as the groups of observers compare them.
"""
import argparse
import math
import random


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("conditions", type=int)
    parser.add_argument("--observers", type=int, default=0,
                        help="split the conditions among this many observers")
    parser.add_argument("--same-names", action="store_true",
                        help="name each observer's conditions alike")
    parser.add_argument("--trials", type=int, default=40)
    parser.add_argument("--seed", type=int, default=33)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    levels = [-2.4 + 0.2 * k for k in range(7)]
    print("observer,condition,contrast,trials,positives" if args.observers
          else "condition,contrast,trials,positives")
    for c in range(args.conditions):
        threshold = -1.8 + rng.uniform(-0.2, 0.2)
        slope = 5.0 * rng.uniform(0.8, 1.25)
        for x in levels:
            p = 0.5 * math.erfc(-slope * (x - threshold) / math.sqrt(2))
            k = sum(1 for _ in range(args.trials) if rng.random() < p)
            name = c // args.observers + 1 if args.same_names and args.observers else c + 1
            row = f"condition {name},{x:.1f},{args.trials},{k}"
            if args.observers:
                row = f"observer {c % args.observers + 1}," + row
            print(row)


if __name__ == "__main__":
    main()
