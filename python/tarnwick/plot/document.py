"""Reading a results document: every value the figure uses is checked, and
the schema's rules where jsonschema is installed; a document found wrong is
refused with a message that names the field."""

import json
import math
import os
import sys

from . import places
from .errors import PlotError
from .style import PROG, readable

FORMAT = "tarnwick-results"
FORMAT_VERSION = 1
# The largest magnitude of a value that the figure places on an axis: beyond
# it matplotlib's scales and ticks overflow.
DRAW_LIMIT = 1e100
# The three differences (and spreads) in the order of the report.
DIFFERENCES = (("threshold", "threshold difference"),
               ("gradient", "gradient difference"),
               ("inverse_gradient", "1/gradient difference"))


def _reject_constant(name):
    raise ValueError("%s is not a JSON number" % name)


def _is_real(value):
    if not isinstance(value, (int, float)) or isinstance(value, bool):
        return False
    try:
        return math.isfinite(value)
    except OverflowError:  # an integer of more than 308 digits
        return False


def _is_real_or_null(value):
    return value is None or _is_real(value)


def _is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def _is_interval(value):
    return isinstance(value, list) and len(value) == 2 and all(_is_real_or_null(v) for v in value)


def _is_point(value):
    return (isinstance(value, list) and len(value) == 2 and _is_real(value[0])
            and _is_real(value[1]) and 0 <= value[1] <= 1)


def _is_rate(value):
    return _is_real(value) and 0 <= value < 1


def _list_of(test):
    return lambda value: isinstance(value, list) and all(test(v) for v in value)


def _is_text(value):
    return isinstance(value, str)


def _shown(path):
    shown = ""
    for key in path:
        shown += "[%d]" % key if isinstance(key, int) else ("." if shown else "") + str(key)
    return shown


def _need(document, path, test, what, source):
    """The value at path (keys and indices) of the document, checked by test."""
    value = document
    for at, key in enumerate(path):
        try:
            value = value[key]
        except (KeyError, IndexError, TypeError):
            raise PlotError("%s: the results document has no %s"
                            % (source, _shown(path[:at + 1]))) from None
    if not test(value):
        raise PlotError("%s: %s in the results document is not %s" % (source, _shown(path), what))
    return value


def _need_drawn(document, path, source, null=True):
    """The number (or null) at path, which the figure places on an axis."""
    value = _need(document, path, _is_real_or_null if null else _is_real,
                  "a number or null" if null else "a number", source)
    if value is not None and abs(value) > DRAW_LIMIT:
        raise PlotError("%s: %s in the results document is %g, beyond the +-%g the figure can show"
                        % (source, _shown(path), value, DRAW_LIMIT))
    return value


# The largest magnitude of a single-precision float: the classic method's
# numbers are floats, and the report shows the float of each.
FLOAT_MAX = 3.4028234663852886e38
# The largest count of trials whose proportion the figure can form exactly.
MOST_TRIALS = 2 ** 53


def _check_summary(document, path, source):
    """A spread: its SD and its 95 % and 90 % intervals."""
    _need(document, path + ["sd"], lambda v: v is None or _is_real(v) and v >= 0,
          "a number from 0 or null", source)
    for interval in ("ci95", "ci90"):
        _need(document, path + [interval], _is_interval, "a pair of numbers or nulls", source)
        for end in range(2):
            _need_drawn(document, path + [interval, end], source)


# The tolerance of the sum of a posterior density's masses, which the
# document gives each as the shortest decimal of its own double.
MASS_TOLERANCE = 1e-6


