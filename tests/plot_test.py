#!/usr/bin/python3
"""Tests of tarnwick-plot, of the schema of the results document, of the
manual page and of the installation.

    plot_test.py CASE TARNWICK SOURCE-DIR [BUILD-DIR]
    plot_test.py --list

Each function marked @plot_case is a case, named for the function without
its prefix case_; --list prints their names, one a line, which is how
plot.cmake registers them with CTest.

Each case runs in a fresh temporary folder.  The figures are checked through
the matplotlib Figure that tarnwick-plot builds (its package tarnwick.plot
is loaded from python/): the artists carry gids such as "points-1", "curve-2",
"threshold-1", "hist-threshold-0" or "ci95-gradient", so that the tests see
what a reader sees: where the points, curves and markers lie, how many
replicates the bars hold, where the intervals are marked and what the
legends say.  The written files are checked as files (SVG parsed as XML,
PNG and PDF by their first bytes).

The results documents come from document_for(case), which runs
tarnwick --json on the case's data files; the numbers are checked against
the text report of the same run.

Exit status 0 when every check passed, 1 when one failed, 77 (skipped) when
a module or program the case needs is missing.
"""

import copy
import importlib
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

SKIPPED = 77

LISTING = sys.argv[1:] == ["--list"]
if LISTING:
    case_name, TARNWICK, SOURCE, BUILD = None, "", "", None
else:
    case_name = sys.argv[1]
    TARNWICK, SOURCE = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    BUILD = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
PLOT = os.path.join(SOURCE, "tools", "tarnwick-plot")
SCHEMA = os.path.join(SOURCE, "doc", "tarnwick-results.schema.json")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "plot")
EXAMPLES = os.path.join(SOURCE, "examples")

# The runs of the cases: data files and replication count (None: the
# default).  Falling curves with two criteria and varying trials; the same
# data with the levels of the second file listed from high to low, whose
# curve must be drawn over the same span as in rising order.
CASES = {
    "examples": (os.path.join(EXAMPLES, "baseline.txt"), os.path.join(EXAMPLES, "adapted.txt"),
                 None),
    "falling": (os.path.join(FIXTURES, "falling_1.txt"), os.path.join(FIXTURES, "falling_2.txt"),
                "200"),
    "falling_descending": (os.path.join(FIXTURES, "falling_1.txt"),
                    os.path.join(FIXTURES, "falling_descending.txt"), "200"),
}
KEYS = ("threshold", "gradient", "inverse_gradient")
REPORT_KEYS = {"threshold": "threshold", "gradient": "gradient", "1/gradient": "inverse_gradient"}

failures = 0

# The cases by name, in the order of their definitions.
CASE_FUNCTIONS = {}


def plot_case(function):
    """Registers a case under the function's name without its prefix case_."""
    assert function.__name__.startswith("case_")
    CASE_FUNCTIONS[function.__name__[len("case_"):]] = function
    return function


def fail(message):
    global failures
    print("FAIL: %s" % message, file=sys.stderr)
    failures += 1


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def need_module(name):
    try:
        return importlib.import_module(name)
    except ImportError:
        print("SKIP: the Python module %s is not installed" % name)
        sys.exit(SKIPPED)


def need_program(name):
    if not shutil.which(name):
        print("SKIP: %s is not installed" % name)
        sys.exit(SKIPPED)


def strict_json(text):
    """JSON as the standard has it: NaN and Infinity are no numbers."""
    def reject(name):
        raise ValueError("%s in a JSON document" % name)
    return json.loads(text, parse_constant=reject)


# ---------------------------------------------------------------------------
# Documents and runs.

def copy_data(case, directory):
    """Copies the data files of a case into directory; their names and the
    tarnwick arguments after them."""
    file1, file2, replications = CASES[case]
    names = []
    for path in (file1, file2):
        shutil.copy(path, directory)
        names.append(os.path.basename(path))
    return names, [replications] if replications else []


def run_text_report(case):
    """The text report and the two plot-data files of a case's run."""
    with tempfile.TemporaryDirectory() as directory:
        names, extra = copy_data(case, directory)
        done = subprocess.run([TARNWICK] + names + extra, cwd=directory, capture_output=True,
                              text=True, check=False)
        if done.returncode != 0:
            raise SystemExit("tarnwick on %s ended with status %d" % (case, done.returncode))
        curves = []
        for k in (1, 2):
            with open(os.path.join(directory, "fitted_curve%d.txt" % k)) as file:
                curves.append(file.read())
        return done.stdout, curves


def document_for(case):
    """The results document of a case's run, as tarnwick --json writes it."""
    with tempfile.TemporaryDirectory() as directory:
        names, extra = copy_data(case, directory)
        target = os.path.join(directory, "results.json")
        done = subprocess.run([TARNWICK, "--json", target] + names + extra, cwd=directory,
                              capture_output=True, check=False)
        if done.returncode not in (0, 2):
            raise SystemExit("tarnwick --json on %s ended with status %d"
                             % (case, done.returncode))
        with open(target) as file:
            return strict_json(file.read())


# ---------------------------------------------------------------------------
# Variants of a document.

def ml_document():
    """A document of the maximum-likelihood method as tarnwick --json writes
    it: the 2AFC example with a fitted lapse rate and small data sets whose
    refits often have no finite estimate."""
    with tempfile.TemporaryDirectory() as directory:
        small = os.path.join(directory, "small.txt")
        with open(small, "w") as file:
            file.write("6 0.75\n-2.5 20 11\n-2.2 20 12\n-1.9 20 14\n-1.6 20 17\n-1.3 20 19\n"
                       "-1.0 20 20\n")
        target = os.path.join(directory, "results.json")
        done = subprocess.run([TARNWICK, "--method", "ml", "--afc", "2", "--lapse", "fit",
                               "--json", target, os.path.join(EXAMPLES, "2afc_observer_a.txt"),
                               small, "300"], cwd=directory, capture_output=True, check=False)
        if done.returncode != 0:
            raise SystemExit("tarnwick --method ml ended with status %d" % done.returncode)
        with open(target) as file:
            return strict_json(file.read())


def empty_variant(document):
    """Data set 2 without curve points, as a document of a fit whose plot
    range came out empty would have it."""
    empty = copy.deepcopy(document)
    empty["data_sets"][1]["curve"]["points"] = []
    return empty


def flat_variant(document):
    """Data set 2 without a threshold or a 1/gradient (as for a fitted line
    without slope), and so without those differences."""
    flat = copy.deepcopy(document)
    fit = flat["data_sets"][1]["fit"]
    fit.update(threshold=None, inverse_gradient=None)
    flat["differences"].update(threshold=None, inverse_gradient=None)
    return flat


LONG_NAME = 'second "B" set, measured in the afternoon after adaptation.txt'
ODD_NAME = "_data set 'A' & <before> $x$.txt"


def names_variant(document):
    """File names with XML's special characters, a leading underscore (which
    matplotlib's legends leave out by default), dollars (which start its
    formulas) and a name too long for the legend."""
    named = copy.deepcopy(document)
    for data_set, name in zip(named["data_sets"], (ODD_NAME, LONG_NAME)):
        data_set["file"] = name
    named["input"]["files"] = [ODD_NAME, LONG_NAME]
    return named


_validator = None


def schema_errors(document):
    """The schema's objections to a document ([] when jsonschema is missing)."""
    global _validator
    if _validator is None:
        try:
            import jsonschema
        except ImportError:
            return []
        with open(SCHEMA) as file:
            _validator = jsonschema.Draft202012Validator(json.load(file))
    return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path), e.message)
            for e in _validator.iter_errors(document)]


def documents():
    """Every document the figure cases draw: (name, document, text report or None)."""
    result = []
    for case in CASES:
        report, _ = run_text_report(case)
        result.append((case, document_for(case), report))
    examples = result[0][1]
    ml = ml_document()
    check(ml["bootstrap"]["no_estimate"] > 0, "the ml document has no replicate without estimate")
    result += [("ml", ml, None), ("flat", flat_variant(examples), None),
               ("empty", empty_variant(examples), None),
               ("names", names_variant(examples), None)]
    for name, document, _ in result:
        errors = schema_errors(document)
        check(not errors, "%s: the document does not match the schema: %s" % (name, errors[:3]))
    return result


# ---------------------------------------------------------------------------
# The text report.

def report_values(report):
    """The numbers of a text report, as printed."""
    values = {
        "threshold": re.findall(r"^threshold:\s+(\S+)$", report, re.M),
        "gradient": re.findall(r"^gradient:\s+(\S+)$", report, re.M),
        "inverse_gradient": re.findall(r"^1/gradient:\s+(\S+)$", report, re.M),
        "chi_squared": re.findall(r"chi-squared = (\S+) with df = (-?\d+)\.", report),
        "levels": [re.findall(r"^\s+(-?\d+\.\d{4})\s+(\d+)\s+(\d+)$", block, re.M)
                   for block in report.split("Input data:")[1:]],
        "differences": {}, "bootstrap": {},
    }
    for label, key in REPORT_KEYS.items():
        found = re.search(r"^%s difference:\s+(\S+)$" % re.escape(label), report, re.M)
        values["differences"][key] = found.group(1) if found else None
        found = re.search(r"^%s difference:\s+(\S+)\s+\[\s*(\S+),\s*(\S+)\]\s+"
                          r"\[\s*(\S+),\s*(\S+)\]$" % re.escape(label), report, re.M)
        values["bootstrap"][key] = found.groups() if found else None
    found = re.search(r"based on (\d+) bootstrap replications", report)
    values["replications"] = int(found.group(1)) if found else None
    values["approximate"] = "Result will be approximate" in report
    return values


def printed(value, places=4):
    """A classic document's value as the report prints it: the float itself
    rounded, not the shortest decimal that names it."""
    import numpy
    return "%.*f" % (places, float(numpy.float32(value)))


# ---------------------------------------------------------------------------
# Figures.

def plotter_module():
    """The plotter's package python/tarnwick/plot, loaded afresh (a case may
    change one of its functions)."""
    sys.dont_write_bytecode = True
    for name in [n for n in sys.modules if n == "tarnwick" or n.startswith("tarnwick.")]:
        del sys.modules[name]
    python = os.path.join(SOURCE, "python")
    if python not in sys.path:
        sys.path.insert(0, python)
    return importlib.import_module("tarnwick.plot")


def have_module(name):
    try:
        importlib.import_module(name)
        return True
    except ImportError:
        return False


def artists_with_prefix(figure, prefix):
    """Every artist of the figure whose gid begins with prefix."""
    return [a for a in figure.findobj() if (a.get_gid() or "").startswith(prefix)]


def artists(figure, gid):
    return [a for a in figure.findobj() if a.get_gid() == gid]


def the_artist(figure, gid, name):
    found = artists(figure, gid)
    check(len(found) == 1, "%s: %d artists %s, expected one" % (name, len(found), gid))
    return found[0] if found else None


def legend_texts(figure, gid):
    legends = artists(figure, gid)
    return [t.get_text() for t in legends[0].get_texts()] if legends else []


CAUTION_MARK = "\u2020"


def set_entries(figure):
    """The names of the sets in the legend of the fits, without the mark of
    a caution."""
    return [t[:-2] if t.endswith(" " + CAUTION_MARK) else t
            for t in legend_texts(figure, "fits-legend")]


def caption_of(plot, document, names=None):
    """The caption that tarnwick-plot --caption writes of a document, as one text."""
    return "\n".join(plot.caption_lines(document, plot.set_names(document, names)))


def cautions_alone(stderr):
    """Whether standard error holds the cautions of the run and nothing else."""
    if isinstance(stderr, bytes):
        stderr = stderr.decode("utf-8", "replace")
    return all(line.startswith("tarnwick-plot: caution: ") for line in stderr.splitlines())


def within(ax, xs, ys):
    (x0, x1), (y0, y1) = ax.get_xlim(), ax.get_ylim()
    return all(x0 <= x <= x1 for x in xs) and all(y0 <= y <= y1 for y in ys)


def finite(values):
    return [v for v in values if not math.isnan(v)]


def beyond_count(figure, key, side):
    """The count of replicates shown beyond the bins of KEY at the low or
    high edge (0 when there is no such mark)."""
    marks = artists(figure, "beyond-%s-%s" % (key, side))
    if not marks:
        return 0
    found = re.findall(r"\d+", marks[0].get_text())
    check(len(marks) == 1 and len(found) == 1, "beyond-%s-%s: %r" % (key, side, found))
    return int(found[0]) if found else 0


def check_binned(label, figure, key, replicates):
    """Every replicate of KEY is in a bar or counted beyond the edge it lies
    beyond; the bars lie within the axes.  The extent of the bars, as the
    reader sees them."""
    ax = the_artist(figure, "hist-axes-" + key, label)
    bars = [a for a in figure.findobj() if (a.get_gid() or "").startswith("hist-%s-" % key)]
    heights = [b.get_height() for b in bars]
    below, above = beyond_count(figure, key, "low"), beyond_count(figure, key, "high")
    check(sum(heights) + below + above == len(replicates),
          "%s: bars hold %s replicates and %d + %d lie beyond them, the document %d"
          % (label, sum(heights), below, above, len(replicates)))
    if not bars:
        return None
    left = min(b.get_x() for b in bars)
    right = max(b.get_x() + b.get_width() for b in bars)
    # A replicate on an edge may be on either side of it by a rounding.
    tolerance = 1e-9 * (right - left)
    check(sum(r < left - tolerance for r in replicates) <= below
          <= sum(r < left + tolerance for r in replicates)
          and sum(r > right + tolerance for r in replicates) <= above
          <= sum(r > right - tolerance for r in replicates),
          "%s: bars from %s to %s, %d below and %d above them, replicates from %s to %s"
          % (label, left, right, below, above, min(replicates), max(replicates)))
    check(within(ax, [left, right], []), "%s: bars outside the axes" % label)
    return left, right, below, above, len(bars)


def run_plot(args, cwd, env=None, timeout=120):
    return subprocess.run([PLOT] + args, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout, check=False)


# ---------------------------------------------------------------------------
# The cases.

@plot_case
def case_schema():
    jsonschema = need_module("jsonschema")
    with open(SCHEMA) as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    documents()  # each is validated
    examples = document_for("examples")
    ml = ml_document()

    def changed(document, path, value):
        """A copy of the document with the value at path replaced (or
        appended, one past the end of a list), or deleted when value is
        DELETE."""
        document = copy.deepcopy(document)
        at = document
        for key in path[:-1]:
            at = at[key]
        if value is DELETE:
            del at[path[-1]]
        elif isinstance(at, list) and path[-1] == len(at):
            at.append(copy.deepcopy(value))
        else:
            at[path[-1]] = value
        return document

    DELETE = object()
    set1, set2, boot = ["data_sets", 0], ["data_sets", 1], ["bootstrap"]
    bayes, bset = bayes_document(), ["data_sets", 0]
    check(not schema_errors(bayes), "the Bayesian document does not match the schema: %s"
          % schema_errors(bayes)[:3])
    # A broken document per row: what is wrong, the document it starts
    # from, where it is changed and the new value.
    broken = [
        ("a required key missing", examples, set1 + ["fit", "threshold"], DELETE),
        ("a misspelt key", examples, set2 + ["curve", "point"], []),
        ("trials as text", examples, set1 + ["levels", 0, "trials"], "50"),
        ("a replication count not an integer", examples, boot + ["replications"], 1000.5),
        ("NaN as a string", examples, boot + ["threshold", "sd"], "NaN"),
        ("a null level", examples, set1 + ["levels", 0, "level"], None),
        ("degenerate code 5", examples, set1 + ["degenerate_code"], 5),
        ("a proportion above 1", examples, set1 + ["curve", "points", 0], [-2.4, 1.5]),
        ("a point of three values", examples, set1 + ["curve", "points", 0], [-2.4, 0.01, 0]),
        ("an interval of three values", examples, boot + ["gradient", "ci95"], [-1.2, 0.1, 0.5]),
        ("three data sets", examples, ["data_sets", 2], examples["data_sets"][1]),
        ("the data sets in the wrong order", examples, ["data_sets"], examples["data_sets"][::-1]),
        ("a criterion used of 1", examples, set2 + ["criterion"], 1),
        ("exit status 1", examples, ["exit_status"], 1),
        ("format version 2", examples, ["format_version"], 2),
        ("a classic fit with a lapse rate", examples, set1 + ["fit", "lapse"], 0.01),
        ("a classic bootstrap without rejected", examples, boot + ["rejected"], DELETE),
        ("a classic bootstrap with no_estimate", examples, boot + ["no_estimate"], 0),
        ("an ml fit without its lapse rate", ml, set2 + ["fit", "lapse"], DELETE),
        ("an ml fit with chi-squared", ml, set2 + ["fit", "chi_squared"], 1.0),
        ("an ml bootstrap with rejected", ml, boot + ["rejected"], 0),
        ("an ml guess rate of 1", ml, ["method", "guess"], 1),
        ("an ml lapse fixed and fitted at once", ml, ["method", "lapse", "value"], 0.01),
        ("a predictive interval above 1", bayes, bset + ["levels", 0, "predictive", "ci95"],
         [0.4, 1.1]),
        ("a predictive interval of three ends", bayes,
         bset + ["levels", 0, "predictive", "ci90"], [0.4, 0.5, 0.6]),
        ("a predictive of more than its intervals", bayes,
         bset + ["levels", 0, "predictive", "median"], 0.5),
        ("a predictive without its 90 % interval", bayes,
         bset + ["levels", 0, "predictive", "ci90"], DELETE),
        ("a joint of m and w with a negative mass", bayes,
         bset + ["posterior", "midpoint_width", "mass", 0, 0], -0.1),
        ("a joint of m and w without its width", bayes,
         bset + ["posterior", "midpoint_width", "width"], DELETE),
        ("a joint of m and w as a flat list", bayes,
         bset + ["posterior", "midpoint_width", "mass"], [0.5, 0.5]),
    ]
    for what, start, path, value in broken:
        check(schema_errors(changed(start, path, value)),
              "the schema accepts a document with %s" % what)


