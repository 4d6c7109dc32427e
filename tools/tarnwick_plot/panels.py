"""The other panels: the spread of each set's own estimates, the Bayesian
method's posterior marginals of each set's parameters, and the residuals of
each fit."""

import math

from .document import is_bayes
from .errors import PlotError
from .style import CRITERION_GREY, fixed_guess, log_axis, padded, set_style, strip_spines

SPREAD_HEADINGS = {"threshold": "threshold", "gradient": "gradient",
                   "inverse_gradient": "1/gradient"}
# The parameters of a Bayesian set's posterior that the marginals show, in
# this order, where the document gives their density (a fixed rate has
# none).
PARAMETERS = (("midpoint", "midpoint m"), ("width", "width w"), ("lapse", "lapse rate"),
              ("guess", "guess rate"), ("eta", "overdispersion \u03b7"))


def _row_labels(ax, document, shown):
    ax.set_yticks(range(len(document["sets"])))
    if shown:
        ax.set_yticklabels(document["names"])
    else:
        ax.tick_params(labelleft=False)
    ax.set_ylim(len(document["sets"]) - 0.5, -0.5)


def has_spread(document):
    return any("spread" in s for s in document["sets"])


def draw_spread(ax, document, key, style, first_column):
    """The spread of each set's own estimate of key: a row per set with
    the estimate and its 95 % and 90 % intervals (a credible interval of
    the posterior for the Bayesian method, else the bootstrap's)."""
    xs = []
    for k, data_set in enumerate(document["sets"]):
        colour, marker, _ = set_style(k)
        spread = data_set.get("spread")
        estimate = data_set["fit"][key]
        if spread is not None:
            for interval, width in (("ci95", 0.9), ("ci90", 2.6)):
                low, high = spread[key][interval]
                if low is None or high is None:
                    continue
                ax.plot([low, high], [k, k], color=colour, linewidth=width * style.line / 1.2,
                        solid_capstyle="butt", alpha=0.8 if interval == "ci90" else 1,
                        zorder=2, gid="spread-%s-%s-%d" % (interval, key, k + 1))
                xs += [low, high]
        if estimate is not None:
            ax.plot([estimate], [k], linestyle="none", marker=marker,
                    markersize=style.threshold_size, markerfacecolor="white",
                    markeredgecolor=colour, markeredgewidth=1.2, zorder=4,
                    gid="spread-estimate-%s-%d" % (key, k + 1))
            xs.append(estimate)
    if xs:
        ax.set_xlim(*padded(min(xs), max(xs), 0.08))
    _row_labels(ax, document, first_column)
    ax.set_title(SPREAD_HEADINGS[key])
    ax.set_xlabel("%s of each set" % SPREAD_HEADINGS[key])
    ax.grid(axis="x", color="#eeeeee", linewidth=0.8)
    ax.set_axisbelow(True)
    strip_spines(ax)


def marginal_parameters(document):
    """The parameters whose posterior density each set of a Bayesian
    document gives, in PARAMETERS's order; raises PlotError for a document
    of another method."""
    if not is_bayes(document):
        raise PlotError("--panels marginals shows the posteriors of the Bayesian method, and "
                        "this document is of the %s method: run tarnwick with --method bayes"
                        % document["method"]["name"])
    shown = []
    for name, heading in PARAMETERS:
        for data_set in document["sets"]:
            density = data_set.get("posterior", {}).get(name, {}).get("density")
            if density and len(density["mass"]) > 1 and density["high"] > density["low"]:
                shown.append((name, heading))
                break
    if not shown:
        raise PlotError("--panels marginals: the results document gives no set's posterior "
                        "densities (data_sets[].posterior)")
    return shown


def _central(low, width, masses, tail=0.002):
    """The span of the bins that hold all but tail of the mass at each end."""
    total, first, last = 0.0, 0, len(masses) - 1
    for i, mass in enumerate(masses):
        total += mass
        if total <= tail:
            first = i + 1
    total = 0.0
    for i in range(len(masses) - 1, -1, -1):
        total += masses[i]
        if total <= tail:
            last = i - 1
    first, last = min(first, last), max(first, last)
    return [low + first * width, low + (last + 1) * width]


def draw_marginal(ax, document, name, heading, first_column):
    """The posterior density of one parameter for each set, each in its
    own colour and line, with its median marked."""
    xs = []
    for k, data_set in enumerate(document["sets"]):
        colour, _, linestyle = set_style(k)
        posterior = data_set.get("posterior", {}).get(name)
        density = (posterior or {}).get("density")
        if not density or len(density["mass"]) < 2 or not density["high"] > density["low"]:
            continue
        low, high, masses = density["low"], density["high"], density["mass"]
        width = (high - low) / len(masses)
        x = [low] + [low + (i + 0.5) * width for i in range(len(masses))] + [high]
        heights = [m / width for m in masses]
        y = heights[:1] + heights + heights[-1:]
        ax.plot(x, y, color=colour, linestyle=linestyle, linewidth=1.1, zorder=3,
                gid="marginal-%s-%d" % (name, k + 1))
        median = posterior.get("median")
        if median is not None:
            ax.axvline(median, color=colour, linestyle=":", linewidth=0.8, zorder=2,
                       gid="marginal-median-%s-%d" % (name, k + 1))
        xs += _central(low, width, masses)
    ax.set_xlim(min(xs), max(xs))
    ax.set_ylim(bottom=0)
    ax.set_title(heading)
    scales = {s.get("prior", {}).get("scale") for s in document["sets"]}
    if name in ("midpoint", "width"):
        # The Weibull function's midpoint and width are of the levels' logarithms.
        ax.set_xlabel(name + (" (log level)" if scales == {"log level"} else ""))
    else:
        ax.set_xlabel(heading)
    if first_column:
        ax.set_ylabel("posterior density")
    strip_spines(ax)