def _check_posterior(document, path, source):
    """A posterior of a difference: its median, SD, 95 % and 90 % credible
    intervals, the probability that the difference is above 0, and its
    density as masses of equal bins from low to high; or, where a set's
    posterior has no threshold, the reason in place of the density."""
    _need_drawn(document, path + ["median"], source)
    _check_summary(document, path, source)
    _need(document, path + ["p_positive"], lambda v: v is None or _is_real(v) and 0 <= v <= 1,
          "a probability or null", source)
    posterior = _need(document, path, lambda v: isinstance(v, dict), "an object", source)
    if "reason" in posterior:
        _need(document, path + ["reason"], _is_text, "a text", source)
        if "density" not in posterior:
            return
    _need(document, path + ["density"], lambda v: isinstance(v, dict),
          "an object with low, high and mass", source)
    low = _need_drawn(document, path + ["density", "low"], source, null=False)
    _need_drawn(document, path + ["density", "high"], source, null=False)
    _need(document, path + ["density", "high"], lambda v: v >= low, "a number from low up",
          source)
    _need(document, path + ["density", "mass"],
          lambda v: isinstance(v, list) and len(v) >= 1
          and all(_is_real(m) and m >= 0 for m in v) and abs(math.fsum(v) - 1) <= MASS_TOLERANCE,
          "a list of masses from 0 that sum to 1", source)


def _check_method(document, source):
    method = _need(document, ["method"], lambda v: isinstance(v, dict), "an object", source)
    name = _need(document, ["method", "name"], _is_text, "a text", source)
    # The maximum-likelihood method names its model in full; the Bayesian
    # one names what of it applies.
    if name == "ml" or name == "bayes" and "sigmoid" in method:
        _need(document, ["method", "sigmoid"], _is_text, "a text", source)
    if name == "ml":
        _need(document, ["method", "guess"], _is_rate, "a rate from 0 to below 1", source)
    elif name == "bayes" and "guess" in method:
        # The Bayesian method's guess rate is fixed ({"fitted": false,
        # "value": g}) or free ({"fitted": true}); older forms give g alone.
        _need(document, ["method", "guess"],
              lambda v: _is_rate(v) or (isinstance(v, dict) and isinstance(v.get("fitted"), bool)
                                        and (v["fitted"] or _is_rate(v.get("value")))),
              "a rate from 0 to below 1, or an object of a fixed or fitted rate", source)
    if name == "ml" or name == "bayes" and "lapse" in method:
        fitted = _need(document, ["method", "lapse", "fitted"], lambda v: isinstance(v, bool),
                       "true or false", source)
        # Of a Bayesian lapse rate, the range or value where it is given.
        given = method["lapse"] if name == "bayes" else ("range", "value")
        if fitted and "range" in given:
            _need(document, ["method", "lapse", "range"],
                  lambda v: isinstance(v, list) and len(v) == 2 and all(_is_rate(r) for r in v),
                  "a pair of rates from 0 to below 1", source)
        elif not fitted and "value" in given:
            _need(document, ["method", "lapse", "value"], _is_rate, "a rate from 0 to below 1",
                  source)
    return method


def _lapse_fitted(method):
    lapse = method.get("lapse")
    return isinstance(lapse, dict) and lapse.get("fitted") is True


def is_bayes(document):
    return document["method"]["name"] == "bayes"


def is_table(document):
    """Whether the document is that of a table of conditions."""
    return "data_sets" not in document and "conditions" in document


def _sets_key(document):
    return "conditions" if is_table(document) else "data_sets"


def _summary_key(document):
    return "posterior" if is_bayes(document) else "bootstrap"


def comparisons_of(document):
    """The comparisons of a checked document, each a dict: the indices of
    its first and second set, the path of its fields in the document, its
    differences (None in a Bayesian document, which the figure does not
    read) and its summary (the bootstrap or the posterior)."""
    summary_key = _summary_key(document)
    if not is_table(document):
        return [{"first": 0, "second": 1, "path": [], "differences": document.get("differences"),
                 "summary": document[summary_key]}]
    names = [c["name"] for c in document["conditions"]]
    return [{"first": names.index(c["first"]), "second": names.index(c["second"]),
             "path": ["comparisons", i], "differences": c.get("differences"),
             "summary": c[summary_key]}
            for i, c in enumerate(document["comparisons"]) if has_comparison(c)]


def has_estimate(data_set):
    """Whether a set or condition has estimates: a condition of a table
    without them has "fit": null and says why in "no_estimate"."""
    return data_set.get("fit") is not None


def has_comparison(comparison):
    """Whether a comparison of a table was made: one of a condition without
    an estimate says why in "no_comparison"."""
    return "no_comparison" not in comparison


# The fields of a fit that the figure reads, as a condition without an
# estimate has them: none.
NO_FIT = {"threshold": None, "gradient": None, "inverse_gradient": None, "intercept": None,
          "slope": None, "lapse": None}