@plot_case
def case_document():
    """The documents agree with the text report and the plot-data files of
    the same run, and their summaries are those of their replicates."""
    numpy = need_module("numpy")
    long_double = numpy.longdouble

    def index(fraction, count):
        # The integer part of fraction * count formed in extended precision.
        return int(long_double(fraction) * long_double(numpy.float32(count)))

    for case in CASES:
        document = document_for(case)
        report, curves = run_text_report(case)
        values = report_values(report)
        name = case
        check(not schema_errors(document), "%s: the document does not match the schema" % name)
        for k, data_set in enumerate(document["data_sets"]):
            fit = data_set["fit"]
            for key in KEYS:
                check(printed(fit[key]) == values[key][k], "%s: data set %d %s %s, the report %s"
                      % (name, k + 1, key, fit[key], values[key][k]))
            check((printed(fit["chi_squared"], 1), str(fit["df"])) == values["chi_squared"][k],
                  "%s: data set %d chi-squared and df differ from the report" % (name, k + 1))
            levels = [(printed(v["level"]), str(v["trials"]), str(v["positives"]))
                      for v in data_set["levels"]]
            check(levels == values["levels"][k],
                  "%s: data set %d levels differ from the echo" % (name, k + 1))
            lines = "".join("%f %f\n" % (float(numpy.float32(x)), float(numpy.float32(p)))
                            for x, p in data_set["curve"]["points"])
            check(lines == curves[k], "%s: data set %d curve points differ from fitted_curve%d.txt"
                  % (name, k + 1, k + 1))
        bootstrap = document["bootstrap"]
        count = bootstrap["replications"]
        check(count == values["replications"] == document["input"]["replications"],
              "%s: replications %s, the report %s" % (name, count, values["replications"]))
        check(document["input"]["replications_default"] == (CASES[case][2] is None),
              "%s: replications_default is wrong" % name)
        check(any("1000" in c for c in document["cautions"]) == values["approximate"],
              "%s: the run's cautions %s do not match the report" % (name, document["cautions"]))
        for key in KEYS:
            check(printed(document["differences"][key]) == values["differences"][key],
                  "%s: %s difference differs from the report" % (name, key))
            summary = bootstrap[key]
            shown = (summary["sd"],) + tuple(summary["ci95"]) + tuple(summary["ci90"])
            check(tuple(printed(v) for v in shown) == values["bootstrap"][key],
                  "%s: %s bootstrap summary %s, the report %s"
                  % (name, key, shown, values["bootstrap"][key]))
            replicates = numpy.sort(numpy.asarray(bootstrap["replicates"][key],
                                                  dtype=numpy.float32))
            if not check(len(replicates) == count, "%s: %d %s replicates for %d replications"
                         % (name, len(replicates), key, count)):
                continue
            at = [replicates[index(f, count)] for f in (0.1587, 0.8413, 0.025, 0.975, 0.05, 0.95)]
            sd = numpy.float32((long_double(at[1]) - long_double(at[0])) * long_double(0.5))
            check([numpy.float32(v) for v in shown] == [sd] + at[2:],
                  "%s: the %s summary is not that of its replicates" % (name, key))


@plot_case
def case_fits():
    need_module("matplotlib")
    plot = plotter_module()
    for name, document, report in documents():
        figure = plot.build_figure(document)
        ax = the_artist(figure, "fits", name)
        values = report_values(report) if report else None
        sets = document["data_sets"]
        areas = []  # marker area per trial, over both sets
        texts = set_entries(figure)
        caption = caption_of(plot, document)
        check(len(texts) == len(sets), "%s: legend %s, not one entry per set" % (name, texts))
        for k, data_set in enumerate(sets, start=1):
            label = "%s: data set %d" % (name, k)
            levels = data_set["levels"]
            points = the_artist(figure, "points-%d" % k, name)
            if points is not None:
                offsets = points.get_offsets().tolist()
                expected = [[v["level"], v["positives"] / v["trials"]] for v in levels]
                check(offsets == expected,
                      "%s: points at %s, expected %s" % (label, offsets, expected))
                areas += [s / v["trials"] for s, v in zip(points.get_sizes(), levels)]
                check(within(ax, [p[0] for p in offsets], [p[1] for p in offsets]),
                      "%s: points outside the axes" % label)
            shown_name = plot.display_name(os.path.basename(data_set["file"]))
            check(texts[k - 1] == shown_name,
                  "%s: no legend entry for %r" % (label, shown_name))

            curve = data_set["curve"]["points"]
            lines = artists(figure, "curve-%d" % k)
            if name in CASES:
                # A run's document always has the curve, levels listed from
                # high to low included, over the span of the levels at least.
                spread = [v["level"] for v in levels]
                check(curve and curve[0][0] <= min(spread) and max(spread) <= curve[-1][0] + 1e-5,
                      "%s: the curve does not span the levels" % label)
            if curve:
                if check(len(lines) == 1, "%s: %d curves" % (label, len(lines))):
                    check(lines[0].get_xydata().tolist() == curve,
                          "%s: the curve is not curve.points" % label)
                    check(within(ax, [c[0] for c in curve], [c[1] for c in curve]),
                          "%s: curve outside the axes" % label)
            else:
                check(not lines, "%s: a curve without curve points" % label)
                check("no fitted curve" in caption, "%s: no \"no fitted curve\" in the caption"
                      % label)

            threshold = data_set["fit"]["threshold"]
            criterion = data_set["criterion"]
            markers = artists(figure, "threshold-%d" % k)
            if threshold is None:
                check(not markers, "%s: a threshold marker without a threshold" % label)
                check("no threshold" in caption, "%s: no \"no threshold\" in the caption" % label)
            elif check(len(markers) == 1, "%s: %d threshold markers" % (label, len(markers))):
                check(markers[0].get_xydata().tolist() == [[threshold, criterion]],
                      "%s: threshold marker at %s, expected (%s, %s)"
                      % (label, markers[0].get_xydata().tolist(), threshold, criterion))
                check(within(ax, [threshold], [criterion]),
                      "%s: threshold outside the axes" % label)
                if values:
                    check("threshold " + values["threshold"][k - 1] in caption,
                          "%s: the report's threshold %s not in the caption %r"
                          % (label, values["threshold"][k - 1], caption))

        check(len(areas) == sum(len(s["levels"]) for s in sets)
              and max(areas) - min(areas) <= 1e-9 * max(areas),
              "%s: marker areas not in proportion to the trials" % name)
        criteria = [s["criterion"] for s in sets]
        gids = ["criterion"] if criteria[0] == criteria[1] else ["criterion-1", "criterion-2"]
        for gid, criterion in zip(gids, criteria):
            line = the_artist(figure, gid, name)
            if line is not None:
                check(list(line.get_ydata()) == [criterion, criterion],
                      "%s: %s not at %s" % (name, gid, criterion))
                check("%.2f" % criterion in caption.split("criterion (")[1].split(")")[0],
                      "%s: the caption does not give the criterion of %s" % (name, gid))
        check(not artists(figure, "criterion-1" if len(gids) == 1 else "criterion"),
              "%s: criterion lines of both kinds" % name)
    # A long name is shown by its end; the odd one as it is.
    check("..." + LONG_NAME[-37:] in set_entries(
        plot.build_figure(names_variant(document_for("examples")))),
        "a long file name is not shortened to its end")


@plot_case
def case_histograms():
    need_module("matplotlib")
    plot = plotter_module()
    for name, document, report in documents():
        if name == "names":
            continue
        figure = plot.build_figure(document)
        values = report_values(report) if report else None
        bootstrap = document["bootstrap"]
        expected_count = bootstrap["replications"] - bootstrap.get("no_estimate", 0)
        for key in KEYS:
            label = "%s: %s" % (name, key)
            ax = the_artist(figure, "hist-axes-" + key, name)
            replicates = bootstrap["replicates"][key]
            check(len(replicates) == expected_count, "%s: %d replicates, expected %d"
                  % (label, len(replicates), expected_count))
            check_binned(label, figure, key, replicates)
            if name != "ml":
                # Tails no longer than usual: every replicate in the bars.
                check(beyond_count(figure, key, "low") == beyond_count(figure, key, "high") == 0,
                      "%s: replicates beyond the bins" % label)

            estimate = document["differences"][key]
            marks = artists(figure, "estimate-" + key)
            if estimate is None:
                check(not marks, "%s: an estimate line without an estimate" % label)
            elif check(len(marks) == 1, "%s: %d estimate lines" % (label, len(marks))):
                check(list(marks[0].get_xdata()) == [estimate, estimate],
                      "%s: estimate not at %s" % (label, estimate))
            for interval in ("ci95", "ci90"):
                line = the_artist(figure, "%s-%s" % (interval, key), label)
                if line is not None:
                    at = finite(line.get_xdata())
                    low, high = bootstrap[key][interval]
                    check(at == [low, low, high, high], "%s: %s marked at %s, expected %s and %s"
                          % (label, interval, at, low, high))
                    check(within(ax, at, []), "%s: %s outside the axes" % (label, interval))

            texts = legend_texts(figure, "legend-" + key)
            if values:
                sd, low95, high95, low90, high90 = values["bootstrap"][key]
                expected = ["%d replicates, SD %s" % (values["replications"], sd),
                            "estimate %s" % values["differences"][key],
                            "95 %% CI [%s, %s]" % (low95, high95),
                            "90 %% CI [%s, %s]" % (low90, high90)]
                check(texts == expected,
                      "%s: legend %s, from the report %s" % (label, texts, expected))
            elif estimate is None:
                check("no estimate" in texts,
                      "%s: no legend entry \"no estimate\" in %s" % (label, texts))
            else:
                check(texts and texts[0].startswith("%d replicates" % expected_count),
                      "%s: legend %s" % (label, texts))

    # The legend rounds the float, as the report does: the float nearest to
    # 5e-05 lies below it, so it is 0.0000 to four places, where the double
    # of the decimal 5e-05 would give 0.0001.
    import numpy
    from fractions import Fraction
    tie = copy.deepcopy(document_for("examples"))
    tie["differences"]["threshold"] = 5e-05
    check(Fraction(float(numpy.float32(5e-05))) < Fraction(5, 100000),
          "the float of 5e-05 is not below it")
    texts = legend_texts(plot.build_figure(tie), "legend-threshold")
    check("estimate 0.0000" in texts, "an estimate 5e-05 (a float) shown as %s" % texts)


def long_tail_document(replications="2000"):
    """A maximum-likelihood document with long tails: a second set of six
    levels with hardly any trend, whose refits often have a slope near 0
    and so a 1/gradient and a threshold of 1e15 and more."""
    with tempfile.TemporaryDirectory() as directory:
        flat = os.path.join(directory, "flat.txt")
        with open(flat, "w") as file:
            file.write("6 0.75\n-2.5 20 14\n-2.2 20 15\n-1.9 20 15\n-1.6 20 16\n-1.3 20 15\n"
                       "-1.0 20 16\n")
        target = os.path.join(directory, "results.json")
        done = subprocess.run([TARNWICK, "--method", "ml", "--afc", "2", "--json", target,
                               os.path.join(EXAMPLES, "2afc_observer_a.txt"), flat, replications],
                              cwd=directory, capture_output=True, check=False)
        if done.returncode != 0:
            raise SystemExit("tarnwick --method ml on flat data ended with status %d"
                             % done.returncode)
        with open(target) as file:
            return strict_json(file.read())


@plot_case
def case_tails():
    """Replicates with long tails: the bins cover the central part and the
    marks, the replicates beyond them are counted at the edges, and the
    figure is drawn in ordinary time and memory."""
    need_module("matplotlib")
    import numpy
    plot = plotter_module()
    examples = document_for("examples")
    tails = long_tail_document()
    check(max(abs(v) for v in tails["bootstrap"]["replicates"]["inverse_gradient"]) > 1e15,
          "the flat data give no long tail")
    outlier = copy.deepcopy(examples)
    outlier["bootstrap"]["replicates"]["threshold"][10] = 5e7
    # All replicates but one at the estimate, that one far off.
    lone = copy.deepcopy(examples)
    count = len(lone["bootstrap"]["replicates"]["gradient"])
    lone["bootstrap"]["replicates"]["gradient"] = [-0.25] * (count - 1) + [1e12]
    lone["differences"]["gradient"] = -0.25
    lone["bootstrap"]["gradient"].update(sd=0, ci95=[-0.25, -0.25], ci90=[-0.25, -0.25])
    # Document, the keys whose tails are long, the keys whose replicates
    # are all binned.
    rows = [("examples", examples, (), KEYS),
            ("flat ml", tails, ("threshold", "inverse_gradient"), ()),
            ("one outlier of 5e7", outlier, ("threshold",), ("gradient", "inverse_gradient")),
            ("a lone outlier", lone, ("gradient",), ("threshold", "inverse_gradient"))]
    for name, document, long_keys, whole_keys in rows:
        try:
            figure = plot.build_figure(document)
            data = plot.render(figure, "svg")
        except (MemoryError, ValueError) as error:
            fail("%s: no figure: %s: %s" % (name, type(error).__name__, error))
            continue
        check(data.startswith(b"<?xml"), "%s: no SVG" % name)
        bootstrap = document["bootstrap"]
        for key in KEYS:
            label = "%s: %s" % (name, key)
            replicates = bootstrap["replicates"][key]
            binned = check_binned(label, figure, key, replicates)
            if binned is None:
                fail("%s: no bars" % label)
                continue
            left, right, below, above, bars = binned
            check(bars <= 50, "%s: %d bars" % (label, bars))
            summary = bootstrap[key]
            marks = [document["differences"][key]] + summary["ci95"] + summary["ci90"]
            check(left <= min(marks) and max(marks) <= right,
                  "%s: bars from %s to %s do not hold the estimate and intervals %s"
                  % (label, left, right, marks))
            low, high = numpy.quantile(replicates, (0.25, 0.75))
            texts = legend_texts(figure, "legend-" + key)
            if key in whole_keys:
                check(below == above == 0, "%s: %d and %d beyond the bins" % (label, below, above))
            if key not in long_keys:
                continue
            # The bins are not stretched over the tails: the central half
            # of the replicates spans a twentieth of the bins at least,
            # unless the intervals set them wider.
            span = max(high - low, max(marks) - min(marks))
            check(right - left <= 20 * span or span == 0 and right - left <= 1,
                  "%s: bars from %s to %s for a central half from %s to %s"
                  % (label, left, right, low, high))
            check(1 <= below + above <= 0.05 * len(replicates) + 1,
                  "%s: %d and %d of %d replicates beyond the bins"
                  % (label, below, above, len(replicates)))
            for count, side, end in ((below, "below", min(replicates)),
                                     (above, "above", max(replicates))):
                if count:
                    entry = "%d %s the bins, to %.4g" % (count, side, end)
                    check(entry in texts, "%s: no legend entry %r in %s" % (label, entry, texts))


def with_spread(document, widths):
    """The document with the field "spread" (the spread of each set's own
    estimates) added by hand, each 95 % threshold interval the threshold
    less and plus the given widths (None for an undefined end)."""
    document = copy.deepcopy(document)
    for data_set, (below, above) in zip(document["data_sets"], widths):
        threshold = data_set["fit"]["threshold"]
        ci95 = [None if below is None else threshold - below,
                None if above is None else threshold + above]
        summary = {"sd": 0.05, "ci95": ci95, "ci90": ci95}
        data_set["spread"] = {"threshold": summary,
                              "gradient": {"sd": 0.5, "ci95": [0.5, 2.5], "ci90": [0.7, 2.3]},
                              "inverse_gradient": {"sd": None, "ci95": [None, None],
                                                   "ci90": [None, None]}}
    return document


