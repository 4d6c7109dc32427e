#!/usr/bin/python3
"""Reference values of the Bayesian fit, by brute force in numpy and scipy.

The posterior of (m, w, lapse, guess, eta) of Schuett, Harmeling, Macke and
Wichmann (2016, Vision Research 122) under the default priors, on plain
regular grids: the beta-binomial terms from scipy.special.betaln, the
sigmoids from scipy's distributions, nothing shared with the C++ engine.

For each case the posterior is first evaluated on a regular grid over the
priors' whole support, then again over the box of the nodes within 30 of the
largest log posterior (widened by a cell), until the box settles; a final,
finer regular grid spans the box where every marginal keeps all but 1e-6 of
its mass on either side.  Each marginal is the histogram of its cells, each
cell's mass spread evenly over the cell; the threshold's and the gradient's
are those of the images of the cells; the differences of a pair are the
discrete convolution of the two histograms on a common bin width.  The
quantiles are those of the histograms' piecewise-linear distribution
functions.

Writes bayes_expected.csv beside this script: one row per case and
quantity, with the median, the 95 % and 90 % equal-tailed intervals and,
for a difference, the posterior probability that it is positive.

    /usr/bin/python3 tests/reference/bayes_reference.py      (some minutes)
"""
import csv
import os

import numpy as np
from scipy import special, stats

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

CASES = [
    # name, data, sigmoid, log levels, guess ('free' or value), lapse, eta
    ("afc2_a_probit", "examples/2afc_observer_a.txt", "probit", False, 0.5, "free", "free"),
    ("afc2_b_probit", "examples/2afc_observer_b.txt", "probit", False, 0.5, "free", "free"),
    ("afc2_b_logit_binomial", "examples/2afc_observer_b.txt", "logit", False, 0.5, "free", 0),
    ("afc4_gumbel", "tests/reference/bayes_data/afc4.txt", "gumbel", False, 0.25, "free", "free"),
    ("yesno_baseline_reverse_gumbel", "examples/baseline.txt", "reverse_gumbel", False, "free",
     "free", "free"),
    ("yesno_adapted_cauchy", "examples/adapted.txt", "cauchy", False, "free", "free", 0),
    ("weibull_2afc", "tests/reference/bayes_data/weibull_contrast.txt", "gumbel", True, 0.5,
     "free", "free"),
    ("yesno_overdispersed_logit", "tests/reference/bayes_data/overdispersed.txt", "logit", False,
     0.0, 0.0, "free"),
    ("separated_probit", "tests/reference/bayes_data/separated.txt", "probit", False, 0.0,
     "free", 0),
    ("step_2afc_probit", "tests/reference/bayes_data/step_2afc.txt", "probit", False, 0.5,
     "free", 0),
    ("yesno_baseline_probit", "examples/baseline.txt", "probit", False, 0.0, 0.0, 0),
    ("yesno_adapted_probit", "examples/adapted.txt", "probit", False, 0.0, 0.0, 0),
]
PAIRS = [("afc2_a_probit", "afc2_b_probit"), ("yesno_baseline_probit", "yesno_adapted_probit")]

# Nodes per free dimension of the final grid, by the number of free ones.
FINE = {2: (500, 500), 3: (240, 240, 80), 4: (100, 100, 40, 40), 5: (56, 56, 24, 24, 24)}
SEARCH = {2: (80, 80), 3: (50, 50, 16), 4: (36, 36, 12, 12), 5: (24, 24, 9, 9, 9)}
HIST_BINS = 20000
SUBCELLS = 8


def read_data(path):
    with open(os.path.join(ROOT, path)) as f:
        lines = f.read().splitlines()
    count, criterion = lines[0].split()[:2]
    rows = [line.split()[:3] for line in lines[1:1 + int(count)]]
    # Levels as the program reads them: single precision.
    x = np.array([np.float32(float(r[0])) for r in rows], dtype=np.float64)
    n = np.array([int(r[1]) for r in rows])
    y = np.array([int(r[2]) for r in rows])
    return float(criterion), x, n, y


def cdf_upper(sigmoid, z):
    if sigmoid == "probit":
        return special.ndtr(z), special.ndtr(-z)
    if sigmoid == "logit":
        return special.expit(z), special.expit(-z)
    if sigmoid == "gumbel":
        return -np.expm1(-np.exp(z)), np.exp(-np.exp(z))
    if sigmoid == "reverse_gumbel":
        return np.exp(-np.exp(-z)), -np.expm1(-np.exp(-z))
    if sigmoid == "cauchy":
        return stats.cauchy.cdf(z), stats.cauchy.sf(z)
    raise ValueError(sigmoid)


