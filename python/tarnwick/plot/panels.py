"""The other panels: the spread of each set's own estimates, the Bayesian
method's posterior marginals of each set's parameters and the joint
posterior of its midpoint and width, and the residuals of each fit (for
the Bayesian method its posterior predictive intervals at each level)."""

import math

from .document import is_bayes
from .errors import PlotError
from .style import (CRITERION_GREY, fixed_guess, guess_rate, log_axis, padded, set_style,
                    strip_spines)

SPREAD_HEADINGS = {"threshold": "threshold", "gradient": "gradient",
                   "inverse_gradient": "1/gradient"}
# The parameters of a Bayesian set's posterior that the marginals show, in
# this order, where the document gives their density (a fixed rate has
# none).
PARAMETERS = (("midpoint", "midpoint m"), ("width", "width w"), ("lapse", "lapse rate"),
              ("guess", "guess rate"), ("eta", "overdispersion \u03b7"))
# The joint posterior of the midpoint and the width, drawn beside their
# marginals where the document gives it: the smallest regions that hold
# these shares of each set's posterior, the first drawn thick.
JOINT = ("midpoint_width", "m and w (50 %, 90 %)")
JOINT_SHARES = (0.5, 0.9)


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
    if any("midpoint_width" in s.get("posterior", {}) for s in document["sets"]):
        at = max(i for i, (name, _) in enumerate(shown) if name in ("midpoint", "width")) + 1 \
            if any(name in ("midpoint", "width") for name, _ in shown) else len(shown)
        shown.insert(at, JOINT)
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


def highest_density_levels(masses, shares):
    """The mass of a bin at which the bins of more mass than it first hold
    each share of the whole: the levels of the smallest regions that hold
    those shares."""
    ordered = sorted(masses, reverse=True)
    levels, total, at = [], 0.0, 0
    for share in shares:
        while at < len(ordered) and total < share:
            total += ordered[at]
            at += 1
        levels.append(ordered[max(0, at - 1)])
    return levels


def _contour_lines(x, y, z, level):
    """The lines of z (rows by y) at level, as lists of (x, y) points."""
    try:
        import contourpy
        generator = contourpy.contour_generator(x, y, z, line_type=contourpy.LineType.Separate)
        return [line.tolist() for line in generator.lines(level)]
    except ImportError:  # a matplotlib before 3.6, which has its own
        from matplotlib.figure import Figure
        made = Figure().add_subplot().contour(x, y, z, levels=[level])
        return [segment.tolist() for segment in made.allsegs[0]]


def joint_regions(posterior):
    """The outlines of the smallest regions that hold JOINT_SHARES of a
    set's joint posterior of m and w: for each share a list of closed lines
    of (m, w) points, traced on the grid of the bins' centres (a border of
    empty bins closes a region that reaches the rectangle's edge)."""
    import numpy
    joint = posterior["midpoint_width"]
    mass = numpy.asarray(joint["mass"], dtype=float)
    rows, columns = mass.shape
    m_low, m_high = joint["midpoint"]["low"], joint["midpoint"]["high"]
    w_low, w_high = joint["width"]["low"], joint["width"]["high"]
    hm, hw = (m_high - m_low) / rows, (w_high - w_low) / columns
    x = m_low + (numpy.arange(-1, rows + 1) + 0.5) * hm
    y = w_low + (numpy.arange(-1, columns + 1) + 0.5) * hw
    z = numpy.zeros((columns + 2, rows + 2))
    z[1:-1, 1:-1] = mass.T
    return [(share, _contour_lines(x, y, z, level))
            for share, level in zip(JOINT_SHARES,
                                    highest_density_levels(mass.ravel().tolist(), JOINT_SHARES))]


