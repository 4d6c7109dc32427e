"""fit() and compare(): the command line's arguments from the call, the
table as CSV text, the run in this process, and its results."""

import csv
import io
import json
import math
import numbers

# The name that messages and the document give a table passed in memory.
TABLE_NAME = "table"
# The name of the table of fit()'s one data set.
DATA_NAME = "data"


class Stopped(Exception):
    """A run ended early because its stop= was set (or returned True)."""


class InputError(ValueError):
    """The run refused its input: the message is the command line's."""


def _module():
    # Imported at the first run, so that tarnwick.plot works without the
    # compiled module.
    from . import _tarnwick

    return _tarnwick


def _number_text(value):
    """A number as the command line takes it: a whole number as written, a
    real as the shortest decimal that reads back as the same double."""
    if isinstance(value, bool):
        raise TypeError(f"a number was expected, not {value!r}")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    return str(value)


def _list_text(values):
    if isinstance(values, str):
        return values
    return ",".join(str(v) for v in values)


def _selection(option, value):
    """--where/--exclude from "COL=V1,V2", a list of them, or {COL: values}."""
    if isinstance(value, str):
        return [option, value]
    if isinstance(value, dict):
        words = []
        for column, values in value.items():
            if not isinstance(values, (list, tuple)):
                values = [values]
            words += [option, f"{column}=" + ",".join(_value_text(v) for v in values)]
        return words
    words = []
    for item in value:
        words += [option, str(item)]
    return words


# The model and table options, as the command line names them (with _ for -).
_OPTIONS = {
    "sigmoid", "guess", "afc", "lapse", "overdispersion", "stimulus_range", "seed",
    "threads", "criterion", "difference", "order", "where", "exclude", "replications",
}


def _option_words(model):
    words, replications = [], None
    for name, value in model.items():
        if name not in _OPTIONS:
            raise TypeError(
                f"unknown option {name!r}: the options are {', '.join(sorted(_OPTIONS))}")
        if value is None:
            continue
        option = "--" + name.replace("_", "-")
        if name == "replications":
            replications = _number_text(value)
        elif name == "overdispersion":
            words += [option, ("on" if value else "off") if isinstance(value, bool) else str(value)]
        elif name == "stimulus_range":
            low, high = value
            words += [option, _number_text(low), _number_text(high)]
        elif name == "order":
            words += [option, _list_text(value)]
        elif name in ("where", "exclude"):
            words += _selection(option, value)
        else:
            words += [option, _number_text(value)]
    return words, replications