def quantile(sigmoid, p):
    return {"probit": stats.norm.ppf, "logit": stats.logistic.ppf,
            "gumbel": lambda q: np.log(-np.log1p(-q)),
            "reverse_gumbel": lambda q: -np.log(-np.log(q)),
            "cauchy": stats.cauchy.ppf}[sigmoid](p)


def raised_cosine_up(v, a, b):
    """0 at a rising to 1 at b (1 beyond b, 0 below a)."""
    t = np.clip((v - a) / (b - a), 0.0, 1.0)
    return 0.5 - 0.5 * np.cos(np.pi * t)


class Case:
    def __init__(self, name, data, sigmoid, log_levels, guess, lapse, eta):
        self.name, self.sigmoid, self.log_levels = name, sigmoid, log_levels
        self.criterion, x, self.n, self.y = read_data(data)
        self.x = np.log(x) if log_levels else x
        lo, hi = self.x.min(), self.x.max()
        s = hi - lo
        d = np.min(np.diff(np.unique(self.x)))
        self.prior = (lo, hi, s, d)
        self.free = {"m": True, "w": True, "lapse": lapse == "free", "guess": guess == "free",
                     "eta": eta == "free"}
        self.fixed = {"lapse": 0.0 if lapse == "free" else float(lapse),
                      "guess": 0.0 if guess == "free" else float(guess), "eta": 0.0}
        lapse_high = min(0.5, 1.0 - (0.5 if guess == "free" else float(guess)))
        guess_high = min(0.5, 1.0 - (0.5 if lapse == "free" else float(lapse)))
        self.support = {"m": (lo - s / 2, hi + s / 2), "w": (d, 3 * s), "lapse": (0.0, lapse_high),
                        "guess": (0.0, guess_high), "eta": (0.0, 0.999)}
        self.half = quantile(sigmoid, 0.5)
        self.span = quantile(sigmoid, 0.95) - quantile(sigmoid, 0.05)
        self.dims = [k for k in ("m", "w", "lapse", "guess", "eta") if self.free[k]]

    def log_prior(self, name, v):
        lo, hi, s, d = self.prior
        with np.errstate(divide="ignore"):
            if name == "m":
                p = np.where(v < lo, raised_cosine_up(v, lo - s / 2, lo),
                             1.0 - raised_cosine_up(v, hi, hi + s / 2))
                return np.log(p)
            if name == "w":
                return np.log(raised_cosine_up(v, d, 2 * d) * (1.0 - raised_cosine_up(v, s, 3 * s)))
            return stats.beta.logpdf(v, 1, 10)

    def axes(self, box, counts):
        axes = {}
        for k, name in enumerate(self.dims):
            lo, hi = box[name]
            c = counts[k]
            edges = np.linspace(lo, hi, c + 1)
            axes[name] = 0.5 * (edges[:-1] + edges[1:])
        for name in ("lapse", "guess", "eta"):
            if not self.free[name]:
                axes[name] = np.array([self.fixed[name]])
        return axes

    def log_posterior(self, axes):
        """Array over (m, w, lapse, guess, eta)."""
        m, w, lam, gam, eta = (axes[k] for k in ("m", "w", "lapse", "guess", "eta"))
        out = np.empty((len(m), len(w), len(lam), len(gam), len(eta)))
        prior = (self.log_prior("w", w)[:, None, None, None]
                 + (self.log_prior("lapse", lam)[None, :, None, None] if self.free["lapse"] else 0)
                 + (self.log_prior("guess", gam)[None, None, :, None] if self.free["guess"] else 0)
                 + (self.log_prior("eta", eta)[None, None, None, :] if self.free["eta"] else 0))
        nu = 1.0 / np.maximum(eta, 1e-150) ** 2 - 1.0  # only read with a free eta (eta > 0)
        y, n = self.y, self.n
        for i, mi in enumerate(m):
            z = self.half + self.span * (self.x[None, :] - mi) / w[:, None]  # (w, level)
            S, U = cdf_upper(self.sigmoid, z)
            rng = 1.0 - gam[None, :] - lam[:, None]  # (lapse, guess)
            P = gam[None, None, :, None] + rng[None, :, :, None] * S[:, None, None, :]
            Q = lam[None, :, None, None] + rng[None, :, :, None] * U[:, None, None, :]
            # (w, lapse, guess, level) -> with eta: (w, lapse, guess, eta, level)
            if self.free["eta"]:
                a = P[:, :, :, None, :] * nu[None, None, None, :, None]
                b = Q[:, :, :, None, :] * nu[None, None, None, :, None]
                ll = np.sum(special.betaln(y + a, n - y + b) - special.betaln(a, b), axis=-1)
            else:
                with np.errstate(divide="ignore", invalid="ignore"):
                    terms = np.where(y > 0, y * np.log(P), 0.0) + np.where(n - y > 0, (n - y) * np.log(Q), 0.0)
                ll = np.sum(terms, axis=-1)[:, :, :, None]
            out[i] = ll + prior + self.log_prior("m", np.array([mi]))[0]
        return out

    def grid(self, box, counts):
        axes = self.axes(box, counts)
        lp = self.log_posterior(axes)
        return axes, lp

    def fit(self):
        k = len(self.dims)
        box = {name: self.support[name] for name in self.dims}
        for _ in range(12):
            axes, lp = self.grid(box, SEARCH[k])
            top = lp.max()
            keep = lp >= top - 30
            new = {}
            for j, name in enumerate(("m", "w", "lapse", "guess", "eta")):
                if name not in self.dims:
                    continue
                other = tuple(a for a in range(5) if a != j)
                idx = np.nonzero(keep.any(axis=other))[0]
                h = axes[name][1] - axes[name][0]
                lo = max(self.support[name][0], axes[name][idx[0]] - 1.5 * h)
                hi = min(self.support[name][1], axes[name][idx[-1]] + 1.5 * h)
                new[name] = (lo, hi)
            settled = all((new[n][1] - new[n][0]) > 0.8 * (box[n][1] - box[n][0]) for n in box)
            box = new
            if settled:
                break
        # Mass-based box from the search's marginals.
        axes, lp = self.grid(box, SEARCH[k])
        weight = np.exp(lp - lp.max())
        final = {}
        for j, name in enumerate(("m", "w", "lapse", "guess", "eta")):
            if name not in self.dims:
                continue
            other = tuple(a for a in range(5) if a != j)
            marg = weight.sum(axis=other)
            c = np.cumsum(marg) / marg.sum()
            h = axes[name][1] - axes[name][0]
            first = np.searchsorted(c, 1e-6)
            last = np.searchsorted(c, 1 - 1e-6)
            lo = max(self.support[name][0], axes[name][first] - 1.5 * h)
            hi = min(self.support[name][1], axes[name][min(last, len(c) - 1)] + 1.5 * h)
            final[name] = (lo, hi)
        self.box = final
        self.axes_final, lp = self.grid(final, FINE[k])
        self.weight = np.exp(lp - lp.max())
        # The log of the integral of the posterior density over the box by
        # the midpoint rule: the marginal likelihood up to the constants that
        # the binomial coefficients and the unnormalised priors of m and w
        # share across models.
        cells = [self.axes_final[name][1] - self.axes_final[name][0] for name in self.dims]
        self.log_evidence = float(lp.max() + np.log(self.weight.sum()) + np.sum(np.log(cells)))
        self.weight /= self.weight.sum()

    def marginal(self, name):
        j = ("m", "w", "lapse", "guess", "eta").index(name)
        other = tuple(a for a in range(5) if a != j)
        nodes = self.axes_final[name]
        h = nodes[1] - nodes[0]
        return nodes - h / 2, nodes + h / 2, self.weight.sum(axis=other)

    def threshold_atoms(self):
        ax = self.axes_final
        w4 = self.weight.sum(axis=4)  # (m, w, lapse, guess)
        lam, gam = ax["lapse"], ax["guess"]
        q = (self.criterion - gam[None, :]) / (1.0 - gam[None, :] - lam[:, None])
        ok = (q > 0) & (q < 1)
        k = np.where(ok, (quantile(self.sigmoid, np.clip(q, 1e-300, 1 - 1e-16)) - self.half) / self.span, np.nan)
        m, w = ax["m"], ax["w"]
        h = m[1] - m[0]
        t = m[:, None, None, None] + w[None, :, None, None] * k[None, None, :, :]
        lo, hi = t - h / 2, t + h / 2
        if self.log_levels:
            lo, hi = np.exp(lo), np.exp(hi)
        good = np.isfinite(t)
        return lo[good], hi[good], w4[good]

    def gradient_atoms(self, inverse=False):
        lo, hi, mass = self.marginal("w")
        if inverse:
            return lo / self.span, hi / self.span, mass
        return self.span / hi, self.span / lo, mass