def draw_joint(ax, document, style, first_column):
    """The joint posterior of m and w of each set that the document gives
    it for: the outlines of its 50 % and 90 % regions in its colour and
    line, and its posterior maximum in its marker."""
    xs, ys = [], []
    for k, data_set in enumerate(document["sets"]):
        posterior = data_set.get("posterior", {})
        if "midpoint_width" not in posterior:
            continue
        colour, marker, linestyle = set_style(k)
        for share, lines in joint_regions(posterior):
            px, py = [], []
            for line in lines:
                px += [p[0] for p in line] + [math.nan]
                py += [p[1] for p in line] + [math.nan]
            xs += [v for v in px if not math.isnan(v)]
            ys += [v for v in py if not math.isnan(v)]
            ax.plot(px, py, color=colour, linestyle=linestyle,
                    linewidth=(1.4 if share == JOINT_SHARES[0] else 0.7) * style.line / 1.2,
                    zorder=3, gid="joint-%d-%d" % (round(share * 100), k + 1))
        fit = data_set["fit"]
        if fit.get("midpoint") is not None and fit.get("width") is not None:
            ax.plot([fit["midpoint"]], [fit["width"]], linestyle="none", marker=marker,
                    markersize=0.6 * style.threshold_size, markerfacecolor="white",
                    markeredgecolor=colour, markeredgewidth=1.0, zorder=4,
                    gid="joint-maximum-%d" % (k + 1))
            xs.append(fit["midpoint"])
            ys.append(fit["width"])
    # The axes span the outlines, which are what the panel shows.
    if xs:
        ax.set_xlim(*padded(min(xs), max(xs), 0.06))
        ax.set_ylim(*padded(min(ys), max(ys), 0.06))
    ax.set_title(JOINT[1])
    scales = {s.get("prior", {}).get("scale") for s in document["sets"]}
    log = " (log level)" if scales == {"log level"} else ""
    ax.set_xlabel("midpoint" + log)
    ax.set_ylabel("width" + log)
    ax.grid(color="#eeeeee", linewidth=0.6)
    ax.set_axisbelow(True)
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
        # The classic fit saw each level as the float that tarnwick reads;
        # the other methods fit the level in double precision, as the
        # document gives it, and a Weibull fit its logarithm.
        x = float(single(level)) if name == "classic" else level
        return model(math.log(x) if log else x)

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
    raises PlotError for a Bayesian document, whose residuals panel is its
    posterior predictive intervals."""
    if is_bayes(document):
        raise PlotError("--panels residuals: a Bayesian fit has no deviance residuals; its "
                        "posterior predictive intervals are drawn in their place")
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


def predictive_rows(document):
    """[(set number from 0, [(level, observed proportion, ci95, ci90 or
    None)])] of a Bayesian document's sets, the intervals from each level's
    posterior predictive distribution (None at a level that has none);
    raises PlotError when no level of any set has one."""
    rows = []
    for k, data_set in enumerate(document["sets"]):
        levels = [(v["level"], v["positives"] / v["trials"],
                   v["predictive"]["ci95"] if "predictive" in v else None,
                   v["predictive"]["ci90"] if "predictive" in v else None)
                  for v in data_set["levels"]]
        rows.append((k, levels))
    if not any(ci95 is not None for _, levels in rows for _, _, ci95, _ in levels):
        raise PlotError("--panels residuals: the results document gives no posterior "
                        "predictive intervals (%s[].levels[].predictive): run it again with "
                        "this tarnwick, or leave out residuals"
                        % ("conditions" if "conditions" in document and "data_sets" not in
                           document else "data_sets"))
    return rows


def _offsets(count, step):
    """The horizontal offsets in points of count sets' marks at one level,
    evenly about 0."""
    return [(k - (count - 1) / 2) * step for k in range(count)]


def stimulus_limits(ax, xs, log, span):
    """The stimulus axis of the residuals: that of the fits where span (the
    fits' span of levels) is given, else the levels' own."""
    if log:
        ax.set_xscale("log")
        log_axis(ax.xaxis)
    low, high = span if span is not None else (min(xs), max(xs))
    if log:
        ratio = (high / low) ** 0.04 if high > low else 2.0
        ax.set_xlim(low / ratio, high * ratio)
    else:
        ax.set_xlim(*padded(low, high))


def draw_predictive(ax, document, style, xlabel, log=False, span=None):
    """The posterior predictive check of a Bayesian document: at each level
    of each set the 95 % (thin) and 90 % (thick) intervals of the proportion
    that its trials there would give, overdispersion included, and the
    observed proportion in the set's marker (filled where it lies outside
    the 95 % interval); each set's marks moved sideways a little, so that
    sets at the same levels stay apart."""
    from matplotlib.transforms import offset_copy
    rows = predictive_rows(document)
    offsets = _offsets(len(rows), min(style.row_step, 24.0 / max(1, len(rows))))
    xs, ys = [], []
    outside = 0
    for (k, levels), offset in zip(rows, offsets):
        colour, marker, _ = set_style(k)
        shifted = offset_copy(ax.transData, fig=ax.figure, x=offset, units="points")
        for interval, width in ((2, 0.9), (3, 2.6)):
            px, py = [], []
            for level in levels:
                bounds = level[interval]
                if bounds is None:
                    continue
                px += [level[0], level[0], math.nan]
                py += [bounds[0], bounds[1], math.nan]
            ax.plot(px, py, color=colour, linewidth=width * style.line / 1.2,
                    solid_capstyle="butt", alpha=0.8 if interval == 3 else 1, zorder=2,
                    transform=shifted,
                    gid="predictive-%s-%d" % ("ci95" if interval == 2 else "ci90", k + 1))
        beyond = [level[2] is not None and not level[2][0] <= level[1] <= level[2][1]
                  for level in levels]
        outside += sum(beyond)
        ax.scatter([level[0] for level in levels], [level[1] for level in levels],
                   marker=marker, s=0.45 * style.marker_area, transform=shifted,
                   facecolors=[colour if b else "white" for b in beyond], edgecolors=colour,
                   linewidths=1.0, zorder=4, gid="observed-%d" % (k + 1))
        xs += [level[0] for level in levels]
        ys += [level[1] for level in levels] + [b for level in levels if level[2]
                                                for b in level[2]]
    stimulus_limits(ax, [x for x in xs if x > 0] if log else xs, log, span)
    low = min([guess_rate(document["method"])] + ys)
    ax.set_ylim(low - 0.03 * (1 - low), 1 + 0.03 * (1 - low))
    total = sum(1 for _, levels in rows for level in levels if level[2] is not None)
    ax.set_title("posterior predictive: %d of %d observed outside the 95 %%"
                 % (outside, total))
    ax.set_xlabel(xlabel)
    ax.set_ylabel("proportion")
    ax.grid(axis="y", color="#eeeeee", linewidth=0.6)
    ax.set_axisbelow(True)
    strip_spines(ax)


def draw_residuals(ax, document, style, xlabel, log=False, span=None):
    """The deviance residual of each level of each set, in the set's colour
    and marker, with lines at 0 and at +-2; for a Bayesian document the
    posterior predictive intervals of the levels (draw_predictive).  span
    gives the stimulus axis the limits of the fits'."""
    if is_bayes(document):
        draw_predictive(ax, document, style, xlabel, log, span)
        return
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
    if xs:
        stimulus_limits(ax, [x for x in xs if x > 0] if log else xs, log, span)
    elif log:
        ax.set_xscale("log")
        log_axis(ax.xaxis)
    top = max(abs(y) for y in ys) * 1.1
    ax.set_ylim(-top, top)
    ax.set_title("residuals")
    ax.set_xlabel(xlabel)
    ax.set_ylabel("deviance residual")
    strip_spines(ax)
