#!/usr/bin/python3
"""Reference Bayes factors of equal thresholds and equal widths of two
conditions, by brute-force quadrature in numpy and scipy.

The model of each condition is the Bayesian method's with the binomial law
(eta = 0), a fixed guess rate and the lapse rate fixed or free, under the
default priors of Schuett, Harmeling, Macke and Wichmann (2016, Vision
Research 122): m uniform on the levels' range with raised-cosine flanks of
half the spread, w uniform on [2 d, s] rising from d and falling to 3 s,
the lapse rate Beta(1, 10) on [0, 0.5].

Under "different" the evidence is the product of the conditions' evidences
Z_c.  Under "equal" the common value v has the prior pi(v), the mean of the
conditions' priors of v (a proper density: of the threshold, conditional on
its existing), and each condition's other parameters their prior given v,
so that

  Z_equal = integral pi(v) prod_c [ A_c(v) / pi_c(v) ] dv,

A_c(v) the integral of the likelihood times the joint prior over the other
parameters at v, pi_c(v) the prior of v that condition c's priors imply.
Here every integral is a plain midpoint rule: the threshold's on a regular
grid of (t, w, lapse), m = t - w k(lapse) (a change of variables of
Jacobian 1), the width's on a regular grid of (m, w, lapse); nothing comes
from the C++ engine or its grid.

With the width shared (--shared width), the posterior of the common w is
pi(w) prod_c L_c(w), pi(w) the mean of the conditions' priors of w and
L_c(w) condition c's likelihood at w marginalised over m (on the grid of
(m, w) of the widths' factor), and each condition's threshold (m, for 2AFC
at 0.75 with no lapse) mixes over w with the weight pi(w) L_c'(w) of the
other condition.

Writes bayes_equality_expected.csv beside this script: case, test,
log10_bayes_factor; and bayes_shared_expected.csv: case, quantity
(gradient, threshold 1, threshold 2), median, lower95, upper95.

    /usr/bin/python3 tests/reference/bayes_equality_reference.py   (a minute)
"""
import csv
import os

import numpy as np
from scipy import special

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SPAN = 2 * special.ndtri(0.95)  # q(0.95) - q(0.05) of the probit

CASES = [
    # name, the two data files, guess, lapse ("free" or a value)
    ("a_b_fixed_lapse", "afc2_observer_a", "afc2_observer_b", 0.5, 0.0),
    ("a_a_fixed_lapse", "afc2_observer_a", "afc2_observer_a", 0.5, 0.0),
    ("a_b_free_lapse", "afc2_observer_a", "afc2_observer_b", 0.5, "free"),
]


def read_data(name):
    with open(os.path.join(HERE, "data", name + ".txt")) as f:
        lines = f.read().splitlines()
    count, criterion = lines[0].split()[:2]
    rows = [line.split()[:3] for line in lines[1:1 + int(count)]]
    x = np.array([np.float32(float(r[0])) for r in rows], dtype=np.float64)
    return float(criterion), x, np.array([int(r[1]) for r in rows]), np.array([int(r[2]) for r in rows])


def ramp(v, a, b):
    return np.where(v <= a, 0.0, np.where(v < b, 0.5 - 0.5 * np.cos(np.pi * (v - a) / (b - a)), 1.0))


def normalised(f, low, high, cells=200000):
    h = (high - low) / cells
    z = np.sum(f(low + (np.arange(cells) + 0.5) * h)) * h
    return lambda v: f(v) / z