def histogram(lo, hi, mass, low=None, high=None, bins=HIST_BINS):
    """Each atom's mass spread evenly over [lo, hi], on bins equal bins."""
    sel = mass > mass.max() * 1e-14
    lo, hi, mass = lo[sel], hi[sel], mass[sel]
    low = lo.min() if low is None else low
    high = hi.max() if high is None else high
    f = (np.arange(SUBCELLS) + 0.5) / SUBCELLS
    points = lo[:, None] + (hi - lo)[:, None] * f[None, :]
    weights = np.repeat(mass[:, None] / SUBCELLS, SUBCELLS, axis=1)
    hist, edges = np.histogram(points.ravel(), bins=bins, range=(low, high), weights=weights.ravel())
    return edges, hist / hist.sum()


def quantiles(edges, hist, ps=(0.5, 0.025, 0.975, 0.05, 0.95)):
    c = np.concatenate([[0.0], np.cumsum(hist)])
    return [float(np.interp(p, c, edges)) for p in ps]


def axis_quantiles(lo, hi, mass):
    edges = np.concatenate([lo, hi[-1:]])
    return quantiles(edges, mass / mass.sum())


def difference(atoms1, atoms2):
    """Quantiles of X2 - X1 and P(X2 - X1 > 0) by discrete convolution."""
    h = min((atoms1[1].max() - atoms1[0].min()), (atoms2[1].max() - atoms2[0].min())) / 4000
    e1, p1 = histogram(*atoms1, bins=int(np.ceil((atoms1[1].max() - atoms1[0].min()) / h)))
    e2, p2 = histogram(*atoms2, bins=int(np.ceil((atoms2[1].max() - atoms2[0].min()) / h)))
    h1, h2 = e1[1] - e1[0], e2[1] - e2[0]
    # Re-bin the second onto the first's width (nearly equal already).
    centres2 = 0.5 * (e2[:-1] + e2[1:])
    bins2 = int(np.ceil((e2[-1] - e2[0]) / h1))
    p2, e2 = np.histogram(centres2, bins=bins2, range=(e2[0], e2[0] + bins2 * h1), weights=p2)
    conv = np.convolve(p2, p1[::-1])
    # Centre of bin k of conv: (c2_0 - c1_last) + k h1.
    c1 = 0.5 * (e1[:-1] + e1[1:])
    c2 = 0.5 * (e2[:-1] + e2[1:])
    start = c2[0] - c1[-1]
    edges = start - h1 / 2 + h1 * np.arange(len(conv) + 1)
    conv /= conv.sum()
    qs = quantiles(edges, conv)
    cdf = np.concatenate([[0.0], np.cumsum(conv)])
    positive = 1.0 - float(np.interp(0.0, edges, cdf))
    return qs, positive