@plot_case
def case_labels():
    """The axis labels, the guess and lapse rates in the legend of the fits,
    and the 95 % interval of each set's own threshold at its criterion."""
    need_module("matplotlib")
    plot = plotter_module()
    examples, ml = document_for("examples"), ml_document()
    check(ml["method"]["guess"] == 0.5 and ml["method"]["lapse"]["fitted"],
          "the ml document is not of a 2AFC with a fitted lapse rate")
    no_guess = copy.deepcopy(ml)
    no_guess["method"]["guess"] = 0
    minus = "\u2212"
    # Document, the proportion axis's label, the legend texts of the rates.
    rows = [("examples", examples, "Proportion of positive responses", []),
            ("ml", ml, "Proportion correct",
             ["guess rate 0.5, lapse rate %.4f (fitted)" % s["fit"]["lapse"]
              for s in ml["data_sets"]]),
            ("ml without guessing", no_guess, "Proportion of positive responses",
             ["guess rate 0, lapse rate %.4f (fitted)" % s["fit"]["lapse"]
              for s in ml["data_sets"]])]
    for name, document, ylabel, rates in rows:
        figure = plot.build_figure(document)
        ax = the_artist(figure, "fits", name)
        check(ax.get_ylabel() == ylabel, "%s: y label %r" % (name, ax.get_ylabel()))
        check(plot.build_figure(document, ylabel="Hit rate").findobj(
            lambda a: a.get_gid() == "fits")[0].get_ylabel() == "Hit rate",
            "%s: --ylabel is not the label" % name)
        texts = caption_of(plot, document).split("\n")
        for text in rates:
            check(any(text in line for line in texts),
                  "%s: no caption text %r in %s" % (name, text, texts))
        check(rates or not any("rate" in t for t in texts), "%s: rates in %s" % (name, texts))
        for key, heading in (("threshold", "threshold difference"),
                             ("gradient", "gradient difference"),
                             ("inverse_gradient", "1/gradient difference")):
            hist = the_artist(figure, "hist-axes-" + key, name)
            expected = "%s (set 2 %s set 1)" % (heading, minus)
            # A label wider than its panel is broken into lines.
            check(" ".join(hist.get_xlabel().split()) == expected,
                  "%s: %s x label %r" % (name, key, hist.get_xlabel()))
        # A threshold interval is drawn just where the document gives the
        # set's spread (the program's classic documents do).
        for k, data_set in enumerate(document["data_sets"], start=1):
            check(bool(artists(figure, "threshold-ci95-%d" % k)) == ("spread" in data_set),
                  "%s: set %d: a threshold interval and the spread disagree" % (name, k))

    # The spread of each set's own estimates: a bar over the 95 % interval
    # of the threshold at the set's criterion; none where an end is null.
    falling = document_for("falling")  # two criteria
    for name, document in (("examples", with_spread(examples, [(0.05, 0.08), (0.1, None)])),
                           ("falling", with_spread(falling, [(0.2, 0.1), (0.3, 0.3)])),
                           ("ml", with_spread(ml, [(0.1, 0.1), (0.05, 0.2)]))):
        checked = plot.parse_document(json.dumps(document), name)
        figure = plot.build_figure(checked)
        ax = the_artist(figure, "fits", name)
        texts = caption_of(plot, checked)
        for k, data_set in enumerate(document["data_sets"], start=1):
            low, high = data_set["spread"]["threshold"]["ci95"]
            bars = artists(figure, "threshold-ci95-%d" % k)
            if low is None or high is None:
                check(not bars, "%s: set %d: a bar for an undefined interval" % (name, k))
                check("threshold 95 % CI undefined" in texts, "%s: set %d: %s" % (name, k, texts))
                continue
            if not check(len(bars) == 1, "%s: set %d: %d interval bars" % (name, k, len(bars))):
                continue
            criterion = data_set["criterion"]
            at = bars[0].get_xydata().tolist()
            check(at == [[low, criterion], [high, criterion]],
                  "%s: set %d: the bar lies at %s, expected %s to %s at %s"
                  % (name, k, at, low, high, criterion))
            check(within(ax, [low, high], [criterion]), "%s: set %d: the bar outside" % (name, k))
            shown = (lambda v: "%.4f" % v) if name == "ml" else printed
            entry = "threshold 95 %% CI [%s, %s]" % (shown(low), shown(high))
            check(entry in texts, "%s: set %d: no caption text %r in %s" % (name, k, entry, texts))
    broken = with_spread(examples, [(0.05, 0.05), (0.05, 0.05)])
    broken["data_sets"][1]["spread"]["threshold"]["ci95"] = "wide"
    try:
        plot.parse_document(json.dumps(broken), "doc")
        fail("a spread whose interval is text is accepted")
    except plot.PlotError as error:
        check("data_sets[1].spread.threshold.ci95" in str(error), "the message %s" % error)

    # On the command line.
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "ml.json")
        with open(source, "w") as file:
            json.dump(ml, file)
        for args, present, absent in ((["--ylabel", "Hit rate"], "Hit rate", "Proportion correct"),
                                      ([], "Proportion correct", "Hit rate")):
            done = run_plot(["--from", source, "-o", "figure.svg"] + args, work)
            if not check(done.returncode == 0 and cautions_alone(done.stderr),
                         "tarnwick-plot %s: %r" % (args, done.stderr)):
                continue
            with open(os.path.join(work, "figure.svg"), "rb") as file:
                texts = svg_texts(file.read())
            check(present in texts and absent not in texts,
                  "tarnwick-plot %s: %r, not %r, expected among the texts"
                  % (args, present, absent))


@plot_case
def case_formats():
    need_module("matplotlib")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "examples.json")
        with open(source, "w") as file:
            json.dump(document_for("examples"), file)
        odd = os.path.join(work, "names.json")
        with open(odd, "w") as file:
            json.dump(names_variant(document_for("examples")), file)
        os.mkdir(os.path.join(work, "out folder"))
        # Arguments, the file written, its first bytes, texts the SVG holds
        # and texts it must not hold.
        svg, png, pdf = b"<?xml", b"\x89PNG\r\n\x1a\n", b"%PDF-"
        title = "Psychometric functions fitted by tarnwick"
        rows = [
            (["--from", source], "tarnwick-plot.svg", svg,
             ["baseline.txt", "Stimulus level", title, "threshold difference"], []),
            (["--from", source, "--xlabel", "log contrast", "--title", "Observer A & B"],
             "tarnwick-plot.svg", svg, ["log contrast", "Observer A & B"],
             ["Stimulus level", title]),
            (["--from", odd, "-o", "out folder/the figure.svg"], "out folder/the figure.svg", svg,
             [ODD_NAME, "..." + LONG_NAME[-37:]], []),
            (["--from", source, "--png"], "tarnwick-plot.png", png, None, None),
            (["--png", "--from", source, "-o", "my figure.png"], "my figure.png", png, None, None),
            (["--from", source, "-o", "figure.pdf"], "figure.pdf", pdf, None, None),
            (["--from", source, "--pdf"], "tarnwick-plot.pdf", pdf, None, None),
        ]
        # The version is the project's.
        version = project_version()
        done = run_plot(["--version"], work)
        check(done.returncode == 0 and done.stdout == "tarnwick-plot %s\n" % version,
              "tarnwick-plot --version: %d %r" % (done.returncode, done.stdout))
        for args, output, magic, present, absent in rows:
            shown = " ".join(args)
            before = set(os.listdir(work))
            done = run_plot(args, work)
            if not check(done.returncode == 0 and not done.stdout and not done.stderr,
                         "tarnwick-plot %s: status %d, output %r %r"
                         % (shown, done.returncode, done.stdout, done.stderr)):
                continue
            written = set(os.listdir(work)) - before
            path = os.path.join(work, output)
            check(written <= {output}, "tarnwick-plot %s wrote %s" % (shown, sorted(written)))
            with open(path, "rb") as file:
                data = file.read()
            os.unlink(path)
            check(data.startswith(magic),
                  "tarnwick-plot %s: %s starts with %r" % (shown, output, data[:8]))
            if present is None:
                continue
            try:
                root = ElementTree.fromstring(data)
            except ElementTree.ParseError as error:
                fail("tarnwick-plot %s: not well-formed XML: %s" % (shown, error))
                continue
            texts = ["".join(e.itertext()) for e in root.iter("{http://www.w3.org/2000/svg}text")]
            check(len(texts) > 40, "tarnwick-plot %s: %d text elements" % (shown, len(texts)))
            for text in present:
                check(text in texts, "tarnwick-plot %s: no text %r" % (shown, text))
            for text in absent:
                check(text not in texts, "tarnwick-plot %s: the text %r" % (shown, text))


@plot_case
def case_run():
    """tarnwick-plot runs tarnwick --json itself, found in three ways, and
    draws the very figure of the document, whatever lies in the directory."""
    need_module("matplotlib")
    with tempfile.TemporaryDirectory() as work:
        program = TARNWICK
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(program, os.path.join(bin_dir, "tarnwick"))
        env = {k: v for k, v in os.environ.items() if k != "TARNWICK"}
        # How tarnwick is named (a relative name is relative to the user's
        # directory, not to the one tarnwick runs in), the arguments with
        # the options among the data files, and the environment.
        path = bin_dir + os.pathsep + env.get("PATH", "")
        def named(names):
            return names[:1] + ["--tarnwick", os.path.relpath(program, user)] + names[1:]
        ways = [("--tarnwick", named, env),
                ("TARNWICK", lambda names: names, dict(env, TARNWICK=program)),
                ("PATH", lambda names: names, dict(env, PATH=path))]
        for case in ("examples", "falling"):
            user = os.path.join(work, "user-" + case)
            os.mkdir(user)
            names, extra = copy_data(case, user)
            # Plot data of another run left in the directory.
            other = document_for("falling_descending")["data_sets"][0]["curve"]["points"]
            stale = "".join("%f %f\n" % (x, 1 - p) for x, p in other)
            with open(os.path.join(user, "fitted_curve1.txt"), "w") as file:
                file.write(stale)
            before = set(os.listdir(user))
            source = os.path.join(work, case + ".json")
            with open(source, "w") as file:
                json.dump(document_for(case), file)
            done = run_plot(["--from", source, "-o", "expected.svg"], user)
            check(done.returncode == 0, "%s: tarnwick-plot --from: %s" % (case, done.stderr))
            with open(os.path.join(user, "expected.svg"), "rb") as file:
                expected = file.read()
            os.unlink(os.path.join(user, "expected.svg"))
            for way, args, way_env in ways:
                label = "%s, tarnwick named by %s" % (case, way)
                done = run_plot(args(names + extra), user, env=way_env)
                if not check(done.returncode == 0 and not done.stdout
                             and cautions_alone(done.stderr),
                             "%s: status %d, %r" % (label, done.returncode, done.stderr)):
                    continue
                with open(os.path.join(user, "tarnwick-plot.svg"), "rb") as file:
                    check(file.read() == expected, "%s: not the figure of the document" % label)
                os.unlink(os.path.join(user, "tarnwick-plot.svg"))
                check(set(os.listdir(user)) == before, "%s: files left in the directory: %s"
                      % (label, sorted(set(os.listdir(user)) ^ before)))
                with open(os.path.join(user, "fitted_curve1.txt")) as file:
                    check(file.read() == stale, "%s: fitted_curve1.txt was changed" % label)


@plot_case
def case_method():
    """tarnwick's own options reach tarnwick: the figure of --method ml is
    the figure of the document that tarnwick --method ml writes."""
    need_module("matplotlib")
    with tempfile.TemporaryDirectory() as work:
        names = []
        for name in ("2afc_observer_a.txt", "2afc_observer_b.txt"):
            shutil.copy(os.path.join(EXAMPLES, name), work)
            names.append(name)
        method = ["--method", "ml", "--afc", "2", "--seed", "5", "--threads", "2"]
        done = subprocess.run([TARNWICK] + method + ["--json", "saved.json"] + names + ["200"],
                              cwd=work, capture_output=True, check=False)
        check(done.returncode == 0, "tarnwick --method ml failed: %r" % done.stderr)
        done = run_plot(["--tarnwick", TARNWICK, "--from", "saved.json", "-o", "from.svg"], work)
        check(done.returncode == 0, "tarnwick-plot --from failed: %s" % done.stderr)
        done = run_plot(["--tarnwick", TARNWICK] + method + names + ["200", "-o", "run.svg"], work)
        check(done.returncode == 0, "tarnwick-plot --method ml failed: %s" % done.stderr)
        with open(os.path.join(work, "from.svg"), "rb") as a, \
                open(os.path.join(work, "run.svg"), "rb") as b:
            check(a.read() == b.read(), "the figure of --method ml is not that of its document")
        done = run_plot(["--from", "saved.json", "--method", "ml"], work)
        check(done.returncode == 2 and "--from runs no tarnwick" in done.stderr,
              "--method with --from: status %d, %r" % (done.returncode, done.stderr))


@plot_case
def case_hostile():
    """Documents that no tarnwick writes are refused with a message that
    names the field: by the schema's rules where jsonschema is installed,
    by a check of the fields the figure reads where it is not; values the
    schema admits but no axis can hold as well."""
    need_module("matplotlib")
    need_module("jsonschema")
    examples, ml = document_for("examples"), ml_document()
    many = long_tail_document("6000")  # more replicates than the schema's 5000
    set1, set2, boot = ["data_sets", 0], ["data_sets", 1], ["bootstrap"]

    def changed(document, path, value):
        document = copy.deepcopy(document)
        at = document
        for key in path[:-1]:
            at = at[key]
        at[path[-1]] = value
        return document

    def extra_level_key(document):
        document = copy.deepcopy(document)
        document["data_sets"][0]["levels"][0]["weight"] = 1
        return document

    check(len(many["bootstrap"]["replicates"]["gradient"]) > 5000,
          "%d replicates of 6000 replications" % len(many["bootstrap"]["replicates"]["gradient"]))
    heavy = changed(ml, boot + ["replicates", "threshold"],
                    ml["bootstrap"]["replicates"]["threshold"] + [1e308, -1e308])
    # The document, whether the structural check alone refuses it, and the
    # field the message names (None: it is drawn).
    rows = [
        (changed(examples, ["format_version"], True), True, "format version true"),
        (changed(examples, ["format_version"], 1.0), True, "format version 1.0"),
        (changed(examples, ["format_version"], "1"), True, 'format version "1"'),
        (changed(examples, set1 + ["fit", "threshold"], 10 ** 400), True,
         "data_sets[0].fit.threshold"),
        (changed(examples, set1 + ["levels", 2, "level"], 1e308), True,
         "data_sets[0].levels[2].level"),
        (changed(examples, set2 + ["levels", 0, "trials"], 10 ** 30), True,
         "data_sets[1].levels[0].trials"),
        (changed(examples, set1 + ["levels", 1, "positives"], 51), True,
         "data_sets[0].levels[1].positives"),
        (changed(examples, set2 + ["curve", "points", 3, 0], 1e300), True,
         "data_sets[1].curve.points[3][0]"),
        (changed(examples, boot + ["threshold", "ci95", 0], -1e300), True,
         "bootstrap.threshold.ci95[0]"),
        (changed(ml, ["differences", "gradient"], 1e200), True, "differences.gradient"),
        (changed(examples, boot + ["gradient", "sd"], 1e39), True, "bootstrap.gradient.sd"),
        (changed(examples, boot + ["replicates", "threshold", 7], -1e39), True,
         "bootstrap.replicates.threshold[7]"),
        (changed(ml, ["method", "guess"], 1.5), True, "method.guess"),
        (changed(ml, ["method", "lapse", "fitted"], "yes"), True, "method.lapse.fitted"),
        (changed(examples, boot + ["replicates", "gradient", 3], "0.5"), True,
         "bootstrap.replicates.gradient"),
        (changed(examples, set1 + ["degenerate_code"], 5), False, "data_sets[0].degenerate_code"),
        (changed(ml, ["method", "sigmoid"], "student-t"), False, "method"),
        (changed(examples, ["exit_status"], 1), False, "exit_status"),
        (changed(examples, ["comment"], "made by hand"), False, "the document"),
        (extra_level_key(examples), False, "data_sets[0].levels[0]"),
        (heavy, False, None),
        (changed(examples, set1 + ["file"], "\ud800.txt"), False, None),
        (many, False, None),
    ]
    for with_schema in (True, False):
        plot = plotter_module()
        if not with_schema:
            plot.document.schema_validator = lambda: None  # as without jsonschema
        for document, structural, field in rows:
            label = "%s (%s the schema)" % (field, "with" if with_schema else "without")
            text = json.dumps(document)
            try:
                checked = plot.parse_document(text, "doc")
            except plot.PlotError as error:
                message = str(error)
                check(field is not None and (with_schema or structural),
                      "%s: refused: %s" % (label, message))
                check(field is None or message.startswith("doc: " + field)
                      or message.startswith('doc: results document ' + field),
                      "%s: the message does not name the field: %s" % (label, message))
                check("Error" not in message, "%s: %s" % (label, message))
                continue
            except Exception as error:  # the fault this case is about
                fail("%s: %s: %s" % (label, type(error).__name__, error))
                continue
            check(field is None or not with_schema and not structural,
                  "%s: accepted" % label)
            if field is not None:
                continue
            try:
                plot.render(plot.build_figure(checked), "svg")
            except Exception as error:  # the fault this case is about
                fail("%s: no figure: %s: %s" % (label, type(error).__name__, error))
    # On the command line: status 1 and the message alone.
    with tempfile.TemporaryDirectory() as work:
        for document, _, field in [row for row in rows if row[2] in (
                "format version true", "data_sets[0].degenerate_code")]:
            path = os.path.join(work, "hostile.json")
            with open(path, "w") as file:
                json.dump(document, file)
            done = run_plot(["--from", path, "-o", "figure.svg"], work)
            check(done.returncode == 1 and done.stderr.count("\n") == 1 and field in done.stderr
                  and done.stderr.startswith("tarnwick-plot: ") and not done.stdout,
                  "tarnwick-plot --from (%s): status %d, %r"
                  % (field, done.returncode, done.stderr))
            check(not os.path.exists(os.path.join(work, "figure.svg")), "%s: a figure" % field)