def drawable(document):
    """The document with a condition without an estimate given a fit of
    null values, which every panel reads as nothing to draw."""
    for key in ("data_sets", "conditions"):
        for data_set in document.get(key) or []:
            if isinstance(data_set, dict) and data_set.get("fit") is None:
                data_set["fit"] = dict(NO_FIT)
    return document


def _check_set(document, base, method, source):
    """One data set or condition: what the panel of the fits draws."""
    _need(document, base + ["criterion"], lambda v: _is_real(v) and 0 < v < 1,
          "a proportion", source)
    levels = _need(document, base + ["levels"], lambda v: isinstance(v, list) and len(v) >= 1,
                   "a list of levels", source)
    for i in range(len(levels)):
        at = base + ["levels", i]
        _need(document, at, lambda v: isinstance(v, dict), "a level with trials and positives",
              source)
        _need_drawn(document, at + ["level"], source, null=False)
        trials = _need(document, at + ["trials"],
                       lambda v: _is_count(v) and 1 <= v <= MOST_TRIALS,
                       "a count of trials from 1 to %d" % MOST_TRIALS, source)
        _need(document, at + ["positives"], lambda v: _is_count(v) and v <= trials,
              "a count from 0 to the trials", source)
    data_set = _need(document, base, lambda v: isinstance(v, dict), "an object", source)
    if not has_estimate(data_set):
        _need(document, base + ["no_estimate"], lambda v: isinstance(v, dict),
              "the reason a condition has no estimate", source)
        _need(document, base + ["curve", "points"], _list_of(_is_point),
              "a list of [level, proportion] pairs", source)
        _need(document, base + ["cautions"], _list_of(_is_text), "a list of texts", source)
        return
    _need_drawn(document, base + ["fit", "threshold"], source)
    if method["name"] in ("ml", "bayes") and _lapse_fitted(method):
        _need(document, base + ["fit", "lapse"], lambda v: v is None or _is_rate(v),
              "a rate from 0 to below 1 or null", source)
    points = _need(document, base + ["curve", "points"], _list_of(_is_point),
                   "a list of [level, proportion] pairs", source)
    for i in range(len(points)):
        _need_drawn(document, base + ["curve", "points", i, 0], source)
    if method["name"] == "bayes":
        # The pointwise 95 % credible band of the fitted proportion.
        _need(document, base + ["curve", "band"],
              lambda v: isinstance(v, list) and len(v) == len(points) and all(
                  _is_point(b) and _is_point(b[::-1]) and b[0] <= b[1] for b in v),
              "a list of [lower, upper] proportions, one for each curve point", source)
    _need(document, base + ["cautions"], _list_of(_is_text), "a list of texts", source)
    data_set = _need(document, base, lambda v: isinstance(v, dict), "an object", source)
    if "spread" in data_set:
        for key, _ in DIFFERENCES:
            _check_summary(document, base + ["spread", key], source)
    if method["name"] == "bayes":
        # Each level's posterior predictive intervals, where it has them, and
        # the joint posterior of the midpoint and the width, where given.
        for i in range(len(levels)):
            if "predictive" not in levels[i]:
                continue
            for interval in ("ci95", "ci90"):
                _need(document, base + ["levels", i, "predictive", interval],
                      lambda v: _is_point(v) and _is_point(v[::-1]) and v[0] <= v[1],
                      "a [lower, upper] pair of proportions", source)
        posterior = data_set.get("posterior")
        if isinstance(posterior, dict) and "midpoint_width" in posterior:
            _check_joint(document, base + ["posterior", "midpoint_width"], source)


def _check_joint(document, path, source):
    """A joint posterior of m and w: its rectangle and the masses of its
    equal bins in rows of equal midpoint, summing to 1."""
    for axis in ("midpoint", "width"):
        low = _need_drawn(document, path + [axis, "low"], source, null=False)
        _need_drawn(document, path + [axis, "high"], source, null=False)
        _need(document, path + [axis, "high"], lambda v: v > low, "a number above low", source)
    _need(document, path + ["mass"],
          lambda v: isinstance(v, list) and len(v) >= 2
          and all(isinstance(row, list) and len(row) == len(v[0]) >= 2 for row in v)
          and all(_is_real(m) and m >= 0 for row in v for m in row)
          and abs(math.fsum(m for row in v for m in row) - 1) <= MASS_TOLERANCE,
          "rows of equal length of masses from 0 that sum to 1", source)


