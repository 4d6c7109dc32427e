"""The figure as a whole: the title and the subtitle that names the model's
settings once, the legend of one entry per set, and the panels asked for,
each a row of the figure (its cells side by side as the width allows)."""

import math

from . import differences, fits, panels
from .document import DIFFERENCES, comparisons_of, is_bayes, is_table
from .errors import PlotError
from .style import (CAUTION_MARK, DEFAULT_TITLE, DEFAULT_XLABEL, Style, display_name,
                    file_label, legend, method_note, quiet, readable, set_style, text_width,
                    wrapped)

PANELS = ("fits", "differences", "spread", "marginals", "residuals")
DEFAULT_PANELS = ("fits", "differences")
LAYOUTS = ("stacked", "grid")
SIZES = ("single", "double")
XSCALES = ("linear", "log")


def set_names(document, names=None, labels=None):
    """The names of the sets as the figure shows them: the condition names
    of a table, else the data files without their folders (or the names
    given), each renamed by labels ({name: text}, the name a condition's,
    a file's as given or without its folders, or a set's number)."""
    table = is_table(document)
    sets = document["conditions" if table else "data_sets"]
    given = [s["name"] if table else s["file"] for s in sets] if names is None else list(names)
    shown = [given[k] if table else file_label(given[k]) for k in range(len(sets))]
    if not table and len(set(shown)) < len(shown):  # two files of one name: their paths
        shown = list(given)
    labels = dict(labels or {})
    for name, text in list(labels.items()):
        matches = [k for k in range(len(sets))
                   if name in (given[k], shown[k], str(k + 1))
                   or not table and name == file_label(sets[k]["file"])]
        if not matches:
            raise PlotError("--label %s=...: no %s is named %s; the %s are %s"
                            % (name, "condition" if table else "data set", readable(name),
                               "conditions" if table else "data sets",
                               ", ".join(readable(s) for s in shown)))
        for k in matches:
            shown[k] = text
    return [display_name(n) for n in shown]


def parse_labels(values):
    """The {name: text} of --label NAME=TEXT options; raises ValueError
    naming the one without "="."""
    labels = {}
    for value in values or ():
        name, equals, text = value.partition("=")
        if not equals or not name:
            raise ValueError(value)
        labels[name] = text
    return labels


def cautions_of(document, names):
    """The cautions of the run and of each set, as lines for standard error."""
    lines = ["%s %s" % (CAUTION_MARK, readable(c)) for c in document["cautions"]]
    sets = document["conditions" if is_table(document) else "data_sets"]
    for name, data_set in zip(names, sets):
        lines += ["%s %s: %s" % (CAUTION_MARK, name, readable(c)) for c in data_set["cautions"]]
    return lines


def build_figure(document, names=None, xlabel=DEFAULT_XLABEL, title=DEFAULT_TITLE, ylabel=None,
                 panels=None, layout="stacked", size=None, xscale="linear", labels=None,
                 subtitle=None):
    """The figure of a checked results document, as a matplotlib Figure.
    names gives the names of the data sets (by default the file names in
    the document, without their folders, or a table's condition names),
    labels renames some of them ({name: text}); ylabel the label of the
    proportion axis (by default "Proportion correct" when the method has a
    guess rate above 0, else "Proportion of positive responses"); panels
    the panels from the top (by default the fits and the differences);
    layout "grid" the fits as small multiples, one panel to a set; size
    "single" or "double" a journal's column or page width; xscale "log" a
    logarithmic stimulus axis; subtitle a text in place of the model's
    settings ("" for none).  Every text is shown as it is: a "$" in a file
    name or a label starts no mathematical formula."""
    import matplotlib
    style = Style(size)
    with matplotlib.rc_context(style.rc()), quiet():
        figure = _build_figure(document, set_names(document, names, labels), xlabel, title,
                               ylabel, tuple(panels or DEFAULT_PANELS), layout, style,
                               xscale == "log", subtitle)
        _fit_labels(figure)
        return figure


