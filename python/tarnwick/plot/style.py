"""The looks of the figure: the colours and markers of the sets, the sizes
of the figure and of its fonts, and how names and numbers are shown."""

import contextlib
import math
import os
import warnings

PROG = "tarnwick-plot"
DEFAULT_XLABEL = "Stimulus level"
# The label of the proportion axis: with a guess rate above 0 (a forced
# choice) the proportion is that of correct responses.
YLABEL_GUESSING = "Proportion correct"
YLABEL_OTHERWISE = "Proportion of positive responses"
DEFAULT_TITLE = "Psychometric functions fitted by tarnwick"

# The colours of the sets, in turn: Okabe and Ito's palette for readers
# with any of the common colour-vision deficiencies (Okabe & Ito 2008,
# "Color universal design"), less its yellow, which is too light on white.
COLOURS = ("#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#000000")
# The markers of the sets, in turn: twelve shapes, none a rotation of
# another that a small print would confuse.
MARKERS = ("o", "s", "^", "D", "v", "P", "X", "p", "h", "<", ">", "*")
# Where the colours come round again, the curves are dashed, then dotted:
# set k has colour k mod 7 and marker k mod 12, no two of the first 84 the
# same pair, and no two of the first 21 the same colour and line.
LINESTYLES = ("-", (0, (5, 2)), (0, (1.5, 1.5)))
# The most sets drawn in one panel of fits; more are drawn as small
# multiples, one panel to a set.
MOST_IN_ONE_PANEL = len(MARKERS)
CRITERION_GREY = "#555555"