class Condition:
    def __init__(self, name, guess, lapse):
        self.criterion, self.x, self.n, self.y = read_data(name)
        low, high = self.x.min(), self.x.max()
        s = high - low
        d = np.min(np.diff(np.unique(self.x)))
        self.s, self.low, self.high = s, low, high
        self.m_support = (low - s / 2, high + s / 2)
        self.w_support = (d, 3 * s)
        m_raw = lambda m: np.where((m > low - s / 2) & (m < high + s / 2),
                                   ramp(m, low - s / 2, low) * (1 - ramp(m, high, high + s / 2)), 0.0)
        w_raw = lambda w: np.where((w > d) & (w < 3 * s), ramp(w, d, 2 * d) * (1 - ramp(w, s, 3 * s)), 0.0)
        self.prior_m = normalised(m_raw, *self.m_support)
        self.prior_w = normalised(w_raw, *self.w_support)
        self.guess = guess
        self.lapse = lapse

    def log_likelihood(self, m, w, l):
        """At arrays m, w (broadcast) and the scalar lapse rate l."""
        total = 0.0
        for x, n, y in zip(self.x, self.n, self.y):
            z = SPAN * (x - m) / w
            p = self.guess + (1 - self.guess - l) * special.ndtr(z)
            q = l + (1 - self.guess - l) * special.ndtr(-z)
            total = total + y * np.log(p) + (n - y) * np.log(q)
        return total

    def k(self, l):
        q = (self.criterion - self.guess) / (1 - self.guess - l)
        return special.ndtri(q) / SPAN if 0 < q < 1 else np.nan


def lapse_nodes(lapse, cells=48):
    if lapse != "free":
        return [(lapse, 1.0)]
    h = 0.5 / cells
    l = (np.arange(cells) + 0.5) * h
    w = 10 * (1 - l) ** 9
    w = w / np.sum(w)
    return list(zip(l, w))


def bayes_factors(c1, c2, lapse):
    conds = (c1, c2)
    lapses = lapse_nodes(lapse)
    # A shift of the log-likelihoods common to the grid, against underflow.
    tw, tl = 2400, 1
    # --- thresholds: a grid of (t, w) for each lapse node.
    t_low = min(c.low for c in conds) - 0.4
    t_high = max(c.high for c in conds) + 0.4
    nt, nw = 1600, 1200
    ht = (t_high - t_low) / nt
    t = t_low + (np.arange(nt) + 0.5) * ht
    A = [np.zeros(nt) for _ in conds]
    prior = [np.zeros(nt) for _ in conds]
    defined = [0.0 for _ in conds]
    shift = [None, None]
    for l, lw in lapses:
        for i, c in enumerate(conds):
            k = c.k(l)
            if not np.isfinite(k):
                continue
            hw = (c.w_support[1] - c.w_support[0]) / nw
            w = c.w_support[0] + (np.arange(nw) + 0.5) * hw
            T, W = np.meshgrid(t, w, indexing="ij")
            M = T - W * k
            joint_prior = c.prior_m(M) * c.prior_w(W) * lw
            ll = c.log_likelihood(M, W, l)
            if shift[i] is None:
                shift[i] = np.max(ll)
            A[i] += np.sum(np.exp(ll - shift[i]) * joint_prior, axis=1) * hw
            prior[i] += np.sum(joint_prior, axis=1) * hw
            defined[i] += lw
    z = [np.sum(a) * ht for a in A]
    common = (prior[0] + prior[1]) / (defined[0] + defined[1])
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = [np.where(p > 0, a / p, 0.0) for a, p in zip(A, prior)]
    z_equal = np.sum(common * ratio[0] * ratio[1]) * ht
    bf_t = z_equal / (z[0] * z[1])
    # --- widths: a grid of (m, w) for each lapse node, w on the union of supports.
    w_low = min(c.w_support[0] for c in conds)
    w_high = max(c.w_support[1] for c in conds)
    nm, nw2 = 1600, 2400
    hw = (w_high - w_low) / nw2
    w = w_low + (np.arange(nw2) + 0.5) * hw
    B = [np.zeros(nw2) for _ in conds]
    for l, lw in lapses:
        for i, c in enumerate(conds):
            hm = (c.m_support[1] - c.m_support[0]) / nm
            m = c.m_support[0] + (np.arange(nm) + 0.5) * hm
            M, W = np.meshgrid(m, w, indexing="ij")
            joint_prior = c.prior_m(M) * c.prior_w(W) * lw
            ll = c.log_likelihood(M, W, l)
            B[i] += np.sum(np.exp(ll - shift[i]) * joint_prior, axis=0) * hm
    zw = [np.sum(b) * hw for b in B]
    pw = [c.prior_w(w) for c in conds]
    common_w = (pw[0] + pw[1]) / 2
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio_w = [np.where(p > 0, b / p, 0.0) for b, p in zip(B, pw)]
    bf_w = np.sum(common_w * ratio_w[0] * ratio_w[1]) * hw / (zw[0] * zw[1])
    return np.log10(bf_t), np.log10(bf_w), [np.log(a) for a in z], [np.log(a) for a in zw]