@plot_case
def case_outputs():
    """-o replaces a regular file (or makes a new one) whole, through a
    temporary file beside the final target of any symlinks; it writes into
    a FIFO, a character device or an open descriptor as they are, and
    refuses what is none of these.  Everything lies in a temporary folder:
    nothing of the machine's /dev is written to."""
    import socket
    import stat
    import threading
    need_module("matplotlib")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "examples.json")
        with open(source, "w") as file:
            json.dump(document_for("examples"), file)
        user, other = os.path.join(work, "user"), os.path.join(work, "other")
        os.mkdir(user)
        os.mkdir(other)

        def listing():
            return sorted(os.listdir(user)), sorted(os.listdir(other))

        def plot_to(name, **run):
            return subprocess.run([PLOT, "--from", source, "-o", name], cwd=user,
                                  timeout=120, check=False, **run)

        # A symlink to an existing file of another folder, whose mode is
        # kept, and a symlink to a name that does not exist yet.
        target = os.path.join(other, "figure.svg")
        with open(target, "w") as file:
            file.write("old")
        os.chmod(target, 0o640)
        os.symlink(target, os.path.join(user, "link.svg"))
        os.symlink(os.path.join(other, "new.svg"), os.path.join(user, "dangling.svg"))
        before = listing()
        for link, final in (("link.svg", target), ("dangling.svg", os.path.join(other, "new.svg"))):
            done = plot_to(link, capture_output=True)
            check(done.returncode == 0 and not done.stderr, "-o %s: status %d, %r"
                  % (link, done.returncode, done.stderr))
            check(os.path.islink(os.path.join(user, link))
                  and os.readlink(os.path.join(user, link)) == final,
                  "-o %s: the link is gone" % link)
            written = b""
            if os.path.exists(final):
                with open(final, "rb") as file:
                    written = file.read()
            check(written.startswith(b"<?xml"), "-o %s: no figure in %s" % (link, final))
        check(stat.S_IMODE(os.stat(target).st_mode) == 0o640,
              "-o link.svg: the file's mode is now %o" % stat.S_IMODE(os.stat(target).st_mode))
        after = listing()
        check(after == (before[0], sorted(before[1] + ["new.svg"])),
              "-o through links: the folders hold %s, before %s" % (after, before))

        # A FIFO, read while tarnwick-plot writes.  This end held open as
        # well lets the reader end however tarnwick-plot fares.
        fifo = os.path.join(user, "pipe")
        os.mkfifo(fifo)
        keeper = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        received = []
        reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()),
                                  daemon=True)
        reader.start()
        done = plot_to("pipe", capture_output=True)
        os.close(keeper)
        reader.join(60)
        check(done.returncode == 0 and received and received[0].startswith(b"<?xml"),
              "-o FIFO: status %d, %r, read %r" % (done.returncode, done.stderr,
                                                   received[0][:20] if received else None))
        check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "-o FIFO: the FIFO was replaced")

        # Standard output by a link to /proc/self/fd/1, and by the name of
        # the descriptor when it is a file opened to append to.
        os.symlink("/proc/self/fd/1", os.path.join(user, "out.svg"))
        done = plot_to("out.svg", capture_output=True)
        check(done.returncode == 0 and done.stdout.startswith(b"<?xml") and not done.stderr,
              "-o a link to standard output: status %d, %r, %r"
              % (done.returncode, done.stdout[:20], done.stderr))
        check(os.path.islink(os.path.join(user, "out.svg")), "-o out.svg: the link was replaced")
        log = os.path.join(other, "log")
        with open(log, "w") as file:
            file.write("before\n")
        with open(log, "a") as file:
            done = plot_to("/proc/self/fd/1", stdout=file, stderr=subprocess.PIPE)
        with open(log, "rb") as file:
            data = file.read()
        check(done.returncode == 0 and data.startswith(b"before\n<?xml"),
              "-o /proc/self/fd/1 appending to a file: status %d, %r, %r"
              % (done.returncode, done.stderr, data[:20]))
        os.unlink(log)
        check(listing() == (sorted(after[0] + ["out.svg", "pipe"]), after[1]),
              "-o to a FIFO or descriptor: the folders hold %s" % (listing(),))

        # Character devices made here: the null device takes the figure, the
        # full one refuses it; both stay devices.  A socket is refused.
        rows = []
        for name, device, status, message in (("null", (1, 3), 0, ""),
                                              ("full", (1, 7), 1, "No space left on device")):
            path = os.path.join(user, name)
            try:
                os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(*device))
                open(path, "wb").close()
            except OSError:
                print("no character device can be made here: -o to one is not tried")
                if os.path.exists(path):
                    os.unlink(path)
                continue
            rows.append((name, status, message, stat.S_ISCHR))
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(os.path.join(user, "socket"))
        rows.append(("socket", 1, "is neither a file nor", stat.S_ISSOCK))
        for name, status, message, kind in rows:
            done = plot_to(name, capture_output=True, text=True)
            check(done.returncode == status and message in done.stderr
                  and (status == 0) == (not done.stderr),
                  "-o %s: status %d, %r" % (name, done.returncode, done.stderr))
            check(kind(os.lstat(os.path.join(user, name)).st_mode), "-o %s: replaced" % name)
        listener.close()
        check(not [n for n in os.listdir(user) + os.listdir(other) if n.startswith(".tarnwick")],
              "a temporary file was left")


def svg_texts(data):
    root = ElementTree.fromstring(data)
    return ["".join(e.itertext()) for e in root.iter("{http://www.w3.org/2000/svg}text")]


@plot_case
def case_names():
    """File names reach tarnwick as the bytes they are, whatever they begin
    with after "--", and the operands after "--" are never tarnwick's
    options: nothing is written where the user did not ask for it."""
    need_module("matplotlib")
    with tempfile.TemporaryDirectory() as work:
        names, _ = copy_data("examples", work)
        latin = b"caf\xe9 \xff.txt"  # ISO 8859-1, not UTF-8
        dashed = "--json=stolen.json"
        for name in (latin, os.fsencode(dashed), b"--help", b"--"):
            shutil.copy(os.path.join(work, names[0]), os.path.join(os.fsencode(work), name))
        before = set(os.listdir(work))
        # Arguments (bytes), the figure written, the legend names it holds.
        second = names[1].encode()
        rows = [
            ([latin, second, b"-o", b"fig \xe9.svg"], b"fig \xe9.svg",
             ["caf\ufffd \ufffd.txt"]),
            ([b"--", dashed.encode(), second], b"tarnwick-plot.svg", [dashed]),
            ([b"-o", b"dashes.svg", b"--", b"--help", b"--", b"200"], b"dashes.svg",
             ["--help", "--"]),
        ]
        for args, output, legend in rows:
            shown = repr(b" ".join(args))
            done = subprocess.run([os.fsencode(PLOT), b"--tarnwick", os.fsencode(TARNWICK)] + args,
                                  cwd=work, capture_output=True, timeout=120, check=False)
            if not check(done.returncode == 0 and not done.stdout and cautions_alone(done.stderr),
                         "tarnwick-plot %s: status %d, %r" % (shown, done.returncode, done.stderr)):
                continue
            path = os.path.join(os.fsencode(work), output)
            with open(path, "rb") as file:
                texts = svg_texts(file.read())
            os.unlink(path)
            for text in legend:
                check(text in texts, "tarnwick-plot %s: no legend text %r" % (shown, text))
            check(set(os.listdir(work)) == before, "tarnwick-plot %s wrote %s"
                  % (shown, sorted(set(os.listdir(work)) ^ before)))
        # The operands after "--" are data files and the replication count,
        # never an option of tarnwick's: --json, --help or --version there
        # neither writes a document where it names nor prints tarnwick's help.
        stolen = os.path.join(work, "elsewhere.json")
        for operands in (["--json=" + stolen], ["--json", stolen], ["--help"], ["--version"],
                         ["-h"]):
            args = [names[0], "--"] + ["--"] + operands
            shown = " ".join(args)
            done = subprocess.run([PLOT, "--tarnwick", TARNWICK] + args, cwd=work,
                                  capture_output=True, text=True, timeout=120, check=False)
            expected = 2 if len(operands) == 2 else 1
            check(done.returncode == expected and not done.stdout,
                  "tarnwick-plot %s: status %d, expected %d, %r"
                  % (shown, done.returncode, expected, done.stdout))
            check(not os.path.exists(stolen), "tarnwick-plot %s wrote %s" % (shown, stolen))
            check("Usage" not in done.stderr and "no results document" not in done.stderr,
                  "tarnwick-plot %s: %r" % (shown, done.stderr))
            check(set(os.listdir(work)) == before, "tarnwick-plot %s wrote %s"
                  % (shown, sorted(set(os.listdir(work)) ^ before)))
            if os.path.exists(stolen):
                os.unlink(stolen)


def process_stat(pid):
    """(parent pid, state, start time) of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as file:
            fields = file.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return int(fields[1]), fields[0], fields[19]


def children_of(pid):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            stat = process_stat(int(name))
            if stat and stat[0] == pid:
                found.append((int(name), stat[2]))
    return found


@plot_case
def case_signals():
    """SIGINT (Ctrl-C) and SIGTERM during the run of tarnwick end it and
    remove the temporary directory; tarnwick-plot ends quietly with status
    130 or 143 and writes no figure."""
    import signal
    need_module("matplotlib")
    if not os.path.isdir("/proc/self"):
        print("SKIP: no /proc to find the processes in")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as work:
        names, _ = copy_data("examples", work)
        temporary = os.path.join(work, "tmp")
        os.mkdir(temporary)
        env = dict(os.environ, TMPDIR=temporary)
        # A run of some seconds: a million replications on one thread.
        command = [PLOT, "--tarnwick", TARNWICK, "--method", "ml", "--threads", "1"] + names + \
            ["1000000"]
        for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            label = "tarnwick-plot on %s" % signal.Signals(number).name
            plot = subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            children = []
            for _ in range(200):
                children = children_of(plot.pid)
                if children and os.listdir(temporary):
                    break
                time.sleep(0.05)
            check(len(children) == 1 and os.listdir(temporary),
                  "%s: no tarnwick running in a temporary directory" % label)
            plot.send_signal(number)
            try:
                stdout, stderr = plot.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                plot.kill()
                stdout, stderr = plot.communicate()
            check(plot.returncode == status and not stdout and not stderr,
                  "%s: status %d, expected %d, output %r %r"
                  % (label, plot.returncode, status, stdout, stderr[-300:]))
            for pid, started in children:
                stat = process_stat(pid)
                if stat and stat[2] == started and stat[1] != "Z":
                    fail("%s: tarnwick (process %d) still runs" % (label, pid))
                    os.kill(pid, signal.SIGKILL)
            check(not os.listdir(temporary), "%s left %s" % (label, os.listdir(temporary)))
            for name in os.listdir(temporary):
                shutil.rmtree(os.path.join(temporary, name), ignore_errors=True)
            check(not os.path.exists(os.path.join(work, "tarnwick-plot.svg")),
                  "%s wrote a figure" % label)


@plot_case
def case_errors():
    """No figure, status 1 and a message when the figure cannot be drawn;
    status 2 for a wrong command line."""
    need_module("matplotlib")
    with tempfile.TemporaryDirectory() as work:
        program = TARNWICK
        user = os.path.join(work, "user")
        os.mkdir(user)
        names, _ = copy_data("examples", user)
        shutil.copy(os.path.join(FIXTURES, "malformed_level.txt"), user)
        good = document_for("examples")

        def saved(name, document=None, text=None):
            path = os.path.join(work, name)
            with open(path, "w") as file:
                file.write(text if text is not None else json.dumps(document))
            return path

        wrong_format = dict(good, format="other-results")
        newer = dict(good, format_version=2)
        no_curve = copy.deepcopy(good)
        del no_curve["data_sets"][1]["curve"]
        threshold = good["data_sets"][0]["fit"]["threshold"]
        nan_text = json.dumps(good).replace('"threshold": %s' % json.dumps(threshold),
                                            '"threshold": NaN', 1)
        nan_string = copy.deepcopy(good)
        nan_string["data_sets"][0]["fit"]["threshold"] = "NaN"
        fake = os.path.join(work, "no-matplotlib", "matplotlib")
        os.makedirs(fake)
        with open(os.path.join(fake, "__init__.py"), "w") as file:
            file.write("raise ImportError('No module named matplotlib')\n")
        good_path = saved("good.json", good)
        no_matplotlib = dict(os.environ, PYTHONPATH=os.path.dirname(fake))
        python_only = os.path.join(work, "python-only")
        os.mkdir(python_only)
        os.symlink(sys.executable, os.path.join(python_only, "python3"))
        no_tarnwick = {k: v for k, v in os.environ.items() if k != "TARNWICK"}
        no_tarnwick["PATH"] = python_only

        # Arguments, environment, exit status, a part of the message.
        rows = [
            (["--tarnwick", program, "malformed_level.txt", names[1]], None, 1,
             "malformed_level.txt"),
            (["--tarnwick", os.path.join(work, "nosuch")] + names, None, 1, "cannot run"),
            (names, no_tarnwick, 1, "cannot find tarnwick"),
            (["--tarnwick", shutil.which("true") or "/bin/true", names[0], names[1]], None, 1,
             "wrote no results document"),
            (["--from", "nosuch.json"], None, 1, 'cannot read "nosuch.json"'),
            (["--from", names[0]], None, 1, "is not a tarnwick results document"),
            (["--from", saved("wrong.json", wrong_format)], None, 1,
             'no "format": "tarnwick-results"'),
            (["--from", saved("newer.json", newer)], None, 1, "format version 2"),
            (["--from", saved("no-curve.json", no_curve)], None, 1, "has no data_sets[1].curve"),
            (["--from", saved("nan.json", text=nan_text)], None, 1, "NaN is not a JSON number"),
            (["--from", saved("nan-string.json", nan_string)], None, 1,
             "data_sets[0].fit.threshold in the results document is not a number or null"),
            (["--from", good_path, "-o", os.path.join(work, "no folder", "f.svg")], None, 1,
             "cannot write the figure"),
            (["--from", good_path, "-o", work], None, 1, "is a folder"),
            (["--from", good_path], no_matplotlib, 1, "matplotlib cannot be imported"),
            ([], None, 2, "usage: tarnwick-plot"),
            ([names[0]], None, 2, "expected two data-file names"),
            (names + ["200", "extra"], None, 2, "expected two data-file names"),
            (["--from", good_path, names[0]], None, 2, "--from takes no data files"),
            (["--png", "--pdf", "--from", good_path], None, 2, "not allowed with"),
            (["--svgz", "--from", good_path], None, 2, "unrecognized arguments: --svgz"),
        ]
        for args, env, status, message in rows:
            shown = " ".join(args)
            before = set(os.listdir(user))
            done = run_plot(args, user, env=env)
            check(done.returncode == status, "tarnwick-plot %s: status %d, expected %d"
                  % (shown, done.returncode, status))
            check(message in done.stderr,
                  "tarnwick-plot %s: no %r in %r" % (shown, message, done.stderr))
            last = done.stderr.rstrip("\n").split("\n")[-1]
            check(last.startswith("tarnwick-plot: "),
                  "tarnwick-plot %s: last line %r" % (shown, last))
            if status == 1 and args[0] != "--tarnwick":
                check(done.stderr.count("\n") == 1,
                      "tarnwick-plot %s: not one line: %r" % (shown, done.stderr))
            check(not done.stdout, "tarnwick-plot %s wrote to standard output" % shown)
            check(set(os.listdir(user)) == before, "tarnwick-plot %s wrote %s"
                  % (shown, sorted(set(os.listdir(user)) - before)))
        check(not os.path.exists(os.path.join(work, "no folder")),
              "a folder was made for the output")
        check(not any(n.startswith(".tarnwick-plot") for n in os.listdir(work)),
              "a temporary file was left")


# ---------------------------------------------------------------------------
# Tables of conditions and the Bayesian method.

MASKING = os.path.join(EXAMPLES, "masking_2afc_levels.csv")
ML_2AFC = ["--method", "ml", "--afc", "2"]


def two_condition_table(directory):
    """The masking table without its third condition."""
    path = os.path.join(directory, "two.csv")
    with open(MASKING) as source, open(path, "w") as file:
        file.writelines(line for line in source if not line.startswith("orthogonal"))
    return path


def table_run(table, options=(), replications="200"):
    """The results document and the text report of tarnwick on a table."""
    with tempfile.TemporaryDirectory() as directory:
        target = os.path.join(directory, "results.json")
        done = subprocess.run([TARNWICK] + list(options) + ["--json", target, "--table", table,
                                                            replications],
                              cwd=directory, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise SystemExit("tarnwick --table %s ended with status %d: %s"
                             % (table, done.returncode, done.stderr))
        with open(target) as file:
            return strict_json(file.read()), done.stdout


_table_documents = []


def table_documents():
    """(name, document, report) of the table runs the cases draw: three
    conditions, every pair and each against a reference, by both methods,
    and a table of two conditions (each a copy of its own)."""
    if not _table_documents:
        _table_documents.extend(_run_table_documents())
    return copy.deepcopy(_table_documents)


def _run_table_documents():
    result = []
    with tempfile.TemporaryDirectory() as directory:
        two = two_condition_table(directory)
        for name, table, options in (("classic", MASKING, []), ("ml", MASKING, ML_2AFC),
                                     ("reference", MASKING, ML_2AFC + ["--reference", "no mask"]),
                                     ("two", two, []), ("two ml", two, ML_2AFC)):
            document, report = table_run(table, options)
            result.append((name, document, report))
    for name, document, _ in result:
        errors = schema_errors(document)
        check(not errors, "table %s: the document does not match the schema: %s"
              % (name, errors[:3]))
    return result


def table_report_differences(report):
    """The differences of a table's report: {(second, first): {key: (estimate, sd, 95 % low,
    95 % high, 90 % low, 90 % high)}}, as printed."""
    found = {}
    for block in report.split("DIFFERENCES: ")[1:]:
        second, first = block.split("\n", 1)[0].split(" - ")
        rows = {}
        for label, key in REPORT_KEYS.items():
            row = re.search(r"^%s difference:\s+(\S+)\s+(\S+)\s+\[\s*(\S+),\s*(\S+)\]\s+"
                            r"\[\s*(\S+),\s*(\S+)\]$" % re.escape(label), block, re.M)
            rows[key] = row.groups() if row else None
        found[(second, first)] = rows
    return found


def check_refusals_name_their_field(rows):
    """Each (document, field) of rows refused, with the schema and without
    it, by a message that names the field."""
    for with_schema in (True, False):
        plot = plotter_module()
        if not with_schema:
            plot.document.schema_validator = lambda: None
        for document, field in rows:
            label = "%s (%s the schema)" % (field, "with" if with_schema else "without")
            try:
                plot.parse_document(json.dumps(document), "doc")
                fail("%s: accepted" % label)
            except plot.PlotError as error:
                check(re.match(r"doc: (the results document has no )?%s(?![\w\[.])"
                               % re.escape(field), str(error)) is not None,
                      "%s: the message does not name the field: %s" % (label, error))


def bayes_document():
    """A document of the Bayesian method as tarnwick --json writes it: the
    2AFC example pair."""
    with tempfile.TemporaryDirectory() as directory:
        target = os.path.join(directory, "results.json")
        done = subprocess.run([TARNWICK, "--method", "bayes", "--afc", "2", "--json", target,
                               os.path.join(EXAMPLES, "2afc_observer_a.txt"),
                               os.path.join(EXAMPLES, "2afc_observer_b.txt")],
                              cwd=directory, capture_output=True, check=False)
        if done.returncode != 0:
            raise RuntimeError("tarnwick --method bayes failed: %s" % done.stderr)
        with open(target) as file:
            return json.load(file)


def bayes_variant(document, bins=40):
    """A document of the Bayesian method made from one of maximum
    likelihood: each bootstrap as a posterior (its median, SD, intervals and
    P(difference > 0) from the replicates, the density a histogram of them),
    no replicates, and a band about each curve."""
    import numpy
    document = copy.deepcopy(document)
    method = document["method"]
    document["method"] = {"name": "bayes", "seed": method["seed"], "sigmoid": method["sigmoid"],
                          "guess": {"fitted": False, "value": method["guess"]},
                          "lapse": {"fitted": True, "prior": "Beta(1, 10) on [0, 0.5]"},
                          "overdispersion": True, "stimulus_range": None}
    document["input"]["replications"] = None
    document["cautions"] = []  # those of the bootstrap

    def posterior(bootstrap):
        result = {}
        for key in KEYS:
            values = numpy.sort(numpy.asarray(bootstrap["replicates"][key], dtype=float))
            q = [float(v) for v in numpy.quantile(values, (0.5, 0.025, 0.975, 0.05, 0.95))]
            mass, edges = numpy.histogram(values, bins=bins)
            result[key] = {"median": q[0], "sd": float(numpy.std(values)), "ci95": q[1:3],
                           "ci90": q[3:5], "p_positive": float(numpy.mean(values > 0)),
                           "density": {"low": float(edges[0]), "high": float(edges[-1]),
                                       "mass": [float(m) / len(values) for m in mass]}}
        return result

    for data_set in document.get("data_sets", []) + document.get("conditions", []):
        data_set.pop("replicates", None)
        fit = data_set["fit"]
        data_set["fit"] = {key: fit[key] for key in ("intercept", "slope", "threshold", "gradient",
                                                     "inverse_gradient", "df", "converged")}
        data_set["fit"].update({"midpoint": fit["threshold"], "width": 1.0, "lapse": fit["lapse"],
                                "guess": method["guess"], "eta": 0.01, "log_posterior": -10.0,
                                "grid_points": 1000})
        data_set["curve"]["band"] = [[max(0.0, p - 0.08), min(1.0, p + 0.05)]
                                     for _, p in data_set["curve"]["points"]]
    if "bootstrap" in document:
        document["posterior"] = posterior(document.pop("bootstrap"))
    for comparison in document.get("comparisons", []):
        comparison["posterior"] = posterior(comparison.pop("bootstrap"))
    return document


def check_fits_of_sets(name, figure, document, printed_value):
    """The panel of the fits of every set: points, curve and threshold of
    each, each threshold's interval near its criterion, apart from the
    others'."""
    sets = document.get("data_sets") or document["conditions"]
    texts = set_entries(figure)
    caption = caption_of(plot_package(), document)
    bars = []
    for k, data_set in enumerate(sets, start=1):
        label = "%s: set %d" % (name, k)
        points = the_artist(figure, "points-%d" % k, label)
        expected = [[v["level"], v["positives"] / v["trials"]] for v in data_set["levels"]]
        check(points is not None and points.get_offsets().tolist() == expected,
              "%s: the points are not the levels' proportions" % label)
        curve = the_artist(figure, "curve-%d" % k, label)
        check(curve is not None and curve.get_xydata().tolist() == data_set["curve"]["points"],
              "%s: the curve is not curve.points" % label)
        marker = the_artist(figure, "threshold-%d" % k, label)
        check(marker is not None and marker.get_xydata().tolist()
              == [[data_set["fit"]["threshold"], data_set["criterion"]]],
              "%s: the threshold marker is misplaced" % label)
        shown = data_set.get("name") or os.path.basename(data_set["file"])
        check(texts[k - 1:k] == [plot_display(shown)],
              "%s: no legend entry for its name in %s" % (label, texts))
        check("threshold %s" % printed_value(data_set["fit"]["threshold"]) in caption,
              "%s: the caption does not give its threshold" % label)
        if "spread" in data_set:
            if None in data_set["spread"]["threshold"]["ci95"]:
                check(not artists(figure, "threshold-ci95-%d" % k),
                      "%s: a bar for an undefined interval" % label)
                continue
            bar = the_artist(figure, "threshold-ci95-%d" % k, label)
            if bar is None:
                continue
            (low, y0), (high, y1) = bar.get_xydata().tolist()
            check([low, high] == data_set["spread"]["threshold"]["ci95"] and y0 == y1
                  and abs(y0 - data_set["criterion"]) <= 0.03,
                  "%s: the threshold interval lies at %s" % (label, bar.get_xydata().tolist()))
            bars.append(bar)
    check_apart(name, figure, bars)
    looks = [(line.get_color(), points.get_paths()[0].vertices.tobytes(), str(line.get_linestyle()))
             for k in range(1, len(sets) + 1)
             for line in artists(figure, "curve-%d" % k)
             for points in artists(figure, "points-%d" % k)]
    check(len(set(looks)) == len(looks), "%s: two sets look alike" % name)


