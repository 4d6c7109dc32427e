#!/usr/bin/python3
"""Reference values of the Bayesian fit under the default priors (eta 0 with
probability 1/2, else Beta(1, 10)), by the brute force of bayes_reference.py.

Each case is fitted twice on that script's plain regular grids, with eta
free and with eta = 0, each model's marginal likelihood the integral of its
posterior density over its final grid; the posterior probability of eta = 0
is 1 / (1 + Z1 / Z0), and the threshold's posterior the mixture of the two
models' histograms of the threshold (each the images of its cells), with
those weights, on one set of bins.

Writes bayes_mixture_expected.csv beside this script: per case the
posterior probability of eta = 0 and the median and the 95 % and 90 %
equal-tailed intervals of the threshold.

    /usr/bin/python3 tests/reference/bayes_mixture_reference.py     (some minutes)
"""
import csv
import os

import numpy as np

import bayes_reference as ref

CASES = [
    # name, data, sigmoid, log levels, guess, lapse (eta free and 0)
    ("afc2_a_probit", "examples/2afc_observer_a.txt", "probit", False, 0.5, "free"),
    ("weibull_2afc", "tests/reference/bayes_data/weibull_contrast.txt", "gumbel", True, 0.5, "free"),
    ("yesno_overdispersed_logit", "tests/reference/bayes_data/overdispersed.txt", "logit", False,
     0.0, 0.0),
]


def main():
    rows = []
    for name, data, sigmoid, logs, guess, lapse in CASES:
        beta = ref.Case(name, data, sigmoid, logs, guess, lapse, "free")
        binomial = ref.Case(name, data, sigmoid, logs, guess, lapse, 0)
        beta.fit()
        binomial.fit()
        log_odds = binomial.log_evidence - beta.log_evidence
        w0 = 1.0 / (1.0 + np.exp(-log_odds))
        lo1, hi1, m1 = beta.threshold_atoms()
        lo0, hi0, m0 = binomial.threshold_atoms()
        lo = np.concatenate([lo0, lo1])
        hi = np.concatenate([hi0, hi1])
        # Each model's masses sum to 1 over all its nodes, those without a
        # threshold included: the mixture's threshold is conditional on
        # there being one.
        mass = np.concatenate([w0 * m0, (1.0 - w0) * m1])
        edges, hist = ref.histogram(lo, hi, mass)
        q = ref.quantiles(edges, hist)
        rows.append([name, "%.8g" % w0] + ["%.8g" % v for v in q])
        print(name, "p(eta = 0) %.5f" % w0, " ".join("%.5f" % v for v in q))
    with open(os.path.join(ref.HERE, "bayes_mixture_expected.csv"), "w", newline="") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["case", "p_zero", "median", "lower95", "upper95", "lower90", "upper90"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