def quantiles(values, masses, cells):
    """The median and 95 % points of masses on the cells centred on values."""
    F = np.concatenate([[0], np.cumsum(masses)]) / np.sum(masses)
    edges = np.concatenate([values - cells / 2, [values[-1] + cells / 2]])
    return [float(np.interp(p, F, edges)) for p in (0.5, 0.025, 0.975)]


def shared_width(c1, c2):
    """The quantiles of the shared gradient and of each threshold, the
    lapse rate fixed at 0 (c.lapse) and k = 0 (2AFC at 0.75): t = m."""
    conds = (c1, c2)
    assert all(c.lapse == 0.0 and c.k(0.0) == 0.0 for c in conds)
    w_low = min(c.w_support[0] for c in conds)
    w_high = max(c.w_support[1] for c in conds)
    nw, nm = 3000, 2400
    hw = (w_high - w_low) / nw
    w = w_low + (np.arange(nw) + 0.5) * hw
    m_low = min(c.m_support[0] for c in conds)
    m_high = max(c.m_support[1] for c in conds)
    hm = (m_high - m_low) / nm
    m = m_low + (np.arange(nm) + 0.5) * hm
    M, W = np.meshgrid(m, w, indexing="ij")
    joint = []  # L_c(m, w) pi_m(m): the posterior of (m, w) given w's prior
    for c in conds:
        ll = c.log_likelihood(M, W, 0.0)
        joint.append(np.exp(ll - np.max(ll)) * c.prior_m(M))
    likelihood_w = [np.sum(j, axis=0) * hm for j in joint]  # L_c(w), up to a constant
    common = (conds[0].prior_w(w) + conds[1].prior_w(w)) / 2
    posterior_w = common * likelihood_w[0] * likelihood_w[1]
    # The gradient SPAN / w decreases with w: its quantiles are SPAN over w's.
    med, low, high = quantiles(w, posterior_w, hw)
    rows = [("gradient", SPAN / med, SPAN / high, SPAN / low)]
    for i in range(2):
        other = likelihood_w[1 - i]
        mass_m = np.sum(joint[i] * (common * other)[None, :], axis=1)
        rows.append(("threshold %d" % (i + 1),) + tuple(quantiles(m, mass_m, hm)))
    return rows


def main():
    rows = []
    for name, a, b, guess, lapse in CASES:
        c1, c2 = Condition(a, guess, lapse), Condition(b, guess, lapse)
        bt, bw, zt, zw = bayes_factors(c1, c2, lapse)
        print(name, "log10 BF thresholds %.5f widths %.5f" % (bt, bw), "evidences", zt, zw)
        rows.append((name, "thresholds", "%.6f" % bt))
        rows.append((name, "widths", "%.6f" % bw))
    with open(os.path.join(HERE, "bayes_equality_expected.csv"), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["case", "test", "log10_bayes_factor"])
        out.writerows(rows)
    shared = []
    for name, a, b, guess, lapse in CASES:
        if lapse != 0.0:
            continue
        for quantity, med, low, high in shared_width(Condition(a, guess, lapse), Condition(b, guess, lapse)):
            print(name, "shared width", quantity, "%.5f [%.5f, %.5f]" % (med, low, high))
            shared.append((name, quantity, "%.6f" % med, "%.6f" % low, "%.6f" % high))
    with open(os.path.join(HERE, "bayes_shared_expected.csv"), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["case", "quantity", "median", "lower95", "upper95"])
        out.writerows(shared)


if __name__ == "__main__":
    main()