def check_structure(document, source):
    """Checks every value the figure uses; raises PlotError naming the field."""
    method = _check_method(document, source)
    table = is_table(document)
    if table:
        sets = _need(document, ["conditions"], lambda v: isinstance(v, list) and len(v) >= 2,
                     "a list of two or more conditions", source)
    else:
        sets = _need(document, ["data_sets"], lambda v: isinstance(v, list) and len(v) == 2,
                     "a list of two data sets", source)
    for k in range(len(sets)):
        base = [_sets_key(document), k]
        _need(document, base + ["name" if table else "file"], _is_text, "a text", source)
        _check_set(document, base, method, source)
    _need(document, ["cautions"], _list_of(_is_text), "a list of texts", source)

    if table:
        names = [c["name"] for c in sets]
        compared = _need(document, ["comparisons"],
                         lambda v: isinstance(v, list) and len(v) >= 1 and all(
                             isinstance(c, dict) for c in v),
                         "a list of comparisons", source)
        if len(sets) == 2 and len(compared) != 1:
            raise PlotError("%s: comparisons in the results document is not one comparison of "
                            "the two conditions" % source)
        for i in range(len(compared)):
            for end in ("first", "second"):
                _need(document, ["comparisons", i, end], lambda v: v in names,
                      "the name of a condition", source)
    summary_key = _summary_key(document)
    # The replicates are drawn as histograms when two sets are compared;
    # a forest plot of more conditions shows the summaries alone.
    histograms = len(sets) == 2
    for comparison in range(len(document["comparisons"]) if table else 1):
        base = ["comparisons", comparison] if table else []
        if table and not has_comparison(document["comparisons"][comparison]):
            continue
        for key, _ in DIFFERENCES:
            if summary_key == "posterior":
                _check_posterior(document, base + ["posterior", key], source)
                continue
            _need_drawn(document, base + ["differences", key], source)
            _check_summary(document, base + ["bootstrap", key], source)
            if histograms:
                _need(document, base + ["bootstrap", "replicates", key], _list_of(_is_real),
                      "a list of numbers", source)
    if method["name"] == "classic":
        _check_single(document, histograms, source)


def _check_single(document, histograms, source):
    """The values of a classic document that the figure prints are floats."""
    single = lambda v: v is None or abs(v) <= FLOAT_MAX
    what = "a single-precision number"
    sets_key = _sets_key(document)
    for k in range(len(document[sets_key])):
        if not has_estimate(document[sets_key][k]):
            continue
        _need(document, [sets_key, k, "fit", "threshold"], single, what, source)
        if "spread" in document[sets_key][k]:
            for end in range(2):
                _need(document, [sets_key, k, "spread", "threshold", "ci95", end], single,
                      what, source)
    for comparison in comparisons_of(document):
        base = comparison["path"]
        for key, _ in DIFFERENCES:
            _need(document, base + ["differences", key], single, what, source)
            _need(document, base + ["bootstrap", key, "sd"], single, what, source)
            for interval in ("ci95", "ci90"):
                for end in range(2):
                    _need(document, base + ["bootstrap", key, interval, end], single, what,
                          source)
            if not histograms:
                continue
            replicates = comparison["summary"]["replicates"][key]
            for i in range(len(replicates)):
                if abs(replicates[i]) > FLOAT_MAX:
                    _need(document, base + ["bootstrap", "replicates", key, i], single, what,
                          source)


SCHEMA_NAME = "tarnwick-results.schema.json"
# Where the schema lies, from the directory of this script: in the source
# tree and where "cmake --install" puts it.
SCHEMA_PLACES = (os.path.join(os.pardir, "doc"),
                 os.path.join(os.pardir, "share", "doc", "tarnwick"))
_schema_validator = []


def schema_validator():
    """A validator of the schema of the results document (Debian's
    python3-jsonschema), or None when the module or the schema is missing."""
    if not _schema_validator:
        _schema_validator.append(_load_validator())
    return _schema_validator[0]