def _fit_labels(figure, passes=2):
    """The figure laid out, and each axis label or title that is wider than
    its panel or reaches out of the canvas broken into lines as wide as the
    panel, then laid out again: a narrow panel keeps its words inside."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    for _ in range(passes):
        canvas = FigureCanvasAgg(figure)
        canvas.draw()
        renderer = canvas.get_renderer()
        whole = figure.bbox
        changed = False
        for ax in figure.axes:
            if not ax.axison:
                continue
            for label in (ax.xaxis.label, ax.title):
                text = label.get_text()
                if not text:
                    continue
                box = label.get_window_extent(renderer)
                # As wide as the panel, and no wider than the canvas leaves
                # it about its centre.
                centre = 0.5 * (box.x0 + box.x1)
                room = min(ax.bbox.width * 1.1, 2 * min(centre - whole.x0, whole.x1 - centre) - 4)
                if box.x0 >= whole.x0 and box.x1 <= whole.x1 and box.width <= room:
                    continue
                lines = wrapped(" ".join(text.split()), label.get_fontsize(),
                                room * 72 / figure.dpi)
                if lines != text:
                    label.set_text(lines)
                    changed = True
        if not changed:
            return


def _view(document, names):
    """The document with its sets under "sets" and their names under
    "names", which the panels read."""
    view = dict(document)
    view["sets"] = document["conditions" if is_table(document) else "data_sets"]
    view["names"] = names
    view["largest_trials"] = max(v["trials"] for s in view["sets"] for v in s["levels"])
    return view


def _subtitle(view, subtitle, kinds):
    if subtitle is not None:
        return readable(subtitle)
    parts = [method_note(view["method"])]
    if "fits" not in kinds:
        return parts[0] + (" " + CAUTION_MARK if view["cautions"] else "")
    if any("spread" in s for s in view["sets"]):
        parts.append("bars: 95 %% %s of each threshold"
                     % ("credible intervals" if is_bayes(view) else "CIs"))
    if is_bayes(view) and any(s["curve"].get("band") for s in view["sets"]):
        parts.append("%s: 95 %% credible bands"
                     % ("shading" if len(view["sets"]) <= fits.MOST_SHADED_BANDS else "outlines"))
    parts.append("point area \u221d trials (largest %d)" % view["largest_trials"])
    text = "; ".join(parts)
    if view["cautions"]:
        text += " " + CAUTION_MARK
    return text


def _legend_entries(view, style):
    from matplotlib.lines import Line2D
    handles, labels = [], []
    for k, (name, data_set) in enumerate(zip(view["names"], view["sets"])):
        colour, marker, linestyle = set_style(k)
        handles.append(Line2D([], [], color=colour, marker=marker, linestyle=linestyle,
                              linewidth=style.line, markersize=math.sqrt(style.marker_area) * 0.7,
                              markeredgecolor="white", markeredgewidth=0.4))
        labels.append(name + (" " + CAUTION_MARK if data_set["cautions"] else ""))
    return handles, labels


def _legend_shape(labels, style, width):
    """The columns and rows of the legend of the sets within width points."""
    handle = 2.0 * style.small + 0.8 * style.small + 2.0 * style.small  # line, gap, spacing
    widest = max(text_width(label, style.small) for label in labels) + handle
    columns = max(1, min(len(labels), int((width - 2 * style.small) // widest)))
    return columns, -(-len(labels) // columns)


def _cells(view, kind):
    """The cells of a panel: (gid of its axes, what it draws) in turn."""
    sets = view["sets"]
    if kind == "fits":
        return [("fits-%d" % (k + 1), k) for k in range(len(sets))]
    if kind == "differences":
        if len(sets) > 2:
            return [("forest-axes-%s" % key, key) for key, _ in DIFFERENCES]
        prefix = "density-axes-" if is_bayes(view) else "hist-axes-"
        return [(prefix + key, key) for key, _ in DIFFERENCES]
    if kind == "spread":
        if not panels.has_spread(view):
            raise PlotError("--panels spread: the results document gives no set's spread "
                            "(%s[].spread): it comes with the bootstrap or the Bayesian "
                            "method" % ("conditions" if is_table(view) else "data_sets"))
        return [("spread-axes-%s" % key, key) for key, _ in DIFFERENCES]
    if kind == "marginals":
        return [("marginal-axes-%s" % name, (name, heading))
                for name, heading in panels.marginal_parameters(view)]
    return [("residuals-axes", None)]


def _row_height(view, kind, style, cells_in_row):
    """The height in inches of one row of a panel's cells."""
    point = 1 / 72
    legend_line = 1.45 * style.small * point
    if kind == "fits":
        return style.fits_height if cells_in_row == 0 else style.cell_height
    if kind == "differences":
        decorations = 2.2 * (style.font + style.small) * point + 0.25
        if len(view["sets"]) > 2:
            rows = len(comparisons_of(view))
            return decorations + 0.35 + 0.34 * rows * (style.font / 10) + 4 * legend_line
        return style.cell_height + 6 * legend_line + decorations * 0.5
    if kind == "spread":
        return 2.2 * (style.font + style.small) * point + 0.3 + 0.26 * len(view["sets"]) \
            * (style.font / 10)
    return style.cell_height