def laid_out(figure):
    """The renderer of the figure drawn once, laid out as it is written."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    canvas = FigureCanvasAgg(figure)
    canvas.draw()
    return canvas.get_renderer()


def check_apart(name, figure, bars, renderer=None):
    """The threshold intervals, as drawn, overlap none of the others."""
    renderer = renderer or laid_out(figure)
    boxes = [bar.get_window_extent(renderer) for bar in bars]
    for i in range(len(boxes)):
        for j in range(i):
            check(not boxes[i].overlaps(boxes[j]),
                  "%s: threshold intervals %s and %s overlap: %s and %s"
                  % (name, bars[i].get_gid(), bars[j].get_gid(), boxes[i], boxes[j]))


def undrawn_tick_labels(figure):
    """The tick labels that matplotlib holds but does not draw: those of
    ticks beyond the axis's limits."""
    undrawn = set()
    for ax in figure.axes:
        for axis in (ax.xaxis, ax.yaxis):
            low, high = sorted(axis.get_view_interval())
            scale = axis.get_scale()
            for tick in axis.get_major_ticks() + axis.get_minor_ticks():
                at = tick.get_loc()
                if scale == "log":
                    inside = at > 0 and low * (1 - 1e-9) <= at <= high * (1 + 1e-9)
                else:
                    inside = low - 1e-9 * (high - low) <= at <= high + 1e-9 * (high - low)
                if not inside:
                    undrawn.update((id(tick.label1), id(tick.label2)))
    return undrawn


def check_inside(name, figure, renderer=None):
    """Every text of the figure that is drawn, and its legend, inside the
    canvas."""
    from matplotlib.text import Text
    renderer = renderer or laid_out(figure)
    whole = figure.bbox
    undrawn = undrawn_tick_labels(figure)
    shown = [a for a in figure.findobj(Text) if a.get_visible() and a.get_text()
             and id(a) not in undrawn and a.get_window_extent(renderer).width > 0]
    shown += artists(figure, "fits-legend")
    check(len(shown) > 10, "%s: only %d texts" % (name, len(shown)))
    for artist in shown:
        box = artist.get_window_extent(renderer)
        if not (whole.x0 - 0.5 <= box.x0 and box.x1 <= whole.x1 + 0.5
                and whole.y0 - 0.5 <= box.y0 and box.y1 <= whole.y1 + 0.5):
            fail("%s: %r (%s) from (%.0f, %.0f) to (%.0f, %.0f), outside the canvas %.0f x %.0f"
                 % (name, getattr(artist, "get_text", lambda: "legend")()[:40], artist.get_gid(),
                    box.x0, box.y0, box.x1, box.y1, whole.width, whole.height))


_plot_module = []


def plot_package():
    if not _plot_module:
        _plot_module.append(plotter_module())
    return _plot_module[0]


def plot_display(name):
    return plot_package().display_name(name)


def check_forest(name, figure, document, report):
    """A forest plot per difference: one row per comparison with its
    estimate (or posterior median) and intervals, the numbers the report
    prints, labelled second minus first, and the line at 0."""
    bayes = document["method"]["name"] == "bayes"
    differences = table_report_differences(report) if report else {}
    check(not artists(figure, "hist-axes-threshold") and not artists(figure, "density-axes-"
                                                                     "threshold"),
          "%s: histograms or densities beside the forest plots" % name)
    for key in KEYS:
        ax = the_artist(figure, "forest-axes-" + key, name)
        if ax is None:
            continue
        zero = the_artist(figure, "zero-" + key, name)
        check(zero is not None and list(zero.get_xdata()) == [0, 0], "%s: no line at 0" % name)
        labels = [t.get_text() for t in artists(figure, "forest-axes-threshold")[0]
                  .get_yticklabels()]
        for i, comparison in enumerate(document["comparisons"]):
            label = "%s: %s, comparison %d" % (name, key, i)
            summary = comparison["posterior" if bayes else "bootstrap"][key]
            centre = summary["median"] if bayes else comparison["differences"][key]
            mark = the_artist(figure, "forest-estimate-%s-%d" % (key, i), label)
            check(mark is not None and mark.get_xydata().tolist() == [[centre, i]],
                  "%s: the estimate is not at (%s, %d)" % (label, centre, i))
            for interval in ("ci95", "ci90"):
                line = the_artist(figure, "forest-%s-%s-%d" % (interval, key, i), label)
                check(line is not None and line.get_xydata().tolist()
                      == [[summary[interval][0], i], [summary[interval][1], i]],
                      "%s: the %s line is not the interval %s" % (label, interval,
                                                                  summary[interval]))
                if line is not None:
                    check(within(ax, summary[interval], []), "%s: %s outside" % (label, interval))
            check(labels[i] == "%s \u2212 %s" % (comparison["second"], comparison["first"]),
                  "%s: row labelled %r" % (label, labels[i]))
            printed_row = differences.get((comparison["second"], comparison["first"]))
            if printed_row:
                estimate, _, low, high, _, _ = printed_row[key]
                text = the_artist(figure, "forest-value-%s-%d" % (key, i), label)
                check(text is not None and text.get_text() == "%s [%s, %s]"
                      % (estimate, low, high),
                      "%s: %r, the report %s [%s, %s]" % (label, text and text.get_text(),
                                                          estimate, low, high))
        texts = legend_texts(figure, "legend-" + key)
        expected = ["posterior median", "95 % credible interval", "90 % credible interval"] \
            if bayes else ["estimate", "95 % CI", "90 % CI"]
        check(texts[:3] == expected, "%s: %s legend %s" % (name, key, texts))


@plot_case
def case_tables():
    """The document of a table: every condition in the panel of the fits;
    more than two conditions give a forest plot of the comparisons' differences
    with the report's numbers, two the histograms of two files."""
    need_module("matplotlib")
    plot = plotter_module()
    # The legend of the fits within the figure however many conditions it
    # names, and the long caution of data that look like a forced choice
    # (which the classic method gives) wrapped within it, for two files too.
    with tempfile.TemporaryDirectory() as directory:
        pair = []
        for name in ("2afc_observer_a.txt", "2afc_observer_b.txt"):
            shutil.copy(os.path.join(EXAMPLES, name), directory)
            pair.append(name)
        target = os.path.join(directory, "results.json")
        subprocess.run([TARNWICK, "--json", target] + pair + ["200"], cwd=directory,
                       capture_output=True, check=False)
        with open(target) as file:
            forced = strict_json(file.read())
    check(any(s["cautions"] for s in forced["data_sets"]), "the 2AFC data raise no caution")
    for name, document, _ in table_documents() + [("2afc", forced, None)]:
        figure = plot.build_figure(plot.parse_document(json.dumps(document), name))
        plot.render(figure, "png")  # lays the figure out
        legend = the_artist(figure, "fits-legend", name)
        box, whole = legend.get_window_extent(), figure.bbox
        check(whole.x0 - 1 <= box.x0 and box.x1 <= whole.x1 + 1,
              "%s: the legend of the fits from %.0f to %.0f, the figure from %.0f to %.0f"
              % (name, box.x0, box.x1, whole.x0, whole.x1))

    for name, document, report in table_documents():
        checked = plot.parse_document(json.dumps(document), name)
        figure = plot.build_figure(checked)
        classic = document["method"]["name"] == "classic"
        check_fits_of_sets(name, figure, document,
                           (lambda v: printed(v)) if classic else (lambda v: "%.4f" % v))
        if len(document["conditions"]) > 2:
            check_forest(name, figure, document, report)
            continue
        check(not artists(figure, "forest-axes-threshold"), "%s: a forest plot" % name)
        comparison = document["comparisons"][0]
        for key, heading in (("threshold", "threshold difference"),
                             ("gradient", "gradient difference"),
                             ("inverse_gradient", "1/gradient difference")):
            label = "%s: %s" % (name, key)
            check_binned(label, figure, key, comparison["bootstrap"]["replicates"][key])
            ax = the_artist(figure, "hist-axes-" + key, label)
            expected = "%s (%s \u2212 %s)" % (heading, comparison["second"], comparison["first"])
            check(ax is not None and " ".join(ax.get_xlabel().split()) == expected,
                  "%s: x label %r" % (label, ax and ax.get_xlabel()))
            mark = the_artist(figure, "estimate-" + key, label)
            check(mark is not None
                  and list(mark.get_xdata()) == [comparison["differences"][key]] * 2,
                  "%s: the estimate is misplaced" % label)
    # A long condition name: whole in the legend, by its start in the rows.
    renamed = table_documents()[0][1]
    long_name = "no mask, the first block of the day"
    renamed["conditions"][0]["name"] = long_name
    for comparison in renamed["comparisons"]:
        if comparison["first"] == "no mask":
            comparison["first"] = long_name
    figure = plot.build_figure(plot.parse_document(json.dumps(renamed), "renamed"))
    rows = [t.get_text() for t in artists(figure, "forest-axes-threshold")[0].get_yticklabels()]
    # (The rows follow the table's order of conditions, which is the text order here.)
    check(rows[0] == "orthogonal mask \u2212 " + long_name[:21] + "..."
          and long_name in set_entries(figure),
          "a long condition name: rows %s" % rows)

    # Malformed tables: the field is named, with the schema and without.
    good = table_documents()[0][1]
    two = [d for n, d, _ in table_documents() if n == "two"][0]

    def changed(document, path, value):
        document = copy.deepcopy(document)
        at = document
        for key in path[:-1]:
            at = at[key]
        if value is None and isinstance(at, dict):
            del at[path[-1]]
        else:
            at[path[-1]] = value
        return document

    rows = [
        (changed(good, ["comparisons", 1, "first"], "no such mask"), "comparisons[1].first"),
        (changed(good, ["conditions", 2, "name"], None), "conditions[2].name"),
        (changed(good, ["conditions"], good["conditions"][:1]), "conditions"),
        (changed(good, ["comparisons"], None), "comparisons"),
        (changed(good, ["comparisons", 0, "bootstrap", "gradient", "ci90"], [0.1]),
         "comparisons[0].bootstrap.gradient.ci90"),
        (changed(good, ["comparisons", 2, "differences", "threshold"], "0.1"),
         "comparisons[2].differences.threshold"),
        (changed(good, ["conditions", 1, "levels", 0, "positives"], 41),
         "conditions[1].levels[0].positives"),
        (changed(good, ["conditions", 0, "spread", "threshold", "ci95", 1], 1e39),
         "conditions[0].spread.threshold.ci95[1]"),
        (changed(two, ["comparisons"], two["comparisons"] * 2), "comparisons"),
        (changed(two, ["comparisons", 0, "bootstrap", "replicates", "gradient", 4], "x"),
         "comparisons[0].bootstrap.replicates.gradient"),
    ]
    check_refusals_name_their_field(rows)

    # On the command line: the figure of --table is that of the document of
    # the same run; the options of a table need --table.
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(MASKING, work)
        table = os.path.basename(MASKING)
        for options in ([], ML_2AFC + ["--reference", "no mask", "--seed", "7"]):
            shown = " ".join(options)
            done = subprocess.run([TARNWICK] + options + ["--json", "saved.json", "--table", table,
                                                          "200"],
                                  cwd=work, capture_output=True, check=False)
            check(done.returncode == 0, "tarnwick --table %s failed" % shown)
            done = run_plot(["--from", "saved.json", "-o", "from.svg"], work)
            check(done.returncode == 0, "tarnwick-plot --from: %s" % done.stderr)
            before = set(os.listdir(work))
            done = run_plot(["--tarnwick", TARNWICK] + options + ["--table", table, "200",
                                                                  "-o", "run.svg"], work)
            if not check(done.returncode == 0 and cautions_alone(done.stderr),
                         "tarnwick-plot --table %s: %d %r" % (shown, done.returncode,
                                                                done.stderr)):
                continue
            with open(os.path.join(work, "from.svg"), "rb") as a, \
                    open(os.path.join(work, "run.svg"), "rb") as b:
                check(a.read() == b.read(), "--table %s: not the figure of its document" % shown)
            check(set(os.listdir(work)) - before <= {"run.svg"},
                  "--table %s left %s" % (shown, sorted(set(os.listdir(work)) - before)))
        for args, status, message in (
                (["--reference", "no mask", "a.txt", "b.txt"], 2, "--reference belongs to a table"),
                (["--table", table, "200", "300"], 2, "--table takes a replication count alone"),
                (["--table", table, "--from", "saved.json"], 2, "--from runs no tarnwick"),
                (["--table", "nosuch.csv"], 1, "nosuch.csv")):
            done = run_plot(["--tarnwick", TARNWICK] + args, work)
            check(done.returncode == status and message in done.stderr,
                  "tarnwick-plot %s: %d %r" % (" ".join(args), done.returncode, done.stderr))