def main():
    rows = []
    fits = {}
    for row in CASES:
        case = Case(*row)
        case.fit()
        fits[case.name] = case
        out = {}
        edges, hist = histogram(*case.threshold_atoms())
        out["threshold"] = quantiles(edges, hist)
        for name, key in (("midpoint", "m"), ("width", "w"), ("lapse", "lapse"), ("guess", "guess"),
                          ("eta", "eta")):
            if case.free[key]:
                out[name] = axis_quantiles(*case.marginal(key))
        out["gradient"] = quantiles(*histogram(*case.gradient_atoms()))
        out["inverse_gradient"] = quantiles(*histogram(*case.gradient_atoms(inverse=True)))
        for name, q in out.items():
            rows.append([case.name, name] + ["%.8g" % v for v in q] + ["nan"])
        print(case.name, "box", {k: tuple(round(v, 5) for v in b) for k, b in case.box.items()})
        for name in ("threshold", "midpoint", "width"):
            print("  %-10s" % name, " ".join("%.5f" % v for v in out[name]))
    for a, b in PAIRS:
        A, B = fits[a], fits[b]
        for name, atoms in (("threshold", lambda c: c.threshold_atoms()),
                            ("gradient", lambda c: c.gradient_atoms()),
                            ("inverse_gradient", lambda c: c.gradient_atoms(inverse=True))):
            qs, positive = difference(atoms(A), atoms(B))
            rows.append([a + "-" + b, "difference_" + name] + ["%.8g" % v for v in qs] +
                        ["%.8g" % positive])
            print(a, b, name, " ".join("%.5f" % v for v in qs), "P>0 %.5f" % positive)
    with open(os.path.join(HERE, "bayes_expected.csv"), "w", newline="") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["case", "quantity", "median", "lower95", "upper95", "lower90", "upper90",
                         "probability_positive"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
