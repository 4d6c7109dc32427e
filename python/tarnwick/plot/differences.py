"""The panel of the differences between sets: for two sets the
distribution that the method gives of each difference (the bootstrap's as a
histogram of the replicates, the Bayesian method's as the posterior
density); for more, a forest plot of every comparison."""

import math
import textwrap

from .document import DRAW_LIMIT, comparisons_of, is_bayes, is_table
from .style import (CRITERION_GREY, as_printed, fixed, interval_words, legend, padded,
                    readable, short_name, strip_spines, text_entry)

DIFFERENCE_AXIS = "%s (set 2 \u2212 set 1)"


def _small():
    """The size of the small texts: that of the legends."""
    import matplotlib
    return matplotlib.rcParams["legend.fontsize"]


# The part of the replicates that the bins cover when the tails are long:
# the central 99 %, but no more than twice the width of the central 90 %
# beyond each end of it.  A refit whose slope comes out near 0 gives a
# 1/gradient of 1e18 (and a threshold difference of a ratio's tails), and
# bins over the whole range would be too many to hold or squeeze the rest of
# the distribution into one.
CENTRAL = (0.005, 0.05, 0.95, 0.995)
TAIL_WIDTHS = 2
# The number of bins: numpy's "auto" rule (the smaller of the
# Freedman-Diaconis and Sturges widths) when it gives 10 to 50, else 30
# (10 for fewer than 100 replicates).
FEWEST_BINS, MOST_BINS = 10, 50


def histogram_range(values, marks):
    """The range (low, high) that the bins of the sorted replicates cover:
    the central part widened to hold the marks (the estimate and the ends of
    the intervals), and at each end on to the extreme replicate when that
    lies no further beyond it than half its width.  Replicates beyond DRAW_LIMIT are always
    left out."""
    import numpy
    q = [float(v) for v in numpy.quantile(numpy.clip(values, -DRAW_LIMIT, DRAW_LIMIT), CENTRAL)]
    width = q[2] - q[1]
    low = max(q[0], q[1] - TAIL_WIDTHS * width)
    high = min(q[3], q[2] + TAIL_WIDTHS * width)
    low, high = min([low] + marks), max([high] + marks)
    reach = (high - low) / 2
    if values[0] >= max(low - reach, -DRAW_LIMIT):
        low = min(low, float(values[0]))
    if values[-1] <= min(high + reach, DRAW_LIMIT):
        high = max(high, float(values[-1]))
    return low, high


def histogram_edges(values, low, high):
    """The bin edges over [low, high] of the sorted replicates within it."""
    import numpy
    if low == high:
        return numpy.array(padded(low, high, 0.0))
    count = len(values)
    iqr = float(numpy.subtract(*numpy.quantile(values, (0.75, 0.25)))) if count else 0.0
    sturges = float(values[-1] - values[0]) / (math.log2(count) + 1) if count else 0.0
    width = min(2 * iqr * count ** (-1 / 3), sturges) if iqr > 0 else sturges
    ratio = (high - low) / width if width > 0 else 0.0
    bins = math.ceil(ratio) if ratio <= MOST_BINS else 0
    if not FEWEST_BINS <= bins <= MOST_BINS:
        bins = 30 if count >= 100 else 10
    return numpy.linspace(low, high, bins + 1)


def _difference_axis(document, names, comparison, heading):
    """The label of a difference's axis: set 2 less set 1 for two files, the
    second condition's name less the first's for a table."""
    if not is_table(document):
        return DIFFERENCE_AXIS % heading
    return "%s (%s)" % (heading, _comparison_label(names, comparison))


def _comparison_label(names, comparison):
    return "%s \u2212 %s" % (short_name(names[comparison["second"]]),
                             short_name(names[comparison["first"]]))


def _interval_lines(ax, key, summary, handles, labels, words, printed=float):
    """The 95 % and 90 % intervals of a summary as vertical lines, each
    with its legend entry."""
    for interval, style, colour, percent in (("ci95", "--", "#c03030", 95),
                                             ("ci90", ":", "#303030", 90)):
        low, high = summary[interval]
        if low is None or high is None:
            handles.append(text_entry())
            labels.append("%d %% %s undefined" % (percent, words))
            continue
        line, = ax.plot([low, low, math.nan, high, high], [0, 1, math.nan, 0, 1],
                        transform=ax.get_xaxis_transform(), color=colour, linestyle=style,
                        linewidth=1.6, zorder=4, gid="%s-%s" % (interval, key))
        handles.append(line)
        labels.append("%d %% %s [%s, %s]" % (percent, words, fixed(printed(low)),
                                               fixed(printed(high))))