@plot_case
def case_bayes():
    """A document of the Bayesian method: a shaded credible band about each
    curve, the posterior densities of the differences with the median,
    credible intervals and P(difference > 0); a table's forest plot from the
    medians; the new fields refused when malformed."""
    need_module("matplotlib")
    import numpy
    plot = plotter_module()
    pair = bayes_variant(ml_document())
    tables = {name: bayes_variant(document) for name, document, _ in table_documents()
              if name in ("ml", "two ml")}
    spread = bayes_variant(with_spread(ml_document(), [(0.1, 0.2), (0.05, None)]))
    real = bayes_document()
    for name, document in (("pair", pair), ("spread", spread), ("table", tables["ml"]),
                           ("two", tables["two ml"]), ("the program's own", real)):
        try:
            checked = plot.parse_document(json.dumps(document), name)
        except plot.PlotError as error:
            fail("%s: refused: %s" % (name, error))
            continue
        figure = plot.build_figure(checked)
        sets = document.get("data_sets") or document["conditions"]
        check_fits_of_sets(name, figure, document, lambda v: "%.4f" % v)
        # The key of the bands once, in the caption, and one legend entry per set.
        texts = caption_of(plot, checked)
        check(texts.count("95 % credible band") == 1 and len(set_entries(figure)) == len(sets),
              "%s: the caption %r and the legend %s" % (name, texts, set_entries(figure)))
        for k, data_set in enumerate(sets, start=1):
            band = the_artist(figure, "band-%d" % k, name)
            if band is None:
                continue
            # A shaded band is a polygon; the outlines of more bands a line
            # along each edge.
            vertices = band.get_paths()[0].vertices.tolist() if hasattr(band, "get_paths") \
                else band.get_xydata().tolist()
            corners = {tuple(v) for v in vertices}
            expected = {(x, b[end]) for (x, _), b in zip(data_set["curve"]["points"],
                                                          data_set["curve"]["band"])
                        for end in (0, 1)}
            check(expected <= corners, "%s: set %d: the band is not curve.band" % (name, k))
        if name == "spread":
            low, high = document["data_sets"][0]["spread"]["threshold"]["ci95"]
            check("threshold 95 %% credible interval [%.4f, %.4f]" % (low, high) in texts
                  and "threshold 95 % credible interval undefined" in texts,
                  "spread: the thresholds' intervals in %s" % texts)
        if name == "table":
            check_forest(name, figure, document, None)
            continue
        posterior = document["posterior"] if name != "two" else \
            document["comparisons"][0]["posterior"]
        check(not artists(figure, "hist-axes-threshold"), "%s: histograms" % name)
        for key in KEYS:
            label = "%s: %s" % (name, key)
            summary = posterior[key]
            ax = the_artist(figure, "density-axes-" + key, label)
            line = the_artist(figure, "density-" + key, label)
            fill = the_artist(figure, "density-fill-" + key, label)
            if None in (ax, line, fill):
                continue
            density = summary["density"]
            width = (density["high"] - density["low"]) / len(density["mass"])
            x, y = line.get_xdata(), line.get_ydata()
            check(x[0] == density["low"] and x[-1] == density["high"]
                  and numpy.allclose(y[1:-1], numpy.asarray(density["mass"]) / width)
                  and numpy.allclose(numpy.diff(x[1:-1]), width),
                  "%s: the density is not mass / bin width at the bins' centres" % label)
            check(abs(sum(y[1:-1]) * width - 1) < 1e-9, "%s: the density's area" % label)
            check(within(ax, [x[0], x[-1]], [max(y)]), "%s: the density outside" % label)
            check(ax.get_ylabel() == "posterior density", "%s: y label %r" % (label,
                                                                            ax.get_ylabel()))
            median = the_artist(figure, "median-" + key, label)
            check(median is not None and list(median.get_xdata()) == [summary["median"]] * 2,
                  "%s: the median is misplaced" % label)
            for interval in ("ci95", "ci90"):
                mark = the_artist(figure, "%s-%s" % (interval, key), label)
                low, high = summary[interval]
                check(mark is not None and finite(mark.get_xdata()) == [low, low, high, high],
                      "%s: %s misplaced" % (label, interval))
            legend = legend_texts(figure, "legend-" + key)
            expected = ["posterior, SD %.4f" % summary["sd"],
                        "posterior median %.4f" % summary["median"],
                        "95 %% credible interval [%.4f, %.4f]" % tuple(summary["ci95"]),
                        "90 %% credible interval [%.4f, %.4f]" % tuple(summary["ci90"]),
                        "P(difference > 0) = %.4f" % summary["p_positive"]]
            check(legend == expected, "%s: legend %s, expected %s" % (label, legend, expected))

    # The new fields, malformed: refused with the field named, whether the
    # schema at hand knows the method or not.
    def changed(document, path, value):
        document = copy.deepcopy(document)
        at = document
        for key in path[:-1]:
            at = at[key]
        if value is None:
            del at[path[-1]]
        else:
            at[path[-1]] = value
        return document

    set1, density = ["data_sets", 0], ["posterior", "gradient", "density"]
    points = len(pair["data_sets"][0]["curve"]["points"])
    mass = pair["posterior"]["gradient"]["density"]["mass"]
    table = tables["ml"]
    rows = [
        (changed(pair, set1 + ["curve", "band"], None), "data_sets[0].curve.band"),
        (changed(pair, set1 + ["curve", "band"], pair["data_sets"][0]["curve"]["band"][1:]),
         "data_sets[0].curve.band"),
        (changed(pair, set1 + ["curve", "band", 3], [0.9, 0.4]), "data_sets[0].curve.band"),
        (changed(pair, set1 + ["curve", "band", points - 1], [0.5, 1.2]),
         "data_sets[0].curve.band"),
        (changed(pair, ["posterior"], None), "posterior"),
        (changed(pair, ["posterior", "threshold", "median"], "0.2"), "posterior.threshold.median"),
        (changed(pair, ["posterior", "threshold", "p_positive"], 1.5),
         "posterior.threshold.p_positive"),
        (changed(pair, ["posterior", "inverse_gradient", "ci90"], [0.1, 0.2, 0.3]),
         "posterior.inverse_gradient.ci90"),
        (changed(pair, density, None), "posterior.gradient.density"),
        (changed(pair, density + ["mass"], [m * 2 for m in mass]),
         "posterior.gradient.density.mass"),
        (changed(pair, density + ["mass"], [-mass[0]] + mass[1:]),
         "posterior.gradient.density.mass"),
        (changed(pair, density + ["mass"], []), "posterior.gradient.density.mass"),
        (changed(pair, density + ["high"], pair["posterior"]["gradient"]["density"]["low"] - 1),
         "posterior.gradient.density.high"),
        (changed(pair, density + ["low"], 1e200), "posterior.gradient.density.low"),
        (changed(table, ["comparisons", 2, "posterior", "threshold", "ci95"], "wide"),
         "comparisons[2].posterior.threshold.ci95"),
        (changed(table, ["conditions", 1, "curve", "band"], None), "conditions[1].curve.band"),
    ]
    # A set whose posterior has no threshold: the threshold difference's
    # posterior is null throughout with its reason and no density, and the
    # panel says so in words; a reason that is no text is refused.
    reason = "no part of the posterior of data set 1 has a threshold"
    missing = copy.deepcopy(real)
    missing["posterior"]["threshold"] = {"median": None, "sd": None, "ci95": [None, None],
                                         "ci90": [None, None], "p_positive": None,
                                         "reason": reason}
    missing["data_sets"][0]["fit"]["threshold"] = None
    try:
        figure = plot.build_figure(plot.parse_document(json.dumps(missing), "missing"))
        check(not artists(figure, "density-threshold"), "missing: a threshold density drawn")
        text = the_artist(figure, "no-density-threshold", "missing")
        check(text is not None and text.get_text().replace("\n", " ") == "none: " + reason,
              "missing: the panel's words %r" % (text and text.get_text()))
        check("no threshold" in caption_of(plot, missing), "missing: no \"no threshold\" in "
              "the caption")
    except plot.PlotError as error:
        fail("missing: refused: %s" % error)
    rows.append((changed(missing, ["posterior", "threshold", "reason"], 3),
                 "posterior.threshold.reason"))
    rows.append((changed(missing, ["posterior", "threshold", "reason"], None),
                 "posterior.threshold.density"))
    # The program's own fields for the joint of m and w and the predictive
    # intervals, malformed.
    joint = set1 + ["posterior", "midpoint_width"]
    level = set1 + ["levels", 2, "predictive"]
    masses = real["data_sets"][0]["posterior"]["midpoint_width"]["mass"]
    rows += [
        (changed(real, level + ["ci95"], [0.9, 0.4]), "data_sets[0].levels[2].predictive.ci95"),
        (changed(real, ["data_sets", 1, "levels", 0, "predictive", "ci90"], [0.2, 1.3]),
         "data_sets[1].levels[0].predictive.ci90"),
        (changed(real, level + ["ci90"], None), "data_sets[0].levels[2].predictive.ci90"),
        (changed(real, joint + ["mass"], [[2 * m for m in row] for row in masses]),
         "data_sets[0].posterior.midpoint_width.mass"),
        (changed(real, joint + ["mass"], [masses[0][1:]] + masses[1:]),
         "data_sets[0].posterior.midpoint_width.mass"),
        (changed(real, joint + ["mass"], [[-masses[0][0]] + masses[0][1:]] + masses[1:]),
         "data_sets[0].posterior.midpoint_width.mass"),
        (changed(real, joint + ["width", "high"],
                 real["data_sets"][0]["posterior"]["midpoint_width"]["width"]["low"]),
         "data_sets[0].posterior.midpoint_width.width.high"),
        (changed(real, joint + ["midpoint"], None), "data_sets[0].posterior.midpoint_width.midpoint"),
    ]
    check_refusals_name_their_field(rows)
    # On the command line, as SVG.
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "bayes.json")
        with open(source, "w") as file:
            json.dump(pair, file)
        done = run_plot(["--from", source, "-o", "figure.svg"], work)
        if check(done.returncode == 0 and cautions_alone(done.stderr),
                 "--from a Bayesian document: %d %r"
                 % (done.returncode, done.stderr)):
            with open(os.path.join(work, "figure.svg"), "rb") as file:
                texts = svg_texts(file.read())
            check("P(difference > 0) = %.4f" % pair["posterior"]["threshold"]["p_positive"]
                  in texts and not any(re.match(r"\d+ replicates", t) for t in texts),
                  "the SVG of a Bayesian document: %s" % [t for t in texts if "P(" in t
                                                          or "replicates" in t])


def rendered_manual(page):
    """The text of a manual page as man shows it; groff and man must not
    warn about it."""
    done = subprocess.run(["groff", "-ww", "-man", "-Tutf8", page], capture_output=True,
                          text=True, check=False)
    check(done.returncode == 0 and not done.stderr, "groff %s: %s" % (page, done.stderr))
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat")
    done = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                          env=env, check=False)
    check(done.returncode == 0 and not done.stderr, "man -l %s: %s" % (page, done.stderr))
    return done.stdout


def project_version():
    """The version in the project's CMakeLists.txt, where it is written once."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as file:
        return re.search(r"project\(tarnwick VERSION (\S+)", file.read()).group(1)


def installed_pages(prefix):
    """Installs the build into prefix; the installed manual pages, or None
    when the installation failed."""
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                          capture_output=True, text=True, check=False)
    if not check(done.returncode == 0,
                 "cmake --install failed: %s%s" % (done.stdout, done.stderr)):
        return None
    return {name: os.path.join(prefix, "share", "man", "man1", name)
            for name in ("tarnwick.1", "tarnwick-plot.1")}


@plot_case
def case_no_estimate():
    """A table with a condition without an estimate (status 4): its points
    drawn without a curve, its comparisons left out of the forest, every
    other condition and comparison drawn; the run's figure is made."""
    need_module("matplotlib")
    plot = plotter_module()
    rows = {"a": (2, 6, 14, 19), "b": (0, 0, 20, 20), "c": (1, 4, 11, 18)}
    with tempfile.TemporaryDirectory() as directory:
        table = os.path.join(directory, "three.csv")
        with open(table, "w") as file:
            file.write("condition,contrast,n,k\n")
            for name, positives in rows.items():
                for level, k in zip((0.01, 0.02, 0.04, 0.08), positives):
                    file.write("%s,%g,20,%d\n" % (name, level, k))
        model = ["--method", "ml", "--sigmoid", "weibull", "--lapse", "fit"]
        target = os.path.join(directory, "results.json")
        done = subprocess.run([TARNWICK] + model + ["--json", target, "--table", table, "200"],
                              cwd=directory, capture_output=True, check=False)
        if not check(done.returncode == 4, "the table ended with status %d" % done.returncode):
            return
        with open(target) as file:
            document = strict_json(file.read())
        check(document["conditions"][1]["fit"] is None, "condition b has a fit")
        figure = plot.build_figure(plot.parse_document(json.dumps(document), "three"))
        plot.render(figure, "png")
        made = [c for c in document["comparisons"] if "no_comparison" not in c]
        rows_drawn = {a.get_gid() for a in artists_with_prefix(figure, "forest-estimate-threshold-")}
        check(len(made) == 1 and len(rows_drawn) == len(made),
              "%d comparisons made, %d drawn" % (len(made), len(rows_drawn)))
        done = run_plot(["--tarnwick", TARNWICK] + model + ["--table", table, "200", "-o",
                         os.path.join(directory, "three.svg")], directory)
        check(done.returncode == 0 and os.path.exists(os.path.join(directory, "three.svg")),
              "tarnwick-plot on the table: status %d: %s" % (done.returncode, done.stderr))


