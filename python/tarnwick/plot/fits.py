"""The panel of the fits: the observed proportions of each set, its fitted
curve (with the Bayesian method's 95 % credible band), its criterion and
its threshold with the threshold's 95 % interval, one row per set."""

import math

from .document import is_bayes
from .errors import PlotError
from .style import (CRITERION_GREY, MOST_IN_ONE_PANEL, YLABEL_GUESSING, YLABEL_OTHERWISE,
                    guess_rate, log_axis, padded, set_style, strip_spines)

# Below this many sets a Bayesian band is shaded; with more, overlapping
# shades turn muddy and each band is drawn as its outline.
MOST_SHADED_BANDS = 2


def interval_rows(sets, members):
    """The row of each set's threshold interval about its criterion, as a
    number of row steps: the sets that share a criterion spread evenly
    above and below it, in their order, so that no two bars touch."""
    rows = {}
    for k in members:
        criterion = sets[k]["criterion"]
        sharing = [j for j in members if sets[j]["criterion"] == criterion]
        rows[k] = sharing.index(k) - (len(sharing) - 1) / 2
    return rows


def stimulus_span(document, members, log):
    """The levels, curve points and threshold intervals that the stimulus
    axis must hold; raises PlotError for a level at or below 0 on a
    logarithmic axis."""
    sets = document["sets"]
    xs = []
    for k in members:
        data_set = sets[k]
        xs += [level["level"] for level in data_set["levels"]]
        xs += [c[0] for c in data_set["curve"]["points"]]
        if data_set["fit"]["threshold"] is not None:
            xs.append(data_set["fit"]["threshold"])
        spread = data_set.get("spread")
        if spread is not None:
            xs += [v for v in spread["threshold"]["ci95"] if v is not None]
    if log:
        for k in members:
            for level in document["sets"][k]["levels"]:
                if not level["level"] > 0:
                    raise PlotError("--xscale log needs stimulus levels above 0, and %s has "
                                    "the level %g: leave out --xscale log or give the levels "
                                    "as contrasts, not as their logarithms"
                                    % (document["names"][k], level["level"]))
        xs = [x for x in xs if x > 0]
    return min(xs), max(xs)


def proportion_limits(document, members):
    """The span of the proportion axis: from the guess rate of a forced
    choice (or 0) to 1, widened to any observed proportion or band below
    the guess rate."""
    low = guess_rate(document["method"])
    for k in members:
        data_set = document["sets"][k]
        low = min([low] + [v["positives"] / v["trials"] for v in data_set["levels"]]
                  + [b[0] for b in data_set["curve"].get("band", []) if b[0] is not None])
    return low, 1.0