def set_style(k):
    """The colour, marker and line style of set k (from 0)."""
    return (COLOURS[k % len(COLOURS)], MARKERS[k % len(MARKERS)],
            LINESTYLES[(k // len(COLOURS)) % len(LINESTYLES)])


MM = 1 / 25.4  # inches


class Style:
    """The size of the figure and of its texts.  The journal sizes are a
    column's width (85 mm) and a page's (175 mm), with no text below 7 pt
    at that size; without a size the figure is 10 inches wide, for the
    screen."""

    def __init__(self, size=None):
        self.size = size
        if size is None:
            self.width, self.font, self.small, self.large = 10.0, 10.0, 8.5, 13.0
            self.marker_area, self.line, self.fits_height = 110.0, 2.2, 5.2
            self.cell_width, self.cell_height = 3.0, 2.6
        else:
            self.width = {"single": 85, "double": 175}[size] * MM
            self.font, self.small, self.large = 8.0, 7.0, 9.0
            self.marker_area, self.line = 30.0, 1.2
            self.fits_height = 2.4 if size == "single" else 3.0
            self.cell_width, self.cell_height = 2.2, 1.7
        # The vertical distance between two sets' threshold intervals, in
        # points: more than a marker's height, so that no two touch.
        self.row_step = max(5.0, 0.75 * math.sqrt(self.marker_area)) + 1.0
        self.threshold_size = self.row_step - 1.5

    def rc(self):
        """matplotlib's settings of this size."""
        return {"font.size": self.font, "axes.titlesize": self.font,
                "axes.labelsize": self.font, "xtick.labelsize": self.small,
                "ytick.labelsize": self.small, "legend.fontsize": self.small,
                "legend.title_fontsize": self.small, "figure.titlesize": self.large,
                "text.parse_math": False, "axes.spines.top": False,
                "axes.spines.right": False}

    def columns(self, cells):
        """How many cells of a panel go in a row at this width."""
        return max(1, min(cells, int(self.width // self.cell_width)))


def readable(text):
    """text as it can be shown and written: the bytes of a file name that are
    not UTF-8 (which Python holds as lone surrogates) as U+FFFD, as tarnwick
    writes them into its document."""
    try:
        return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    except UnicodeEncodeError:  # a surrogate of a JSON escape such as "\\ud800"
        return "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in text)


def display_name(name):
    """A name for the legend: control characters as "?", and a name of
    more than 40 characters by its last 37 after "..."."""
    name = "".join("?" if ord(c) < 32 or ord(c) == 127 else c for c in readable(name))
    return name if len(name) <= 40 else "..." + name[-37:]


def file_label(path):
    """The name of a data file as the figure shows it: without its folders."""
    return os.path.basename(path.rstrip("/")) or path


def short_name(name):
    """A name of the differences' labels: of more than 24 characters by its
    first 21 and "..."."""
    return name if len(name) <= 24 else name[:21] + "..."


def as_printed(document):
    """The function that gives a document's number as the report holds it:
    the classic method's values are single-precision floats, and the report
    rounds the float itself, not the shortest decimal that names it."""
    if document["method"]["name"] == "classic":
        import numpy
        return lambda value: float(numpy.float32(value))
    return float


def fixed(value):
    """A number as the report gives it, to four places; one of 1e9 and more
    in exponent form, which keeps a legend narrow."""
    return "%.4f" % value if abs(value) < 1e9 else "%.4e" % value


def padded(low, high, fraction=0.04):
    pad = (high - low) * fraction
    if pad == 0:
        pad = 0.5 if low == 0 else abs(low) * 0.1
    return low - pad, high + pad


def text_entry():
    """An empty legend handle, for an entry that is text alone."""
    from matplotlib.lines import Line2D
    return Line2D([], [], linestyle="none", marker="none")


def legend(owner, handles, labels, gid, **options):
    """A legend with exactly these entries.  matplotlib leaves out entries
    whose label starts with "_", so each goes in with a prefix that is taken
    off again: a file named "_a.txt" keeps its entry."""
    made = owner.legend(handles, ["." + label for label in labels], **options)
    for text, label in zip(made.get_texts(), labels):
        text.set_text(label)
    made.set_gid(gid)
    return made


def log_axis(axis):
    """A logarithmic axis whose ticks read as plain numbers (0.01, 0.1, 1):
    the figure shows no formulas."""
    from matplotlib.ticker import FuncFormatter, NullFormatter
    axis.set_major_formatter(FuncFormatter(lambda value, _: "%g" % value))
    axis.set_minor_formatter(NullFormatter())


def strip_spines(ax):
    for side in ("top", "right"):
        ax.spines[side].set_visible(False)


@contextlib.contextmanager
def quiet():
    """A context without matplotlib's and numpy's warnings (a glyph missing
    from the font, a layout that does not fit): the figure is written all
    the same, and the user sees this program's messages alone."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


def is_real(value):
    if not isinstance(value, (int, float)) or isinstance(value, bool):
        return False
    try:
        return math.isfinite(value)
    except OverflowError:  # an integer of more than 308 digits
        return False


def fixed_guess(method):
    """The method's fixed guess rate, or None where it is fitted or absent."""
    guess = method.get("guess")
    if isinstance(guess, dict):
        return None if guess.get("fitted") else guess.get("value")
    return guess if is_real(guess) else None


def guess_rate(method):
    """The method's guess rate: 0 for the classic method, which has none, and
    for a guess rate that each set fits."""
    guess = fixed_guess(method)
    return guess if guess is not None else 0


def lapse_fitted(method):
    lapse = method.get("lapse")
    return isinstance(lapse, dict) and lapse.get("fitted") is True


def method_note(method):
    """A line naming the method and its model's settings, shown once under
    the title."""
    name = method.get("name")
    if name not in ("ml", "bayes"):
        return "classic probit fit"
    lapse = method.get("lapse")
    lapse = lapse if isinstance(lapse, dict) else {}
    bounds = lapse.get("range")
    if lapse.get("fitted") and isinstance(bounds, list) and len(bounds) == 2:
        lapse_text = "lapse rate fitted in [%s, %s]" % tuple(bounds)
    elif lapse.get("fitted") and lapse.get("prior"):
        lapse_text = "lapse rate fitted, prior %s" % lapse["prior"]
    elif lapse.get("fitted"):
        lapse_text = "lapse rate fitted"
    else:
        lapse_text = "lapse rate %s" % lapse.get("value", "?")
    if name == "ml":
        return "maximum-likelihood fit, %s, guess rate %s, %s" % (
            method.get("sigmoid", "?"), method.get("guess", "?"), lapse_text)
    parts = ["Bayesian fit"]
    if "sigmoid" in method:
        parts.append(str(method["sigmoid"]))
    if "guess" in method:
        guess = fixed_guess(method)
        parts.append("guess rate fitted" if guess is None else "guess rate %s" % guess)
    if "lapse" in method:
        parts.append(lapse_text)
    return ", ".join(parts)


def interval_words(document):
    """How the texts name an interval: a credible interval of the
    posterior for the Bayesian method, a confidence interval else."""
    return "credible interval" if document["method"]["name"] == "bayes" else "CI"


CAUTION_MARK = "\u2020"


_measuring = []  # the renderer that measures texts, made once


def text_width(text, size):
    """The width in points of a line of text at a font size."""
    from matplotlib.backends.backend_agg import RendererAgg
    from matplotlib.font_manager import FontProperties
    if not _measuring:
        _measuring.append(RendererAgg(10, 10, 72))  # at 72 dots per inch a dot is a point
    width, _, _ = _measuring[0].get_text_width_height_descent(text, FontProperties(size=size),
                                                              ismath=False)
    return width


def wrapped(text, size, width):
    """text broken at spaces into lines no wider than width points (a word
    wider than that alone on its line)."""
    lines, line = [], ""
    for word in text.split(" "):
        candidate = word if not line else line + " " + word
        if line and text_width(candidate, size) > width:
            lines.append(line)
            line = word
        else:
            line = candidate
    lines.append(line)
    return "\n".join(lines)