@plot_case
def case_manual():
    need_program("groff")
    need_program("man")
    need_program("cmake")
    if not check(BUILD is not None, "no build folder given"):
        return
    work = tempfile.mkdtemp()
    try:
        check_manual_pages(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_manual_pages(work):
    """The pages as installed: their sections and what they must mention,
    the project's version and the installed guide's folder."""
    prefix = os.path.join(work, "prefix")
    pages = installed_pages(prefix)
    if pages is None:
        return
    for name, page in pages.items():
        with open(page) as file:
            source = file.read()
        header = source.splitlines()[0]
        check(('%s %s"' % (name[:-2].replace("-", "\\-"), project_version())) in header,
              "%s: %r does not give the project's version" % (name, header))
        check("@" not in source, "%s: a placeholder left: %s"
              % (name, re.findall(r"@\w+@", source)))
        check(os.path.join(prefix, "share", "doc", "tarnwick").replace("-", "\\-") in source,
              "%s: its FILES do not name the installed guide's folder" % name)
    page = pages["tarnwick.1"]
    text = rendered_manual(page)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "DATA FILE FORMAT", "OUTPUT", "FILES",
                    "EXIT STATUS", "TARNWICK-PLOT", "EXAMPLES", "SEE ALSO"):
        check(re.search("^%s$" % re.escape(heading), text, re.M),
              "manual page without section %s" % heading)
    for phrase in ("fitted_curve1.txt", "fitted_curve2.txt",
                   "tarnwick-plot data-file-1 data-file-2",
                   "--from", "--tarnwick", "--xlabel", "--title", "--png", "--pdf", "--json",
                   "tarnwick-results.schema.json", "python3-matplotlib"):
        check(phrase in text, "manual page does not mention %s" % phrase)

    # The plotter's own page: every option its --help lists, its exit
    # statuses, and the plotter's version.
    page = pages["tarnwick-plot.1"]
    text = rendered_manual(page)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                    "FILES", "EXAMPLES", "SEE ALSO"):
        check(re.search("^%s$" % re.escape(heading), text, re.M),
              "tarnwick-plot.1 without section %s" % heading)
    done = run_plot(["--help"], os.getcwd())
    options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", done.stdout))
    check(done.returncode == 0 and len(options) >= 15, "tarnwick-plot --help: %d, %s"
          % (done.returncode, sorted(options)))
    for phrase in sorted(options) + ["data-file-1 data-file-2 [replications]",
                                     "tarnwick-results.schema.json", "python3-matplotlib",
                                     "python3-jsonschema", "TARNWICK", "/dev/stdout"]:
        check(re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(phrase), text),
              "tarnwick-plot.1 does not mention %s" % phrase)
    exits = re.search(r"^EXIT STATUS$(.*?)^\S", text, re.M | re.S)
    statuses = re.findall(r"^ {7}(\d+)\s", exits.group(1), re.M) if exits else []
    check(statuses == ["0", "1", "2", "130", "143"],
          "tarnwick-plot.1: exit statuses %s" % statuses)
    check(plotter_module().project_version() == project_version(),
          "tarnwick-plot: version %s, not the project's" % plotter_module().project_version())


@plot_case
def case_install():
    need_program("cmake")
    if not check(BUILD is not None, "no build folder given"):
        return
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                              capture_output=True, text=True, check=False)
        if not check(done.returncode == 0,
                     "cmake --install failed: %s%s" % (done.stdout, done.stderr)):
            return
        for name in ("bin/tarnwick", "bin/tarnwick-plot"):
            check(os.access(os.path.join(prefix, name), os.X_OK),
                  "%s not installed as a program" % name)
        # The plotter as the build configured it, with the project's
        # version; the manual pages are checked by the manual case.
        installed = [("bin/tarnwick-plot", os.path.join(BUILD, "tools", "tarnwick-plot")),
                     ("share/doc/tarnwick/tarnwick-results.schema.json", SCHEMA)]
        for page in ("tarnwick.1", "tarnwick-plot.1"):
            check(os.path.exists(os.path.join(prefix, "share", "man", "man1", page)),
                  "%s not installed" % page)
        installed += [("share/doc/tarnwick/" + d, os.path.join(SOURCE, d))
                      for d in ("readme.txt", "notice.txt")
                      if os.path.exists(os.path.join(SOURCE, d))]
        for name, original in installed:
            path = os.path.join(prefix, name)
            same = os.path.exists(path) and open(path, "rb").read() == open(original, "rb").read()
            check(same, "%s not installed as in the source" % name)
        # The installed pair works from the prefix: tarnwick-plot runs the
        # tarnwick beside it (none on PATH, none named).
        user = os.path.join(work, "user")
        os.mkdir(user)
        names, _ = copy_data("examples", user)
        done = subprocess.run([os.path.join(prefix, "bin", "tarnwick")] + names + ["200"], cwd=user,
                              capture_output=True, check=False)
        check(done.returncode == 0, "the installed tarnwick failed")
        if not have_module("matplotlib"):
            print("matplotlib is not installed: the installed tarnwick-plot is not run")
            return
        env = {k: v for k, v in os.environ.items() if k != "TARNWICK"}
        env["PATH"] = os.pathsep.join(d for d in env.get("PATH", "").split(os.pathsep)
                                      if not os.path.exists(os.path.join(d, "tarnwick")))
        done = subprocess.run([os.path.join(prefix, "bin", "tarnwick-plot")] + names, cwd=user,
                              env=env, capture_output=True, text=True, check=False)
        figure = os.path.join(user, "tarnwick-plot.svg")
        check(done.returncode == 0 and os.path.exists(figure) and os.path.getsize(figure) > 0,
              "the installed tarnwick-plot wrote no figure: %s" % done.stderr)


# ---------------------------------------------------------------------------
# Figures for a journal: sizes, legends, panels and the gallery.

WEIBULL = os.path.join(FIXTURES, "weibull_contrast.csv")
WEIBULL_ML = ["--method", "ml", "--afc", "2", "--sigmoid", "weibull", "--reference", "c1"]
WEIBULL_BAYES = ["--method", "bayes", "--afc", "2", "--sigmoid", "weibull", "--reference", "c1"]


def weibull_table(directory, count):
    """The first count conditions of the fixture of Weibull data on a linear
    contrast scale (thirteen conditions, 2AFC), as a table in directory."""
    path = os.path.join(directory, "weibull_%d.csv" % count)
    keep = {"c%d" % (k + 1) for k in range(count)}
    with open(WEIBULL) as source, open(path, "w") as file:
        lines = source.readlines()
        file.write(lines[0])
        file.writelines(line for line in lines[1:] if line.split(",")[0] in keep)
    return path


_weibull_documents = {}


def weibull_document(count, bayes=False):
    """The document of tarnwick on the first count Weibull conditions, each
    compared with the first, by maximum likelihood or the Bayesian method."""
    key = (count, bayes)
    if key not in _weibull_documents:
        with tempfile.TemporaryDirectory() as directory:
            table = weibull_table(directory, count)
            target = os.path.join(directory, "results.json")
            # The conditions in the order c1, c2, ... c13 (not the text order
            # c1, c10, ...), as the figures of these tests were laid out for.
            order = ",".join("c%d" % (k + 1) for k in range(count))
            command = [TARNWICK] + (WEIBULL_BAYES if bayes else WEIBULL_ML) + [
                "--json", target, "--table", table, "--order", order] + (
                    [] if bayes else ["200"])
            done = subprocess.run(command, cwd=directory, capture_output=True, text=True,
                                  check=False)
            if done.returncode != 0:
                raise SystemExit("tarnwick on %d Weibull conditions: %s" % (count, done.stderr))
            with open(target) as file:
                _weibull_documents[key] = strict_json(file.read())
    return copy.deepcopy(_weibull_documents[key])


def axes_gids(figure):
    """The gids of the panels' axes (not of the heading's or the legend's)."""
    return [a.get_gid() for a in figure.axes if a.get_gid() not in ("heading", "legend-axes")]


def sets_of(document):
    return document.get("data_sets") or document["conditions"]


def check_legend_looks(name, figure, document):
    """One legend entry per set, each with the colour, marker and line of
    the set's points and curve, and no two sets alike: of up to 12 sets no
    two share a colour and a marker."""
    legends = artists(figure, "fits-legend")
    if not check(len(legends) == 1, "%s: %d legends of the sets" % (name, len(legends))):
        return
    import matplotlib.colors as colours
    handles = legends[0].legend_handles if hasattr(legends[0], "legend_handles") \
        else legends[0].legendHandles
    sets = sets_of(document)
    check(len(handles) == len(sets), "%s: %d legend entries for %d sets"
          % (name, len(handles), len(sets)))
    pairs = []
    for k, handle in enumerate(handles, start=1):
        points = artists(figure, "points-%d" % k)
        colour = colours.to_hex(handle.get_color())
        pairs.append((colour, handle.get_marker()))
        if points:
            check(colours.to_hex(points[0].get_facecolor()[0]) == colour,
                  "%s: set %d: the legend's colour is not that of its points" % (name, k))
        for curve in artists(figure, "curve-%d" % k):
            check(colours.to_hex(curve.get_color()) == colour
                  and curve.get_linestyle() == handle.get_linestyle(),
                  "%s: set %d: the legend's line is not that of its curve" % (name, k))
    limit = min(len(pairs), 12)
    check(len(set(pairs[:limit])) == limit, "%s: two of the first %d sets share a colour and "
          "a marker: %s" % (name, limit, pairs[:limit]))
    looks = [(c, m, str(h.get_linestyle())) for (c, m), h in zip(pairs, handles)]
    check(len(set(looks)) == len(looks), "%s: two sets look alike in the legend" % name)


def check_fonts(name, figure, smallest=7.0):
    from matplotlib.text import Text
    sizes = {round(a.get_fontsize(), 2) for a in figure.findobj(Text) if a.get_text()}
    check(sizes and min(sizes) >= smallest, "%s: font sizes %s, below %s pt"
          % (name, sorted(sizes), smallest))


@plot_case
def case_journal():
    """The figure at a journal's sizes: the legend of one entry per set and
    every text inside the canvas, fonts of 7 pt and more, distinct looks for
    12 sets and small multiples beyond, threshold intervals apart, the
    proportion axis from the guess rate, a logarithmic axis where asked, the
    names of the sets and the cautions kept out of the figure."""
    need_module("matplotlib")
    plot = plotter_module()
    examples, ml = document_for("examples"), ml_document()
    tables = dict((name, document) for name, document, _ in table_documents())
    # The documents, whether their levels lie above 0 (for a log axis).
    rows = [("two files", examples, False), ("ml 2afc", ml, False),
            ("masking", tables["ml"], False), ("weibull 3", weibull_document(3), True),
            ("weibull 9", weibull_document(9), True), ("weibull 12", weibull_document(12), True),
            ("weibull 13", weibull_document(13), True), ("bayes pair", bayes_document(), False),
            ("bayes weibull 4", weibull_document(4, bayes=True), True)]
    for name, document, positive in rows:
        sets = sets_of(document)
        guess = plot.style.guess_rate(document["method"])
        log = "log" if positive else "linear"
        for size, width, xscales in ((None, 10.0, ["linear"]), ("single", 85 / 25.4, [log]),
                                     ("double", 175 / 25.4, sorted({"linear", log}))):
            for xscale in xscales:
                label = "%s, %s, %s" % (name, size or "screen", xscale)
                figure = plot.build_figure(document, size=size, xscale=xscale)
                check(abs(figure.get_figwidth() - width) < 1e-9,
                      "%s: %.3f inches wide" % (label, figure.get_figwidth()))
                renderer = laid_out(figure)
                check_inside(label, figure, renderer)
                if size:
                    check_fonts(label, figure)
                check_legend_looks(label, figure, document)
                grid = len(sets) > 12
                fits = [a for a in figure.axes if (a.get_gid() or "").startswith("fits")]
                check([a.get_gid() for a in fits] == (["fits-%d" % (k + 1)
                                                       for k in range(len(sets))]
                                                      if grid else ["fits"]),
                      "%s: the axes of the fits %s" % (label, [a.get_gid() for a in fits]))
                for ax in fits:
                    check(ax.get_xscale() == xscale, "%s: a %s stimulus axis"
                          % (label, ax.get_xscale()))
                    bottom = ax.get_ylim()[0]
                    lowest = min([guess] + [v["positives"] / v["trials"] for s in sets
                                            for v in s["levels"]])
                    check(lowest - 0.05 <= bottom <= lowest and min(ax.get_yticks()) >= guess
                          - 1e-9, "%s: the proportion axis from %s, the guess rate %s"
                          % (label, bottom, guess))
                if not grid:
                    check_apart(label, figure, [a for k in range(1, len(sets) + 1)
                                                for a in artists(figure, "threshold-ci95-%d" % k)],
                                renderer)
                # The cautions: a mark after the set's name, the text nowhere.
                from matplotlib.text import Text
                texts = [a.get_text() for a in figure.findobj(Text)]
                for k, data_set in enumerate(sets):
                    entry = legend_texts(figure, "fits-legend")[k]
                    check(entry.endswith(CAUTION_MARK) == bool(data_set["cautions"]),
                          "%s: set %d: the legend entry %r and its cautions"
                          % (label, k + 1, entry))
                for caution in document["cautions"] + [c for s in sets for c in s["cautions"]]:
                    check(not any(caution[:30] in text for text in texts),
                          "%s: the caution %r in the figure" % (label, caution[:30]))
    # The grid on request; names without folders, renamed by --label.
    three = weibull_document(3)
    figure = plot.build_figure(three, layout="grid", size="single")
    check(axes_gids(figure) == ["fits-1", "fits-2", "fits-3", "forest-axes-threshold",
                                "forest-axes-gradient", "forest-axes-inverse_gradient"],
          "--layout grid of 3: %s" % axes_gids(figure))
    check_inside("grid of 3, single", figure)
    check(os.sep in ml["data_sets"][0]["file"], "the ml document's files have no folders")
    for labels, expected in (({}, ["2afc_observer_a.txt", "small.txt"]),
                             ({"small.txt": "observer B"}, ["2afc_observer_a.txt", "observer B"]),
                             ({ml["data_sets"][0]["file"]: "A", "2": "B"}, ["A", "B"]),
                             ({"1": "$\\alpha$ & <A>"}, ["$\\alpha$ & <A>", "small.txt"])):
        shown = set_entries(plot.build_figure(ml, labels=labels))
        check(shown == expected, "--label %s: the legend %s, expected %s"
              % (labels, shown, expected))
    shown = set_entries(plot.build_figure(three, labels={"c2": "masked"}))
    check(shown == ["c1", "masked", "c3"], "--label c2=masked: %s" % shown)
    # Refusals: a name that is no set's, a log axis of levels at or below 0.
    for document, options, message in (
            (three, {"labels": {"c4": "x"}}, "no condition is named c4; the conditions are c1, "
                                             "c2, c3"),
            (examples, {"labels": {"base.txt": "x"}}, "no data set is named base.txt"),
            (examples, {"xscale": "log"}, "--xscale log needs stimulus levels above 0")):
        try:
            plot.build_figure(document, **options)
            fail("%s: drawn" % options)
        except plot.PlotError as error:
            check(message in str(error), "%s: %s" % (options, error))


def check_joint_regions(figure, document):
    """Each set's joint posterior of m and w: its 50 % and 90 % outlines
    enclose the bins of about that share of the document's masses (within
    0.02: the outline runs between the bins' centres), the 50 % within the
    90 %, and its maximum marked at the fit's midpoint and width."""
    from matplotlib.path import Path
    import numpy
    for k, data_set in enumerate(sets_of(document), start=1):
        joint = data_set["posterior"]["midpoint_width"]
        mass = numpy.asarray(joint["mass"])
        rows, columns = mass.shape
        hm = (joint["midpoint"]["high"] - joint["midpoint"]["low"]) / rows
        hw = (joint["width"]["high"] - joint["width"]["low"]) / columns
        m, w = numpy.meshgrid(joint["midpoint"]["low"] + (numpy.arange(rows) + 0.5) * hm,
                              joint["width"]["low"] + (numpy.arange(columns) + 0.5) * hw,
                              indexing="ij")
        centres = numpy.column_stack([m.ravel(), w.ravel()])
        inside = {}
        for share in (50, 90):
            line = the_artist(figure, "joint-%d-%d" % (share, k), "joint of set %d" % k)
            if line is None:
                return
            points = line.get_xydata()
            # The outline's pieces, between its breaks.
            pieces = numpy.split(points, numpy.where(numpy.isnan(points[:, 0]))[0])
            held = numpy.zeros(len(centres), dtype=bool)
            for piece in pieces:
                piece = piece[~numpy.isnan(piece[:, 0])]
                if len(piece) > 2:
                    held ^= Path(piece).contains_points(centres)
            inside[share] = held
            enclosed = mass.ravel()[held].sum()
            check(abs(enclosed - share / 100) <= 0.02, "set %d: the %d %% outline holds %.3f of "
                  "the joint posterior" % (k, share, enclosed))
        check(not (inside[50] & ~inside[90]).any(), "set %d: the 50 %% region leaves the 90 %%" % k)
        maximum = the_artist(figure, "joint-maximum-%d" % k, "joint of set %d" % k)
        check(maximum is not None and maximum.get_xydata().tolist()
              == [[data_set["fit"]["midpoint"], data_set["fit"]["width"]]],
              "set %d: the maximum is not the fit's midpoint and width" % k)