def _finish_difference_axes(ax, key, heading, axis_label, ylabel, handles, labels):
    ax.set_title(heading)
    ax.set_xlabel(axis_label)
    ax.set_ylabel(ylabel)
    ax.margins(y=0.05)
    strip_spines(ax)
    _legend_below(ax, handles, labels, "legend-%s" % key)


def _legend_below(ax, handles, labels, gid):
    """A panel's legend under its axis label, at a distance in points
    whatever the height of the panel."""
    import matplotlib
    from matplotlib.transforms import offset_copy
    below = 1.3 * (matplotlib.rcParams["font.size"] + _small()) + 12
    legend(ax, handles, labels, gid, loc="upper center", bbox_to_anchor=(0.5, 0),
           bbox_transform=offset_copy(ax.transAxes, fig=ax.figure, y=-below, units="points"),
           frameon=False, fontsize=_small(), handlelength=1.6, borderaxespad=0)


def draw_histogram(ax, document, comparison, key, heading, axis_label):
    import numpy
    printed = as_printed(document)
    bootstrap = comparison["summary"]
    summary = bootstrap[key]
    values = numpy.sort(numpy.asarray(bootstrap["replicates"][key], dtype=float))
    estimate = comparison["differences"][key]
    handles, labels = [], []
    marks = [v for v in [estimate] + summary["ci95"] + summary["ci90"] if v is not None]
    if len(values):
        low, high = histogram_range(values, marks)
        below = int(numpy.searchsorted(values, low, side="left"))
        above = len(values) - int(numpy.searchsorted(values, high, side="right"))
        inner = values[below:len(values) - above]
        edges = histogram_edges(inner, low, high)
        counts, edges = numpy.histogram(inner, bins=edges)
        bars = ax.bar(edges[:-1], counts, width=numpy.diff(edges), align="edge",
                      color="#9bbfd9", edgecolor="#4a7fa6", linewidth=0.5, zorder=2)
        for i, bar in enumerate(bars):
            bar.set_gid("hist-%s-%d" % (key, i))
        handles.append(bars.patches[0])
        sd = summary["sd"]
        labels.append("%d replicates, SD %s" % (len(values), "undefined" if sd is None
                                                else fixed(printed(sd))))
        # The replicates beyond the bins: a count at each edge, and how far
        # they reach in the legend.
        for count, side, x, align, text, end in (
                (below, "low", 0.0, "left", "\u2190 %d", values[0]),
                (above, "high", 1.0, "right", "%d \u2192", values[-1])):
            if count:
                ax.text(x, 0.98, text % count, transform=ax.transAxes, ha=align, va="top",
                        fontsize=_small(), color="#303030", gid="beyond-%s-%s" % (key, side))
                handles.append(text_entry())
                labels.append("%d %s the bins, to %.4g" % (count, "below" if side == "low"
                                                           else "above", printed(end)))
        marks += [float(edges[0]), float(edges[-1])]
    else:
        handles.append(text_entry())
        labels.append("no replicates")

    if estimate is not None:
        line = ax.axvline(estimate, color="black", linewidth=1.8, zorder=3, gid="estimate-%s" % key)
        handles.append(line)
        labels.append("estimate %s" % fixed(printed(estimate)))
    else:
        handles.append(text_entry())
        labels.append("no estimate")

    _interval_lines(ax, key, summary, handles, labels, "CI", printed)

    if marks:
        ax.set_xlim(*padded(min(marks), max(marks)))
    _finish_difference_axes(ax, key, heading, axis_label, "replicates", handles, labels)


DENSITY_COLOUR, DENSITY_EDGE = "#9bbfd9", "#2f6690"


