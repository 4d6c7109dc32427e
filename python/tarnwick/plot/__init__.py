"""tarnwick.plot: the figure of a tarnwick run, drawn from its results
document or from a result of tarnwick.fit() or tarnwick.compare() (draw);
the program tarnwick-plot runs it.

The figure is one file of panels, from the top as --panels lists them
(by default fits,differences), under a title, a subtitle that names the
method and its model's settings once, and a legend of one entry per data
set or condition (its colour, marker and line):
    fits         the observed proportions of each set, in its own colour and
                 marker, as points whose area grows with the number of
                 trials, the fitted curves (the Bayesian method's with their
                 95 % credible band), the criterion line and each set's
                 threshold with its 95 % interval, one row per set about
                 the criterion; with --layout grid, or for more than 12
                 sets, one panel to a set (small multiples)
    differences  the differences of threshold, gradient and 1/gradient: for
                 two sets the bootstrap's histogram of the replicate
                 differences or the Bayesian posterior density, with the
                 estimate (or median) and the 95 % and 90 % intervals; for
                 more sets a forest plot of every comparison
    spread       each set's own threshold, gradient and 1/gradient with
                 their 95 % and 90 % intervals, a row per set
    marginals    the Bayesian posterior density of each set's parameters,
                 and beside them the 50 % and 90 % regions of the joint
                 posterior of midpoint and width
    residuals    the deviance residual of each level (classic and
                 maximum-likelihood fits); for the Bayesian method the
                 posterior predictive intervals of each level's proportion
                 with the observed one
Cautions are kept out of the figure: a mark (a dagger) after a set's name
or the subtitle, and the text on standard error.

The figure is built by build_figure(document, ...), which returns a
matplotlib Figure without drawing it, so that its contents can be inspected.
Its artists carry these gids:
    fits, fits-K                 the axes of the fits (one panel, or set K's)
    hist-axes-KEY, density-axes-KEY, forest-axes-KEY   the axes of each
                                 difference
    spread-axes-KEY, marginal-axes-P, residuals-axes   the other panels' axes
    points-K, curve-K, band-K    observed points, fitted curve and credible
                                 band of set K
    threshold-K, threshold-line-K   threshold marker and its drop line
    threshold-ci95-K             the 95 % interval of set K's threshold, on
                                 its row
    criterion, criterion-K       the criterion line (shared, or set K's)
    title, subtitle, fits-legend, legend-KEY   the texts and legends
    hist-KEY-I, beyond-KEY-low, beyond-KEY-high, estimate-KEY, ci95-KEY,
    ci90-KEY, density-KEY, density-fill-KEY, median-KEY   the marks of two
                                 sets' differences
    forest-estimate-KEY-C, forest-ci95-KEY-C, forest-ci90-KEY-C,
    forest-value-KEY-C, zero-KEY  the rows of a forest plot
    spread-estimate-KEY-K, spread-ci95-KEY-K, spread-ci90-KEY-K   the rows
                                 of the spread
    marginal-P-K, marginal-median-P-K   set K's posterior density of P
    joint-50-K, joint-90-K, joint-maximum-K   the outlines of set K's 50 %
                                 and 90 % regions of m and w (in the axes
                                 marginal-axes-midpoint_width) and its
                                 posterior maximum
    residuals-K, residuals-zero  set K's residuals and the line at 0
    predictive-ci95-K, predictive-ci90-K, observed-K   set K's posterior
                                 predictive intervals at its levels and
                                 its observed proportions
where K is the number of the set (from 1), KEY is threshold, gradient or
inverse_gradient, P a parameter (midpoint, width, lapse, guess, eta) and C
the index of the comparison in the document's "comparisons", from 0.

The package's modules, by job: document (reading and checking a results
document), running (running tarnwick), style (palette, sizes, names and
numbers), caption (the text beside the figure), fits, differences and panels (the panels), layout (the figure as a
whole and its legend), output (the file), cli (the command line) and
notebook (draw, the figure of a result).
"""

from .caption import caption_lines
from .document import (check_document, comparisons_of, is_bayes, is_table, load_document,
                       parse_document, schema_validator)
from .errors import Interrupted, PlotError, TarnwickFailed
from .layout import PANELS, build_figure, cautions_of, set_names
from .output import render, write_output
from .running import find_tarnwick, run_tarnwick
from .style import (COLOURS, DEFAULT_TITLE, DEFAULT_XLABEL, MARKERS, PROG, Style, display_name,
                    readable, set_style)
from .cli import main, project_version
from .notebook import draw

__all__ = ["COLOURS", "DEFAULT_TITLE", "DEFAULT_XLABEL", "Interrupted", "MARKERS", "PANELS",
           "PROG", "PlotError", "Style", "TarnwickFailed", "build_figure", "caption_lines",
           "cautions_of", "check_document", "comparisons_of", "display_name", "draw", "find_tarnwick",
           "is_bayes", "is_table", "load_document", "main", "parse_document", "project_version",
           "readable", "render", "run_tarnwick", "schema_validator", "set_names", "set_style",
           "write_output"]
