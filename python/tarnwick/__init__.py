"""tarnwick: thresholds of psychometric functions, on the program's library.

fit(levels, trials, positives, ...) fits one data set; compare(table, ...)
fits every condition of a table (a pandas DataFrame or a dict of columns)
and compares them in pairs.  Both run the command line's pipeline in this
process and give the digits that ``tarnwick --json`` writes.  The plotting
companion is tarnwick.plot.
"""

from ._api import CompareResult, FitResult, InputError, Stopped, compare, fit

__all__ = ["fit", "compare", "FitResult", "CompareResult", "InputError", "Stopped"]