def _value_text(value):
    """A table's value as the CSV text the command line reads: a real as the
    shortest decimal that reads back as the same double (a float32's value
    exactly), a missing value as an empty field."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    try:
        import numpy

        if isinstance(value, numpy.generic):
            value = value.item()
    except ImportError:
        pass
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        value = float(value)
        return "" if math.isnan(value) else repr(value)
    text = str(value)
    return "" if text in ("nan", "NaT", "<NA>") and not isinstance(value, str) else text


def _columns_of(table):
    """The columns of a DataFrame or a dict of arrays, as (name, values)."""
    if hasattr(table, "columns") and hasattr(table, "__getitem__") and hasattr(table, "iloc"):
        return [(str(name), list(table[name])) for name in table.columns]
    if isinstance(table, dict):
        columns = [(str(name), list(values)) for name, values in table.items()]
        lengths = {len(values) for _, values in columns}
        if len(lengths) > 1:
            raise InputError(
                "the columns of the table have different lengths: "
                + ", ".join(f"{name} {len(values)}" for name, values in columns))
        return columns
    raise TypeError("a table is a pandas DataFrame or a dict of columns (name: values)")


def table_text(table):
    """The CSV text of a table (a DataFrame or a dict of columns)."""
    columns = _columns_of(table)
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow([name for name, _ in columns])
    rows = len(columns[0][1]) if columns else 0
    for i in range(rows):
        writer.writerow([_value_text(values[i]) for _, values in columns])
    return out.getvalue()


def _should_stop(stop):
    """The check that the run asks, from stop: a threading.Event (or any
    object with is_set()) or a callable that returns True to stop."""
    if stop is None:
        return None
    if hasattr(stop, "is_set"):
        return stop.is_set
    if callable(stop):
        return stop
    raise TypeError("stop must be a threading.Event or a callable that returns True to stop")


def _run(arguments, tables, single_set=False, stop=None):
    result = _module().run(arguments, tables, single_set, _should_stop(stop))
    report = result["report"].decode("utf-8", "replace")
    messages = result["messages"].decode("utf-8", "replace")
    if result.get("stopped"):
        raise Stopped("the run was stopped on request: no results")
    if result["exit_status"] == 1:
        fatal = (result["fatal"] or b"the run failed").decode("utf-8", "replace")
        raise InputError(fatal)
    document = json.loads(result["document"].decode("utf-8"))
    return document, report, messages, result["exit_status"]


def fit(levels, trials, positives, method="ml", stop=None, **model):
    """Fits one data set: the trials and positive responses at each level.

    method is "ml" (the default), "bayes" or "classic"; the model options are
    named as on the command line (afc=2, guess=, lapse=0.02 or lapse="fit",
    sigmoid="weibull", overdispersion=, stimulus_range=(lo, hi), criterion=,
    seed=, threads=, replications=).  stop, a threading.Event or a callable,
    ends the run early when set (raising Stopped): Ctrl-C stops a run on the
    main thread, this one on any.  Returns a FitResult.
    """
    levels, trials, positives = list(levels), list(trials), list(positives)
    if not len(levels) == len(trials) == len(positives):
        raise InputError(
            f"levels, trials and positives have different lengths: {len(levels)}, "
            f"{len(trials)} and {len(positives)}")
    words, replications = _option_words(model)
    text = table_text({"level": levels, "trials": trials, "positives": positives})
    arguments = ["--method", str(method)] + words + [
        "--level", "level", "--trials", "trials", "--positives", "positives", "--table", DATA_NAME]
    if replications is not None:
        arguments.append(replications)
    document, report, messages, status = _run(arguments, {DATA_NAME: text}, single_set=True,
                                              stop=stop)
    return FitResult(document, report, messages, status)


def compare(table, condition=None, level=None, trials=None, positives=None, response=None,
            method="ml", observer=None, reference=None, stop=None, **model):
    """Fits every condition of a table and compares them in pairs.

    table is a pandas DataFrame or a dict of columns; its columns are found
    by their usual names (condition, level/contrast/..., trials,
    correct/k/..., response, participant/subject/...) or named here
    (condition may be a list of columns).  Counts (trials and positives) or
    one row per trial (response).  reference compares each condition with
    that one only; observer names the column of observers.  Model options as
    fit()'s, and difference="ratio"|"log", order=[...], where=, exclude=;
    stop as fit()'s.  Returns a CompareResult.
    """
    words, replications = _option_words(model)
    arguments = ["--method", str(method)] + words
    columns = []
    if condition is not None:
        for name in [condition] if isinstance(condition, str) else condition:
            columns += ["--condition", str(name)]
    for option, value in (("level", level), ("trials", trials), ("positives", positives),
                          ("response", response), ("observer", observer)):
        if value is not None:
            columns += ["--" + option, str(value)]
    if reference is not None:
        columns += ["--reference", str(reference)]
    arguments += columns + ["--table", TABLE_NAME]
    if replications is not None:
        arguments.append(replications)
    document, report, messages, status = _run(arguments, {TABLE_NAME: table_text(table)},
                                              stop=stop)
    return CompareResult(document, report, messages, status)


# The estimates of a set or a comparison, in the document's order.
ESTIMATES = ("threshold", "gradient", "inverse_gradient")


def _spread_columns(row, prefix, spread):
    for name, key in (("sd", "sd"), ("median", "median")):
        if spread and key in spread:
            row[f"{prefix}_{name}"] = spread[key]
        elif name == "sd":
            row[f"{prefix}_sd"] = None
    for level in ("95", "90"):
        interval = spread.get("ci" + level) if spread else None
        row[f"{prefix}_ci{level}_low"] = interval[0] if interval else None
        row[f"{prefix}_ci{level}_high"] = interval[1] if interval else None
    if spread and "p_positive" in spread:
        row[f"{prefix}_p_positive"] = spread["p_positive"]


def set_row(entry):
    """One set of the document as a flat row: its estimates, their SDs and
    interval ends, and the fit's further values (lapse, deviance, ...)."""
    row = {}
    if "name" in entry:
        if "observer" in entry:
            row["observer"] = entry["observer"]
        row["condition"] = entry["name"]
    fit_fields = entry.get("fit") or {}
    spread = entry.get("spread") or {}
    for q in ESTIMATES:
        row[q] = fit_fields.get(q)
        _spread_columns(row, q, spread.get(q))
    for key in ("lapse", "guess", "eta", "midpoint", "width", "deviance", "chi_squared",
                "p_value", "bootstrap_p_value", "df"):
        if key in fit_fields:
            row[key] = fit_fields[key]
    row["no_estimate"] = entry["no_estimate"]["why"] if entry.get("no_estimate") else None
    return row