def _build_figure(document, names, xlabel, title, ylabel, kinds, layout, style, log, subtitle):
    from matplotlib.figure import Figure
    view = _view(document, names)
    xlabel, title = readable(xlabel), readable(title)
    ylabel = None if ylabel is None else readable(ylabel)
    for kind in kinds:
        if kind not in PANELS:
            raise PlotError("no panel %s: the panels are %s" % (kind, ", ".join(PANELS)))
    grid = layout == "grid" or fits.small_multiples(len(view["sets"]))
    width_points = style.width * 72
    point = 1 / 72

    # The heading: the title and the subtitle, wrapped to the width.
    heading_lines = []
    if title:
        heading_lines.append(("title", wrapped(title, style.large, width_points * 0.96),
                              style.large))
    subtitle = _subtitle(view, subtitle, kinds)
    if subtitle:
        heading_lines.append(("subtitle", wrapped(subtitle, style.small, width_points * 0.96),
                              style.small))
    # (a sliver where there is neither: no row of the grid may be empty)
    heading_height = max(0.05, sum((text.count("\n") + 1) * 1.3 * font + 0.4 * font
                                   for _, text, font in heading_lines) * point)
    handles, labels = _legend_entries(view, style)
    legend_columns, legend_rows = _legend_shape(labels, style, width_points)
    legend_height = (legend_rows * 1.55 * style.small + 1.2 * style.small) * point

    blocks = []  # (kind, cells, columns, row height)
    for kind in kinds:
        cells = _cells(view, kind)
        if kind == "fits" and not grid:
            blocks.append((kind, cells[:1], 1, _row_height(view, kind, style, 0)))
            continue
        if kind == "fits":
            columns = max(1, min(len(cells), int(style.width // (style.cell_width * 0.8))))
        elif kind == "residuals":
            columns = 1
        elif kind == "marginals":  # narrower cells: no legend under them
            columns = max(1, min(len(cells), int(style.width // (style.cell_width * 0.7))))
        else:
            columns = style.columns(len(cells))
        blocks.append((kind, cells, columns, _row_height(view, kind, style, columns)))
    heights = [heading_height, legend_height] + \
        [-(-len(cells) // columns) * row for _, cells, columns, row in blocks]
    figure = Figure(figsize=(style.width, sum(heights)), layout="constrained")
    # One grid of rows: the heading and the legend in axes of their own,
    # without axis, each panel in a grid of its cells.
    rows_grid = figure.add_gridspec(len(heights), 1, height_ratios=heights)
    header = figure.add_subplot(rows_grid[0], gid="heading")
    legend_part = figure.add_subplot(rows_grid[1], gid="legend-axes")
    for part in (header, legend_part):
        part.set_axis_off()

    # The heading's lines from the top, in points.
    from matplotlib.transforms import offset_copy
    down = 0.0
    for gid, text, font in heading_lines:
        down += 0.3 * font
        header.text(0.5, 1.0, text, ha="center", va="top", fontsize=font, gid=gid,
                    linespacing=1.2,
                    transform=offset_copy(header.transAxes, fig=figure, y=-down,
                                          units="points"))
        down += (text.count("\n") + 1) * 1.3 * font
    legend(legend_part, handles, labels, "fits-legend", loc="center", ncol=legend_columns,
           frameon=False, fontsize=style.small, handlelength=2.0, columnspacing=1.6,
           borderaxespad=0.1)

    span = fits.stimulus_span(view, range(len(view["sets"])), log)
    for i, (kind, cells, columns, _) in enumerate(blocks):
        rows = -(-len(cells) // columns)
        gridspec = rows_grid[i + 2].subgridspec(rows, columns)
        first = None
        for at, (gid, item) in enumerate(cells):
            row, column = divmod(at, columns)
            shared = {}
            if first is not None and kind in ("fits", "spread") or \
                    kind == "differences" and len(view["sets"]) > 2 and first is not None \
                    and row == 0:
                shared = {"sharey": first} if kind != "fits" else {"sharex": first,
                                                                      "sharey": first}
            if kind == "fits" and not grid:
                gid = "fits"
            ax = figure.add_subplot(gridspec[row, column], gid=gid, **shared)
            first = first or ax
            _draw_cell(ax, view, kind, item, style, xlabel, ylabel, log, span, grid,
                       column == 0)
            if kind == "fits" and at + columns < len(cells):
                ax.set_xlabel("")  # the stimulus axis named under the lowest panels
    return figure


def _draw_cell(ax, view, kind, item, style, xlabel, ylabel, log, span, grid, first_column):
    if kind == "fits":
        members = [item] if grid else list(range(len(view["sets"])))
        fits.draw_fits(ax, view, members, style, xlabel, ylabel, log=log, span=span,
                       y_label_shown=first_column)
        if grid:
            ax.set_title(view["names"][item], color=set_style(item)[0])
        return
    if kind == "differences":
        key = item
        heading = dict(DIFFERENCES)[key]
        if len(view["sets"]) > 2:
            differences.draw_forest(ax, view, view["names"], key, heading, first_column)
            return
        comparison = comparisons_of(view)[0]
        axis_label = differences._difference_axis(view, view["names"], comparison, heading)
        if is_bayes(view):
            differences.draw_density(ax, comparison, key, heading, axis_label)
        else:
            differences.draw_histogram(ax, view, comparison, key, heading, axis_label)
        return
    if kind == "spread":
        panels.draw_spread(ax, view, item, style, first_column)
        return
    if kind == "marginals":
        if item[0] == panels.JOINT[0]:
            panels.draw_joint(ax, view, style, first_column)
        else:
            panels.draw_marginal(ax, view, item[0], item[1], first_column)
        return
    panels.draw_residuals(ax, view, style, xlabel, log, span)