def draw_density(ax, comparison, key, heading, axis_label):
    """The posterior density of a difference, as the document gives it:
    the masses of equal bins from low to high, drawn as the density at
    each bin's centre (held to the ends of the range), with the median and
    the credible intervals marked."""
    posterior = comparison["summary"][key]
    if "density" not in posterior:  # no posterior, for the reason given
        ax.set_xticks([])
        ax.set_yticks([])
        ax.text(0.5, 0.5, textwrap.fill("none: %s" % readable(posterior["reason"]), 28),
                transform=ax.transAxes, ha="center", va="center", fontsize=_small(),
                gid="no-density-%s" % key)
        _finish_difference_axes(ax, key, heading, axis_label, "posterior density", [], [])
        return
    density = posterior["density"]
    low, high, masses = density["low"], density["high"], density["mass"]
    width = (high - low) / len(masses)
    handles, labels = [], []
    if width > 0:
        x = [low] + [low + (i + 0.5) * width for i in range(len(masses))] + [high]
        heights = [m / width for m in masses]
        y = heights[:1] + heights + heights[-1:]
    else:  # all the mass at one value: a spike of unit area on a narrow base
        base = padded(low, high, 0.0)
        spread = (base[1] - base[0]) / 100
        x, y = [low - spread, low, low, high + spread], [0, 0, 1 / (2 * spread), 0]
    ax.fill_between(x, y, color=DENSITY_COLOUR, alpha=0.8, linewidth=0, zorder=2,
                    gid="density-fill-%s" % key)
    line, = ax.plot(x, y, color=DENSITY_EDGE, linewidth=1.2, zorder=3, gid="density-%s" % key)
    sd = posterior["sd"]
    handles.append(line)
    labels.append("posterior, SD %s" % ("undefined" if sd is None else fixed(sd)))
    median = posterior["median"]
    if median is not None:
        mark = ax.axvline(median, color="black", linewidth=1.8, zorder=3, gid="median-%s" % key)
        handles.append(mark)
        labels.append("posterior median %s" % fixed(median))
    else:
        handles.append(text_entry())
        labels.append("no posterior median")
    _interval_lines(ax, key, posterior, handles, labels, "credible interval")
    positive = posterior["p_positive"]
    handles.append(text_entry())
    labels.append("P(difference > 0) = %s" % ("undefined" if positive is None
                                              else "%.4f" % positive))
    marks = [v for v in [low, high, median] + posterior["ci95"] + posterior["ci90"]
             if v is not None]
    ax.set_xlim(*padded(min(marks), max(marks)))
    ax.set_ylim(bottom=0)
    _finish_difference_axes(ax, key, heading, axis_label, "posterior density", handles, labels)


def draw_forest(ax, document, names, key, heading, first_column):
    """The differences of every comparison of a table as a forest plot: a
    row for each, from the top in the order of the document, with its
    estimate (the posterior median for the Bayesian method) and its 95 %
    and 90 % intervals, and a line at 0."""
    printed = as_printed(document)
    bayes = is_bayes(document)
    words = interval_words(document)
    comparisons = comparisons_of(document)
    xs = [0.0]
    for i, comparison in enumerate(comparisons):
        summary = comparison["summary"][key]
        centre = summary["median"] if bayes else comparison["differences"][key]
        for interval, width, colour in (("ci95", 1.4, "#303030"), ("ci90", 4.5, "#4a7fa6")):
            low, high = summary[interval]
            if low is None or high is None:
                continue
            ax.plot([low, high], [i, i], color=colour, linewidth=width,
                    solid_capstyle="butt", zorder=2 if interval == "ci95" else 3,
                    gid="forest-%s-%s-%d" % (interval, key, i))
            xs += [low, high]
        if centre is not None:
            ax.plot([centre], [i], linestyle="none", marker="D", markersize=7,
                    markerfacecolor="white", markeredgecolor="black", markeredgewidth=1.6,
                    zorder=4, gid="forest-estimate-%s-%d" % (key, i))
            xs.append(centre)
        ends = [None if v is None else fixed(printed(v)) for v in summary["ci95"]]
        text = ("no estimate" if centre is None else fixed(printed(centre))) + \
            " [%s, %s]" % tuple("undefined" if v is None else v for v in ends)
        ax.text(0.5, i - 0.22, text, transform=ax.get_yaxis_transform(), ha="center",
                va="bottom", fontsize=_small(), color="#303030", zorder=5,
                bbox={"facecolor": "white", "edgecolor": "none", "alpha": 0.75, "pad": 1},
                gid="forest-value-%s-%d" % (key, i))
    ax.axvline(0, color=CRITERION_GREY, linestyle="--", linewidth=1.1, zorder=1,
               gid="zero-%s" % key)
    ax.set_xlim(*padded(min(xs), max(xs), 0.08))
    ax.set_ylim(len(comparisons) - 0.4, -0.7)
    ax.set_yticks(range(len(comparisons)))
    if first_column:
        ax.set_yticklabels([_comparison_label(names, c) for c in comparisons])
    else:
        ax.tick_params(labelleft=False)
    ax.grid(axis="x", color="#eeeeee", linewidth=0.8)
    ax.set_axisbelow(True)
    from matplotlib.lines import Line2D
    handles = [Line2D([], [], linestyle="none", marker="D", markersize=7,
                      markerfacecolor="white", markeredgecolor="black", markeredgewidth=1.6),
               Line2D([], [], color="#303030", linewidth=1.4),
               Line2D([], [], color="#4a7fa6", linewidth=4.5),
               Line2D([], [], color=CRITERION_GREY, linestyle="--", linewidth=1.1)]
    labels = ["posterior median" if bayes else "estimate", "95 %% %s" % words,
              "90 %% %s" % words, "no difference"]
    ax.set_title(heading, fontsize=None)
    ax.set_xlabel("%s (second \u2212 first)" % heading, fontsize=_small())
    strip_spines(ax)
    _legend_below(ax, handles, labels, "legend-%s" % key)