# The sigmoids F of the maximum-likelihood model, by the names the document
# gives them; the Weibull function is the Gumbel form on the logarithm of
# the level.
SIGMOIDS = {
    "probit": lambda z: 0.5 * math.erfc(-z / math.sqrt(2)),
    "logit": lambda z: 1 / (1 + math.exp(-z)) if z > -700 else 0.0,
    "gumbel": lambda z: -math.expm1(-math.exp(min(z, 700))),
    "reverse-gumbel": lambda z: math.exp(-math.exp(min(-z, 700))),
    "cauchy": lambda z: math.atan2(1, -z) / math.pi,
    "weibull": lambda z: -math.expm1(-math.exp(min(z, 700))),
}
# How far the recomputed curve may lie from the document's: the classic
# method's curve is of floats.
CURVE_TOLERANCE = {"classic": 2e-6, "ml": 1e-9}


def fitted_proportion(document, data_set):
    """The function that gives the fitted proportion at a level, from the
    set's intercept and slope as the method forms it (the classic method's
    a probit of the level); None where the set has no fit.  Raises
    PlotError when it does not give back the document's own curve."""
    method = document["method"]
    name = method["name"]
    fit = data_set["fit"]
    a, b = fit.get("intercept"), fit.get("slope")
    if a is None or b is None:
        return None
    sigmoid = "probit" if name == "classic" else method.get("sigmoid", "probit")
    cdf = SIGMOIDS.get(sigmoid)
    if cdf is None:
        raise PlotError("the residuals of the sigmoid %r cannot be formed" % sigmoid)
    guess = 0.0 if name == "classic" else fixed_guess(method) or 0.0
    lapse = fit.get("lapse")
    if lapse is None:
        lapse = (method.get("lapse") or {}).get("value", 0.0) if name == "ml" else 0.0
    log = sigmoid == "weibull"
    import numpy
    single = numpy.float32

    def model(x):
        return guess + (1 - guess - lapse) * cdf(a + b * x)

    def proportion(level):
        # The fit saw each level as the float that tarnwick reads, and a
        # Weibull fit the float of its logarithm.
        x = float(single(level))
        return model(float(single(math.log(x))) if log else x)

    tolerance = CURVE_TOLERANCE[name]
    for x, p in data_set["curve"]["points"]:
        if (log and x <= 0) or abs(model(math.log(x) if log else x) - p) > tolerance:
            raise PlotError("the residuals cannot be formed: the fitted curve of %s is not that "
                            "of its intercept and slope" % data_set.get("name",
                                                                      data_set.get("file")))
    return proportion


def deviance_residual(positives, trials, p):
    """The signed deviance residual of a level: the square root of its
    contribution to the binomial deviance, signed by observed less fitted
    (McCullagh & Nelder 1989, Generalized Linear Models, section 2.4)."""
    def term(observed, expected):
        return 0.0 if observed == 0 else observed * math.log(observed / expected)
    p = min(max(p, 1e-300), 1 - 1e-16)
    deviance = 2 * (term(positives, trials * p) + term(trials - positives, trials * (1 - p)))
    return math.copysign(math.sqrt(max(deviance, 0.0)), positives - trials * p)


def residual_values(document):
    """[(set number from 0, levels, residuals)] of the sets that have a fit;
    raises PlotError for a Bayesian document, which gives no posterior
    predictive distribution of the levels."""
    if is_bayes(document):
        raise PlotError("--panels residuals: the posterior predictive intervals of a Bayesian "
                        "fit are not in the results document (no data_sets[].levels[]"
                        ".predictive): draw the residuals of --method ml, or leave out "
                        "residuals")
    rows = []
    for k, data_set in enumerate(document["sets"]):
        proportion = fitted_proportion(document, data_set)
        if proportion is None:
            continue
        levels = [v["level"] for v in data_set["levels"]]
        residuals = [deviance_residual(v["positives"], v["trials"], proportion(v["level"]))
                     for v in data_set["levels"]]
        rows.append((k, levels, residuals))
    return rows


def draw_residuals(ax, document, style, xlabel, log=False):
    """The deviance residual of each level of each set, in the set's colour
    and marker, with lines at 0 and at +-2."""
    rows = residual_values(document)
    xs, ys = [], [2.0, -2.0]
    for k, levels, residuals in rows:
        colour, marker, linestyle = set_style(k)
        ax.plot(levels, residuals, color=colour, marker=marker, linestyle=linestyle,
                linewidth=0.6, markersize=math.sqrt(style.marker_area) * 0.6, alpha=0.9,
                zorder=3, gid="residuals-%d" % (k + 1))
        xs += levels
        ys += residuals
    ax.axhline(0, color=CRITERION_GREY, linewidth=0.8, zorder=1, gid="residuals-zero")
    for bound in (-2, 2):
        ax.axhline(bound, color=CRITERION_GREY, linestyle=":", linewidth=0.7, zorder=1)
    if log:
        ax.set_xscale("log")
        log_axis(ax.xaxis)
    if xs:
        if log:
            xs = [x for x in xs if x > 0]
            ax.set_xlim(min(xs) / 1.1, max(xs) * 1.1)
        else:
            ax.set_xlim(*padded(min(xs), max(xs)))
    top = max(abs(y) for y in ys) * 1.1
    ax.set_ylim(-top, top)
    ax.set_title("residuals")
    ax.set_xlabel(xlabel)
    ax.set_ylabel("deviance residual")
    strip_spines(ax)