def draw_fits(ax, document, members, style, xlabel, ylabel, log=False, span=None,
              y_label_shown=True):
    """The fits of the sets numbered members (from 0) in ax.  span gives the
    limits of the stimulus axis (by default those of these sets)."""
    from matplotlib.transforms import offset_copy
    sets = document["sets"]
    method = document["method"]
    criteria = [sets[k]["criterion"] for k in members]
    shared_criterion = len(set(criteria)) == 1
    largest = document["largest_trials"]
    rows = interval_rows(sets, members)
    shaded = len(members) <= MOST_SHADED_BANDS
    for k in members:
        data_set = sets[k]
        n = k + 1
        colour, marker, linestyle = set_style(k)
        levels = data_set["levels"]
        x = [level["level"] for level in levels]
        p = [level["positives"] / level["trials"] for level in levels]
        # Marker area in proportion to the number of trials.
        area = [style.marker_area * level["trials"] / largest for level in levels]
        ax.scatter(x, p, s=area, marker=marker, color=colour, alpha=0.85, edgecolors="white",
                   linewidths=0.5, zorder=3, gid="points-%d" % n)
        curve = data_set["curve"]["points"]
        if curve:
            ax.plot([c[0] for c in curve], [c[1] for c in curve], color=colour,
                    linestyle=linestyle, linewidth=style.line, zorder=2, gid="curve-%d" % n)
            band = data_set["curve"].get("band") if is_bayes(document) else None
            if band:
                lower = [b[0] for b in band]
                upper = [b[1] for b in band]
                if shaded:
                    ax.fill_between([c[0] for c in curve], lower, upper, color=colour,
                                    alpha=0.18, linewidth=0, zorder=1.5, gid="band-%d" % n)
                else:  # the two edges of the band, as one line broken between them
                    xs_band = [c[0] for c in curve]
                    ax.plot(xs_band + [math.nan] + xs_band,
                            [math.nan if v is None else v for v in lower] + [math.nan]
                            + [math.nan if v is None else v for v in upper],
                            color=colour, alpha=0.6, linewidth=0.5 * style.line,
                            linestyle=linestyle, zorder=1.5, gid="band-%d" % n)
        criterion = data_set["criterion"]
        # The threshold and its interval on the set's own row: its criterion
        # moved up or down by whole row steps, in points, whatever the size
        # of the panel.
        row = offset_copy(ax.transData, fig=ax.figure, y=rows[k] * style.row_step,
                          units="points")
        threshold = data_set["fit"]["threshold"]
        if threshold is not None and (not log or threshold > 0):
            ax.plot([threshold, threshold], [0, criterion], color=colour, linestyle=":",
                    linewidth=0.8 * style.line, zorder=2, gid="threshold-line-%d" % n)
            ax.plot([threshold], [criterion], transform=row, linestyle="none", marker=marker,
                    markersize=style.threshold_size, markerfacecolor="white",
                    markeredgecolor=colour, markeredgewidth=1.2, zorder=5,
                    gid="threshold-%d" % n)
        spread = data_set.get("spread")
        if spread is not None:
            low, high = spread["threshold"]["ci95"]
            if low is not None and high is not None and (not log or low > 0):
                ax.plot([low, high], [criterion, criterion], transform=row, color=colour,
                        linewidth=max(1.0, 0.7 * style.line), solid_capstyle="butt",
                        marker="|", markersize=style.threshold_size - 1,
                        markeredgewidth=max(1.0, 0.7 * style.line), zorder=4,
                        gid="threshold-ci95-%d" % n)
        if k == members[0] or not shared_criterion:
            gid = "criterion" if shared_criterion else "criterion-%d" % n
            ax.axhline(criterion, color=CRITERION_GREY if shared_criterion else colour,
                       linestyle="--", linewidth=0.6 * style.line, zorder=1, gid=gid)

    if log:
        ax.set_xscale("log")
        log_axis(ax.xaxis)
    low, high = span or stimulus_span(document, members, log)
    if log:
        ratio = (high / low) ** 0.04 if high > low else 2.0
        ax.set_xlim(low / ratio, high * ratio)
    else:
        ax.set_xlim(*padded(low, high))
    bottom, top = proportion_limits(document, members)
    pad = 0.03 * (top - bottom)
    ax.set_ylim(bottom - pad, top + pad)
    first = math.ceil(round(bottom * 10, 9)) / 10
    ticks = [t / 10 for t in range(round(first * 10), 11)]
    step = 2 if style.size == "single" and len(ticks) > 6 else 1
    ax.set_yticks(ticks[::-1][::step][::-1])
    ax.set_xlabel(xlabel)
    if y_label_shown:
        ax.set_ylabel(ylabel if ylabel is not None else
                      YLABEL_GUESSING if guess_rate(method) > 0 else YLABEL_OTHERWISE)
    ax.grid(color="#e4e4e4", linewidth=0.6)
    ax.set_axisbelow(True)
    strip_spines(ax)


def small_multiples(count):
    """Whether the fits of count sets are drawn one panel to a set."""
    return count > MOST_IN_ONE_PANEL