def _load_validator():
    try:
        import jsonschema
        draft = jsonschema.Draft202012Validator  # jsonschema 4 and later
    except (ImportError, AttributeError):
        return None
    for directory in places.beside_program():
        for place in SCHEMA_PLACES:
            try:
                with open(os.path.join(directory, place, SCHEMA_NAME), "rb") as file:
                    return draft(json.loads(file.read().decode("utf-8")))
            except (OSError, ValueError):
                continue
    return None


def _schema_methods(validator):
    """The names of the methods whose documents the schema describes."""
    schema = validator.schema
    names = set()
    for choice in schema.get("properties", {}).get("method", {}).get("oneOf", []):
        reference = choice.get("$ref", "")
        if reference.startswith("#/$defs/"):
            choice = schema.get("$defs", {}).get(reference[len("#/$defs/"):], {})
        name = choice.get("properties", {}).get("name", {}).get("const")
        if name is not None:
            names.add(name)
    return names


def _without_replicates(owner):
    """owner with each of its replicate lists empty (owner unchanged when it
    has none)."""
    if not isinstance(owner, dict) or not isinstance(owner.get("replicates"), dict):
        return owner
    return dict(owner, replicates={key: [] if isinstance(values, list) else values
                                   for key, values in owner["replicates"].items()})


def check_schema(document, source):
    """Checks the document against its schema, where it can be; raises
    PlotError naming the first field found wrong.  The replicate lists are
    checked by check_structure alone, the bootstraps' and each set's: a
    maximum-likelihood run may have a million of them, which the schema's
    validator would take long over.  A document of the Bayesian method is
    checked by check_structure alone where the schema at hand does not
    describe that method yet."""
    validator = schema_validator()
    if validator is None:
        return
    method = document.get("method")
    if (isinstance(method, dict) and method.get("name") == "bayes"
            and "bayes" not in _schema_methods(validator)):
        return
    import jsonschema
    checked = dict(document)
    if "bootstrap" in document:
        checked["bootstrap"] = _without_replicates(document["bootstrap"])
    for key in ("data_sets", "conditions"):
        if isinstance(document.get(key), list):
            checked[key] = [_without_replicates(s) for s in document[key]]
    if isinstance(document.get("comparisons"), list):
        checked["comparisons"] = [
            dict(c, bootstrap=_without_replicates(c["bootstrap"]))
            if isinstance(c, dict) and "bootstrap" in c else c
            for c in document["comparisons"]]
    error = jsonschema.exceptions.best_match(validator.iter_errors(checked))
    if error is None:
        return
    message = readable(error.message)
    if len(message) > 120:
        message = message[:117] + "..."
    where = list(error.absolute_path)
    raise PlotError("%s: %s does not match the schema of the results document: %s"
                    % (source, _shown(where) if where else "the document", message))


def check_document(document, source):
    """Checks the format, every value the figure uses and the schema's rules;
    raises PlotError."""
    if not isinstance(document, dict) or document.get("format") != FORMAT:
        raise PlotError('%s is not a tarnwick results document (no "format": "%s")'
                        % (source, FORMAT))
    version = document.get("format_version")
    # The integer 1: neither true nor 1.0.
    if type(version) is not int or version != FORMAT_VERSION:
        raise PlotError("%s: results document format version %s; this %s reads version %d"
                        % (source, json.dumps(version), PROG, FORMAT_VERSION))
    check_structure(document, source)
    check_schema(document, source)
    drawable(document)


def parse_document(text, source):
    """The checked document of the JSON text; raises PlotError."""
    try:
        document = json.loads(text, parse_constant=_reject_constant)
    except ValueError as error:
        raise PlotError("%s is not a tarnwick results document (not JSON: %s)"
                        % (source, error)) from None
    check_document(document, source)
    return document


def load_document(path):
    """The checked document in the file path ("-" for standard input)."""
    source = "standard input" if path == "-" else '"%s"' % path
    try:
        if path == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as file:
                data = file.read()
    except OSError as error:
        raise PlotError("cannot read %s: %s" % (source, error.strerror or error)) from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise PlotError("%s is not a tarnwick results document (not UTF-8 text)" % source) from None
    return parse_document(text, source)