def comparison_row(entry):
    """One comparison of the document as a flat row: each difference (second
    - first), its SD and interval ends, P(>0) where the method gives it, and
    the threshold ratio where asked."""
    row = {}
    if "observer" in entry:
        row["observer"] = entry["observer"]
    row["first"], row["second"] = entry["first"], entry["second"]
    differences = entry.get("differences") or {}
    spreads = entry.get("bootstrap") or entry.get("posterior") or {}
    for q in ESTIMATES:
        row[q] = differences.get(q)
        _spread_columns(row, q, spreads.get(q))
    ratio = entry.get("threshold_ratio")
    if ratio is not None:
        row["threshold_ratio"] = ratio.get("estimate")
        for level in ("95", "90"):
            interval = ratio.get("ci" + level)
            row[f"threshold_ratio_ci{level}_low"] = interval[0] if interval else None
            row[f"threshold_ratio_ci{level}_high"] = interval[1] if interval else None
    row["no_comparison"] = entry.get("no_comparison")
    return row


class _Result:
    def __init__(self, document, report, messages, exit_status):
        self.document = document  # the dict that --json writes
        self.report = report  # the text report, as the program prints it
        self.messages = messages  # cautions and notes, as standard error has them
        self.exit_status = exit_status  # 0, or 4 where a condition has no estimate

    @property
    def cautions(self):
        return list(self.document.get("cautions", []))

    def plot(self, output=None, **options):
        """Draws the result as tarnwick-plot does (tarnwick.plot.draw)."""
        from . import plot

        return plot.draw(self, output=output, **options)


class FitResult(_Result):
    """The fit of one data set: estimates (threshold, gradient,
    inverse_gradient), their spread where the method gives it (ml: the set's
    bootstrap; bayes: the posterior; classic: none, its bootstrap being of
    pairs), the curve, and to_dict() the set's part of the document."""

    def __init__(self, document, report, messages, exit_status):
        super().__init__(document, report, messages, exit_status)
        self._set = document["conditions"][0]
        row = set_row(self._set)
        row.pop("condition", None)
        self._row = row

    def to_dict(self):
        return self._set

    def __getattr__(self, name):
        row = self.__dict__.get("_row", {})
        if name in row:
            return row[name]
        raise AttributeError(name)

    @property
    def estimates(self):
        return {q: self._row[q] for q in ESTIMATES}

    @property
    def spread(self):
        return self._set.get("spread")

    @property
    def curve(self):
        """The fitted curve as a DataFrame of level and proportion (with the
        band's ends where the method gives them)."""
        import pandas

        curve = self._set.get("curve") or {}
        points = curve.get("points") or []
        frame = pandas.DataFrame(points, columns=["level", "proportion"])
        band = curve.get("band")
        if band:
            frame["lower"] = [b[0] for b in band]
            frame["upper"] = [b[1] for b in band]
        return frame

    def __repr__(self):
        values = ", ".join(f"{q}={self._row[q]!r}" for q in ESTIMATES)
        return f"FitResult(method={self.document['method']['name']!r}, {values})"


class CompareResult(_Result):
    """The fits of a table's conditions and their comparisons: conditions and
    comparisons as DataFrames, document the dict that --json writes."""

    @property
    def conditions(self):
        import pandas

        return pandas.DataFrame([set_row(c) for c in self.document["conditions"]])

    @property
    def comparisons(self):
        import pandas

        return pandas.DataFrame([comparison_row(c) for c in self.document["comparisons"]])

    def __repr__(self):
        return (f"CompareResult(method={self.document['method']['name']!r}, "
                f"conditions={len(self.document['conditions'])}, "
                f"comparisons={len(self.document['comparisons'])})")