def check_predictive(plot, name, figure, document):
    """The posterior predictive panel of a Bayesian document: at each level
    of each set its 95 % and 90 % intervals and its observed proportion,
    filled where it lies outside the 95 %, all within the axes; the count
    of those outside in the title."""
    import matplotlib.colors as colours
    ax = the_artist(figure, "residuals-axes", name)
    if ax is None:
        return
    outside = total = 0
    for k, data_set in enumerate(sets_of(document), start=1):
        levels = data_set["levels"]
        for interval in ("ci95", "ci90"):
            line = the_artist(figure, "predictive-%s-%d" % (interval, k), name)
            if line is None:
                continue
            xy = [tuple(p) for p in line.get_xydata().tolist() if not math.isnan(p[0])]
            expected = [p for v in levels if "predictive" in v
                        for p in ((v["level"], v["predictive"][interval][0]),
                                  (v["level"], v["predictive"][interval][1]))]
            check(xy == expected, "%s: set %d: the %s bars are not the document's"
                  % (name, k, interval))
        points = the_artist(figure, "observed-%d" % k, name)
        if points is None:
            continue
        observed = [(v["level"], v["positives"] / v["trials"]) for v in levels]
        check([tuple(p) for p in points.get_offsets().tolist()] == observed,
              "%s: set %d: the observed proportions are misplaced" % (name, k))
        faces = [colours.to_hex(c) for c in points.get_facecolors()]
        beyond = ["predictive" in v and not v["predictive"]["ci95"][0] <= p
                  <= v["predictive"]["ci95"][1] for v, (_, p) in zip(levels, observed)]
        colour = colours.to_hex(plot.set_style(k - 1)[0])
        check(faces == [colour if b else "#ffffff" for b in beyond],
              "%s: set %d: filled markers %s, outside the 95 %% %s" % (name, k, faces, beyond))
        outside += sum(beyond)
        total += sum("predictive" in v for v in levels)
        check(within(ax, [], [p for _, p in observed]), "%s: set %d outside the axes" % (name, k))
    check(" ".join(ax.get_title().split()) == "posterior predictive: %d of %d observed "
          "outside the 95 %%" % (outside, total), "%s: the title %r" % (name, ax.get_title()))


@plot_case
def case_panels():
    """--panels: the panels asked for, in that order, and no others; the
    spread of each set's estimates, the posterior marginals of each set's
    parameters and their joint of m and w, the deviance residuals of each
    level and a Bayesian fit's posterior predictive intervals, each against
    the document."""
    need_module("matplotlib")
    plot = plotter_module()
    examples, ml = document_for("examples"), ml_document()
    weibull, bayes = weibull_document(3), weibull_document(4, bayes=True)
    keys = ["threshold", "gradient", "inverse_gradient"]
    # The document, the panels asked for, the axes expected.
    rows = [
        (examples, ["fits"], ["fits"]),
        (examples, ["differences"], ["hist-axes-" + k for k in keys]),
        (examples, ["residuals", "fits"], ["residuals-axes", "fits"]),
        (ml, ["spread", "residuals"], ["spread-axes-" + k for k in keys] + ["residuals-axes"]),
        (weibull, ["fits", "differences", "spread"],
         ["fits"] + ["forest-axes-" + k for k in keys] + ["spread-axes-" + k for k in keys]),
        (bayes, ["marginals"], ["marginal-axes-" + p for p in ("midpoint", "width",
                                                               "midpoint_width", "lapse", "eta")]),
        (bayes, ["fits", "residuals"], ["fits", "residuals-axes"]),
        (bayes, ["differences", "fits"], ["forest-axes-" + k for k in keys] + ["fits"]),
    ]
    for document, panels, expected in rows:
        label = "--panels %s" % ",".join(panels)
        figure = plot.build_figure(document, panels=panels, size="double")
        check(axes_gids(figure) == expected, "%s: the axes %s, expected %s"
              % (label, axes_gids(figure), expected))
        check_inside(label, figure)
        check_fonts(label, figure)
        # From the top in the order asked.
        laid_out(figure)
        tops = [a.get_position().y1 for a in figure.axes if a.get_gid() in expected]
        firsts = [a for a in figure.axes if a.get_gid() == expected[0]]
        check(firsts and firsts[0].get_position().y1 == max(tops),
              "%s: %s is not the top panel" % (label, expected[0]))

    # The spread: a row per set with its estimate and intervals.
    for name, document in (("ml", ml), ("weibull", weibull), ("bayes", bayes)):
        figure = plot.build_figure(document, panels=["spread"])
        for key in keys:
            for k, data_set in enumerate(sets_of(document), start=1):
                label = "spread of %s: %s of set %d" % (name, key, k)
                spread = data_set["spread"][key]
                for interval in ("ci95", "ci90"):
                    lines = artists(figure, "spread-%s-%s-%d" % (interval, key, k))
                    if None in spread[interval]:
                        check(not lines, "%s: a bar for an undefined %s" % (label, interval))
                        continue
                    check(len(lines) == 1 and lines[0].get_xydata().tolist()
                          == [[spread[interval][0], k - 1], [spread[interval][1], k - 1]],
                          "%s: the %s bar is not the document's" % (label, interval))
                estimate = artists(figure, "spread-estimate-%s-%d" % (key, k))
                check(len(estimate) == 1 and estimate[0].get_xydata().tolist()
                      == [[data_set["fit"][key], k - 1]], "%s: the estimate is misplaced" % label)
    try:
        plot.build_figure(dict(examples, data_sets=[{k: v for k, v in s.items() if k != "spread"}
                                                    for s in examples["data_sets"]]),
                          panels=["spread"])
        fail("--panels spread without a spread: drawn")
    except plot.PlotError as error:
        check("data_sets[].spread" in str(error), "--panels spread without a spread: %s" % error)

    # The marginals: each set's density as the document's masses per bin width.
    figure = plot.build_figure(bayes, panels=["marginals"])
    for parameter in ("midpoint", "width", "lapse", "eta"):
        for k, data_set in enumerate(sets_of(bayes), start=1):
            label = "marginal of %s, set %d" % (parameter, k)
            density = data_set["posterior"][parameter]["density"]
            line = the_artist(figure, "marginal-%s-%d" % (parameter, k), label)
            if line is None:
                continue
            width = (density["high"] - density["low"]) / len(density["mass"])
            y = line.get_ydata()[1:-1]
            check(len(y) == len(density["mass"])
                  and all(abs(a - m / width) <= 1e-12 * max(1, m / width)
                          for a, m in zip(y, density["mass"])),
                  "%s: not the masses per bin width" % label)
    check(not artists(figure, "marginal-axes-guess"), "a marginal of the fixed guess rate")
    check_joint_regions(figure, bayes)
    # A document of before the joint: its marginals alone.
    older = copy.deepcopy(bayes)
    for data_set in sets_of(older):
        del data_set["posterior"]["midpoint_width"]
    check("marginal-axes-midpoint_width" not in axes_gids(plot.build_figure(
        older, panels=["marginals"])), "a joint of m and w without midpoint_width")
    try:
        plot.build_figure(ml, panels=["marginals"])
        fail("--panels marginals of an ml document: drawn")
    except plot.PlotError as error:
        check("--method bayes" in str(error), "--panels marginals of ml: %s" % error)

    # The residuals: their squares add up to the deviance that the
    # maximum-likelihood fit reports.
    for name, document in (("ml", ml), ("weibull", weibull)):
        figure = plot.build_figure(document, panels=["residuals"])
        for k, data_set in enumerate(sets_of(document), start=1):
            line = the_artist(figure, "residuals-%d" % k, "%s: set %d" % (name, k))
            if line is None:
                continue
            squares = math.fsum(r * r for r in line.get_ydata())
            deviance = data_set["fit"]["deviance"]
            check(abs(squares - deviance) <= 1e-9 * max(1, deviance),
                  "%s: set %d: the squared residuals add up to %r, the deviance is %r"
                  % (name, k, squares, deviance))
            check(line.get_xdata().tolist() == [v["level"] for v in data_set["levels"]],
                  "%s: set %d: the residuals are not at the levels" % (name, k))
    figure = plot.build_figure(examples, panels=["residuals"])
    check(len(artists(figure, "residuals-1")) == len(artists(figure, "residuals-2")) == 1,
          "the classic fits have no residuals")
    # A Bayesian document's residuals panel: its posterior predictive
    # intervals, on a log axis as asked.
    for name, document, xscale, size in (("bayes weibull 4", bayes, "log", "double"),
                                         ("bayes pair", bayes_document(), "linear", "single")):
        figure = plot.build_figure(document, panels=["marginals", "residuals"], size=size,
                                   xscale=xscale)
        check_predictive(plot, name, figure, document)
        ax = the_artist(figure, "residuals-axes", name)
        check(ax is not None and ax.get_xscale() == xscale, "%s: a %s axis" % (name, xscale))
        check_inside("%s, %s" % (name, size), figure)
        check_fonts("%s, %s" % (name, size), figure)
    # Without the intervals (a document of before them), refused naming them;
    # a level without them (more trials than they are formed for) drawn
    # without them,
    older = copy.deepcopy(bayes)
    for data_set in sets_of(older):
        for level in data_set["levels"]:
            del level["predictive"]
    try:
        plot.build_figure(older, panels=["residuals"])
        fail("--panels residuals of a Bayesian document without intervals: drawn")
    except plot.PlotError as error:
        check("conditions[].levels[].predictive" in str(error),
              "--panels residuals of bayes without intervals: %s" % error)
    # The caption's key of these two panels, where the figure has them.
    names = plot.set_names(bayes)
    for panels, joint, predictive in ((["marginals"], True, False), (["residuals"], False, True),
                                      (["fits", "differences"], False, False)):
        text = "\n".join(plot.caption_lines(bayes, names, panels))
        check(("m and w: the smallest regions that hold 50 %" in text) == joint
              and ("Posterior predictive intervals: at each level" in text) == predictive,
              "the caption of --panels %s: %s" % (",".join(panels), text))
    partly = copy.deepcopy(bayes)
    del sets_of(partly)[1]["levels"][2]["predictive"]
    # and an observed proportion outside its interval, filled.
    sets_of(partly)[0]["levels"][0]["predictive"] = {"ci95": [0.99, 1.0], "ci90": [0.995, 1.0]}
    check(sets_of(partly)[0]["levels"][0]["positives"] < 0.99 * sets_of(partly)[0]["levels"][0]
          ["trials"], "the first level is not below 0.99")
    check_predictive(plot, "a level without intervals",
                     plot.build_figure(partly, panels=["residuals"]), partly)

    # On the command line: a wrong list is a wrong command line; a panel
    # that the document cannot give, status 1 and no figure.
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "ml.json")
        with open(source, "w") as file:
            json.dump(ml, file)
        for args, status, message in (
                (["--panels", "fits,histograms"], 2, "no panel 'histograms'"),
                (["--panels", "fits,fits"], 2, "names a panel twice"),
                (["--label", "no-equals"], 2, "give it as NAME=TEXT"),
                (["--size", "a4"], 2, "invalid choice: 'a4'"),
                (["--panels", "marginals"], 1, "--method bayes"),
                (["--label", "nosuch.txt=A"], 1, "no data set is named nosuch.txt")):
            done = run_plot(["--from", source, "-o", "figure.svg"] + args, work)
            check(done.returncode == status and message in done.stderr
                  and not os.path.exists(os.path.join(work, "figure.svg")),
                  "tarnwick-plot %s: %d %r" % (" ".join(args), done.returncode, done.stderr))


# The gallery: a figure of each panel kind, made by the plotter from the
# examples and the fixtures; written under the build folder, and copied by
# hand into doc/gallery/, whose README shows them.
GALLERY = [
    ("fits", ["--table", "weibull_3.csv"] + WEIBULL_ML + ["200", "--xscale", "log",
                                                          "--panels", "fits"]),
    ("grid", ["--table", "weibull_13.csv"] + WEIBULL_ML + ["200", "--xscale", "log",
                                                           "--panels", "fits"]),
    ("differences", ["baseline.txt", "adapted.txt", "--panels", "fits,differences"]),
    ("forest", ["--table", "weibull_4.csv"] + WEIBULL_BAYES + ["--xscale", "log",
                                                               "--panels", "differences"]),
    ("spread", ["--table", "weibull_12.csv"] + WEIBULL_ML + ["200", "--panels", "spread"]),
    ("marginals", ["--table", "weibull_4.csv"] + WEIBULL_BAYES + ["--panels", "marginals"]),
    ("residuals", ["--table", "weibull_3.csv"] + WEIBULL_ML + ["200", "--xscale", "log",
                                                               "--panels", "fits,residuals"]),
    ("predictive", ["--table", "weibull_3.csv"] + WEIBULL_BAYES + ["--xscale", "log",
                                                                  "--panels", "fits,residuals"]),
]
GALLERY_AXES = {"fits": ["fits"], "grid": ["fits-%d" % k for k in range(1, 14)],
                "differences": ["fits", "hist-axes-threshold"],
                "forest": ["forest-axes-threshold"], "spread": ["spread-axes-threshold"],
                "marginals": ["marginal-axes-midpoint", "marginal-axes-midpoint_width"],
                "residuals": ["fits", "residuals-axes"], "predictive": ["fits", "residuals-axes"]}


@plot_case
def case_gallery():
    """The gallery of the documentation, made through the command line at
    the double size: each figure holds its panels' axes, its texts as text;
    the PDF embeds its fonts whole (no Type 3 font); doc/gallery/ keeps a
    copy of each figure and its README shows each."""
    need_module("matplotlib")
    if not check(BUILD is not None, "no build folder given"):
        return
    target = os.path.join(BUILD, "doc", "gallery")
    os.makedirs(target, exist_ok=True)
    kept = os.path.join(SOURCE, "doc", "gallery")
    with open(os.path.join(kept, "README.md")) as file:
        readme = file.read()
    with tempfile.TemporaryDirectory() as work:
        for count in (3, 4, 12, 13):
            weibull_table(work, count)
        for name in ("baseline.txt", "adapted.txt"):
            shutil.copy(os.path.join(EXAMPLES, name), work)
        for name, args in GALLERY:
            output = os.path.join(target, name + ".svg")
            done = run_plot(["--tarnwick", TARNWICK, "--size", "double", "-o", output,
                             "--caption", os.path.join(target, name + ".txt")] + args, work)
            if not check(done.returncode == 0 and cautions_alone(done.stderr),
                         "gallery %s: %d %r" % (name, done.returncode, done.stderr)):
                continue
            with open(output, "rb") as file:
                data = file.read()
            root = ElementTree.fromstring(data)
            ids = {e.get("id") for e in root.iter()}
            for gid in GALLERY_AXES[name]:
                check(gid in ids, "gallery %s: no axes %s in the SVG" % (name, gid))
            texts = svg_texts(data)
            check(len(texts) > 10 and not root.findall(".//{http://www.w3.org/2000/svg}use"
                                                       "[@class='glyph']"),
                  "gallery %s: %d texts" % (name, len(texts)))
            with open(os.path.join(target, name + ".txt")) as file:
                caption = file.read()
            check(caption.startswith(("maximum-likelihood fit", "Bayesian fit", "classic")),
                  "gallery %s: the caption %r" % (name, caption[:60]))
            check(os.path.exists(os.path.join(kept, name + ".svg")),
                  "gallery %s: no copy in doc/gallery (copy %s there)" % (name, output))
            check("(%s.svg)" % name in readme, "doc/gallery/README.md does not show %s" % name)
        # A PDF with its fonts embedded as TrueType, none of Type 3; drawn
        # by a Python that would write bytecode caches, which the plotter
        # does not let it.
        writing = {k: v for k, v in os.environ.items() if k != "PYTHONDONTWRITEBYTECODE"}
        done = run_plot(["--tarnwick", TARNWICK, "--size", "single", "--pdf", "-o",
                         os.path.join(target, "fits.pdf")] + GALLERY[0][1], work, env=writing)
        if check(done.returncode == 0, "gallery pdf: %r" % done.stderr):
            with open(os.path.join(target, "fits.pdf"), "rb") as file:
                data = file.read()
            described = data.count(b"/Type /FontDescriptor")
            check(described > 0 and data.count(b"/FontFile2") == described
                  and b"/Subtype /Type3" not in data,
                  "gallery pdf: %d fonts, %d embedded as TrueType, Type 3: %s"
                  % (described, data.count(b"/FontFile2"), b"/Subtype /Type3" in data))
    # No bytecode cache was left beside the plotter's package.
    for folder in ("tools", os.path.join("python", "tarnwick")):
        check(not any("__pycache__" in dirs for _, dirs, _ in os.walk(os.path.join(SOURCE, folder))),
              "a bytecode cache in %s/" % folder)


if LISTING:
    print("\n".join(CASE_FUNCTIONS))
    sys.exit(0)
if case_name not in CASE_FUNCTIONS:
    fail("unknown case %s" % case_name)
else:
    with tempfile.TemporaryDirectory(prefix="plot_test.") as home:
        os.chdir(home)
        CASE_FUNCTIONS[case_name]()
if failures:
    print("%d failure(s)" % failures, file=sys.stderr)
    sys.exit(1)
print("ok: %s" % case_name)
