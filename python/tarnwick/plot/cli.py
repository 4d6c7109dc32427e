"""The command line of tarnwick-plot."""

import argparse
import os
import re
import signal
import sys

from . import places
from .caption import caption_lines
from .document import load_document
from .errors import Interrupted, PlotError, TarnwickFailed
from .layout import (LAYOUTS, PANELS, SIZES, XSCALES, build_figure, cautions_of, parse_labels,
                     set_names)
from .output import render, write_output
from .running import (INTERRUPTING, TABLE_OPTIONS, TARNWICK_OPTIONS, _interrupt, clean_up,
                      find_tarnwick, run_tarnwick)
from .style import (DEFAULT_TITLE, DEFAULT_XLABEL, PROG, YLABEL_GUESSING, YLABEL_OTHERWISE,
                    readable)

# The project's version: the program that runs the package gives it where
# the build installed them; run from the source tree, it is read from the
# project beside it.
VERSION = None


def project_version():
    if VERSION:
        return VERSION
    try:
        with open(os.path.join(places.PACKAGE, os.pardir, os.pardir, os.pardir,
                               "CMakeLists.txt")) as project:
            return re.search(r"project\(tarnwick VERSION (\S+)", project.read()).group(1)
    except (OSError, AttributeError):
        return "(unknown version)"


# Debian's matplotlib is installed for the system interpreter; a python3
# found first on PATH may be another one without it.
SYSTEM_PYTHON = "/usr/bin/python3"
REEXEC_MARK = "TARNWICK_PLOT_REEXEC"
SUFFIXES = {"svg": ".svg", "png": ".png", "pdf": ".pdf"}


def import_matplotlib(argv):
    """Imports matplotlib with its non-interactive backend; when it is
    missing here but the system interpreter is another one, runs this script
    once more under that."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.figure  # noqa: F401
        import numpy  # noqa: F401  (matplotlib's own dependency, used for the histograms)
    except ImportError as error:
        here = os.path.realpath(sys.executable or "")
        if (not os.environ.get(REEXEC_MARK) and os.path.exists(SYSTEM_PYTHON)
                and os.path.realpath(SYSTEM_PYTHON) != here):
            os.environ[REEXEC_MARK] = "1"
            sys.stdout.flush()
            sys.stderr.flush()
            try:
                os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, places.program()] + list(argv))
            except OSError:
                pass
        raise PlotError("matplotlib cannot be imported (%s): install the package "
                        "python3-matplotlib" % error) from None
    os.environ.pop(REEXEC_MARK, None)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROG,
        usage="%(prog)s [options] data-file-1 data-file-2 [replications]\n"
              "       %(prog)s [options] -- data-file-1 data-file-2 [replications]\n"
              "       %(prog)s [options] --table FILE [replications]\n"
              "       %(prog)s [options] --from results.json",
        description="Runs tarnwick --json on the two data files or a table of conditions (or "
                    "reads a saved results document) and draws the fits and the distributions "
                    "of the differences into one figure.")
    parser.add_argument("arguments", nargs="*", metavar="data-file-1 data-file-2 [replications]",
                        help=argparse.SUPPRESS)
    parser.add_argument("--from", dest="source", metavar="FILE",
                        help='draw from a results document that "tarnwick --json FILE" wrote '
                             '("-" for standard input)')
    parser.add_argument("--table", metavar="FILE",
                        help="run tarnwick on this table of conditions (CSV) in place of two "
                             "data files")
    parser.add_argument("--tarnwick", metavar="PATH",
                        help="the tarnwick program to run (default: $TARNWICK, else the one "
                             "beside %(prog)s, else the first on PATH)")
    kind = parser.add_mutually_exclusive_group()
    kind.add_argument("--png", dest="kind", action="store_const", const="png",
                      help="write a PNG image")
    kind.add_argument("--pdf", dest="kind", action="store_const", const="pdf",
                      help="write a PDF")
    parser.add_argument("-o", "--output", metavar="NAME",
                        help="the output file (default tarnwick-plot.svg, .png or .pdf in the "
                             "current directory); without --png or --pdf a name ending in .png "
                             "or .pdf chooses that format")
    parser.add_argument("--xlabel", metavar="TEXT", default=DEFAULT_XLABEL,
                        help='the label of the stimulus axis (default "%(default)s")')
    parser.add_argument("--ylabel", metavar="TEXT",
                        help='the label of the proportion axis (default "%s" when the method '
                             'has a guess rate above 0, else "%s")'
                             % (YLABEL_GUESSING, YLABEL_OTHERWISE))
    parser.add_argument("--title", metavar="TEXT", default=DEFAULT_TITLE,
                        help='the title of the figure (default "%(default)s"; "" for none)')
    parser.add_argument("--subtitle", metavar="TEXT",
                        help='the line under the title (default: the method and its model\'s '
                             'settings, once for the whole figure; "" for none)')
    parser.add_argument("--label", metavar="NAME=TEXT", action="append", default=[],
                        help="show the data set or condition NAME (a condition's name, a data "
                             "file's name with or without its folders, or the set's number) as "
                             "TEXT; may be given for each set (default: the condition names, "
                             "or the data files' names without their folders)")
    parser.add_argument("--panels", metavar="LIST", default="fits,differences",
                        help="the panels from the top, separated by commas, among %s "
                             "(default %%(default)s)" % ", ".join(PANELS))
    parser.add_argument("--layout", choices=LAYOUTS, default="stacked",
                        help="grid: the fits as small multiples, one panel to a data set or "
                             "condition (always so for more than 12); stacked (the default): "
                             "every set in one panel")
    parser.add_argument("--xscale", choices=XSCALES, default="linear",
                        help="the scale of the stimulus axis (default %(default)s); log needs "
                             "levels above 0")
    parser.add_argument("--size", choices=SIZES,
                        help="a journal's width: single (85 mm, a column) or double (175 mm, a "
                             "page), with no text smaller than 7 pt (default: 10 inches wide)")
    parser.add_argument("--caption", metavar="FILE",
                        help="also write the figure's caption to FILE as plain text: the "
                             "model's settings, what the marks mean, each set's estimates and "
                             "the differences with the report's numbers, and the cautions")
    parser.add_argument("--version", action="version", version="%(prog)s " + project_version())
    # tarnwick's own options, passed on to it as given.
    method = parser.add_argument_group("options passed to tarnwick")
    for name, meta in TARNWICK_OPTIONS:
        if name == "stimulus-range":
            method.add_argument("--" + name, metavar=("LO", "HI"), nargs=2,
                                dest="tarnwick_" + name)
        else:
            method.add_argument("--" + name, metavar=meta, dest="tarnwick_" + name)
    table = parser.add_argument_group("options passed to tarnwick with --table")
    for name, meta in TABLE_OPTIONS:
        table.add_argument("--" + name, metavar=meta, dest="tarnwick_" + name,
                           action="append" if name == "condition" else "store")
    # The operands after "--" are data files and the replication count
    # whatever they begin with: argparse would take "--name" there for an
    # option it does not know.
    operands = []
    if "--" in argv:
        at = argv.index("--")
        argv, operands = argv[:at], argv[at + 1:]
    options = parser.parse_intermixed_args(argv)
    options.arguments += operands
    options.tarnwick_options = []
    if options.source is not None and options.table is not None:
        parser.error("--from runs no tarnwick, and so takes no --table")
    for name, _ in TARNWICK_OPTIONS + TABLE_OPTIONS:
        value = getattr(options, "tarnwick_" + name)
        if value is None:
            continue
        if options.source is not None:
            parser.error("--%s is tarnwick's and --from runs no tarnwick" % name)
        if options.table is None and (name, _) in TABLE_OPTIONS:
            parser.error("--%s belongs to a table of conditions: give --table FILE with it"
                         % name)
        if name == "stimulus-range":
            value = " ".join(value)  # tarnwick takes the two as one value
        for one in value if isinstance(value, list) else [value]:
            options.tarnwick_options.append("--%s=%s" % (name, one))
    if options.table == "":
        parser.error("empty table file name")
    if options.source is not None:
        if options.arguments:
            parser.error("--from takes no data files")
    elif options.table is not None:
        if len(options.arguments) > 1:
            parser.error("--table takes a replication count alone, got %d argument(s)"
                         % len(options.arguments))
    elif len(options.arguments) not in (2, 3):
        parser.error("expected two data-file names and an optional replication count, got %d "
                     "argument(s)" % len(options.arguments))
    if options.output == "":
        parser.error("empty output file name")
    if options.kind is None:
        options.kind = "svg"
        if options.output:
            suffix = os.path.splitext(options.output)[1].lower()
            for kind_name, kind_suffix in SUFFIXES.items():
                if suffix == kind_suffix:
                    options.kind = kind_name
    try:
        options.labels = parse_labels(options.label)
    except ValueError as error:
        parser.error("--label %s: give it as NAME=TEXT" % error)
    options.panels = [p.strip() for p in options.panels.split(",")]
    for panel in options.panels:
        if panel not in PANELS:
            parser.error("--panels: no panel %r; the panels are %s" % (panel, ", ".join(PANELS)))
    if len(set(options.panels)) < len(options.panels):
        parser.error("--panels names a panel twice")
    if options.caption == "":
        parser.error("empty caption file name")
    if options.output is None:
        options.output = "tarnwick-plot" + SUFFIXES[options.kind]
    return options


def main(argv=None, program=None, version=None):
    global VERSION
    if program is not None:
        places.set_program(program)
    if version and not version.startswith("@"):
        VERSION = version
    argv = sys.argv[1:] if argv is None else argv
    for number in INTERRUPTING:
        # A signal ignored from the start (a background job's SIGINT) stays so.
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, _interrupt)
    try:
        return _main(argv)
    except Interrupted as stop:
        clean_up()
        return 128 + stop.signum


def _main(argv):
    options = parse_arguments(argv)
    try:
        import_matplotlib(argv)
        if options.source is not None:
            document = load_document(options.source)
            names = None
        elif options.table is not None:
            replications = options.arguments[0] if options.arguments else None
            document = run_tarnwick(find_tarnwick(options.tarnwick), [], replications,
                                    options.tarnwick_options, options.table)
            names = None
        else:
            files = options.arguments[:2]
            replications = options.arguments[2] if len(options.arguments) == 3 else None
            document = run_tarnwick(find_tarnwick(options.tarnwick), files, replications,
                                    options.tarnwick_options)
            names = files
        figure = build_figure(document, names, options.xlabel, options.title, options.ylabel,
                              panels=options.panels, layout=options.layout, size=options.size,
                              xscale=options.xscale, labels=options.labels,
                              subtitle=options.subtitle)
        write_output(render(figure, options.kind), options.output)
        shown = set_names(document, names, options.labels)
        if options.caption is not None:
            write_output(("\n".join(caption_lines(document, shown, options.panels)) + "\n")
                         .encode("utf-8"), options.caption)
        # The cautions are kept out of the figure, where a mark stands for
        # them: their text is here.
        for line in cautions_of(document, shown):
            print("%s: caution: %s" % (PROG, line), file=sys.stderr)
    except TarnwickFailed as failure:
        if failure.message:
            print(failure.message, file=sys.stderr)
        print("%s: %s" % (PROG, readable(str(failure))), file=sys.stderr)
        return 1
    except PlotError as error:
        print("%s: %s" % (PROG, readable(str(error))), file=sys.stderr)
        return 1
    except Exception as error:  # matplotlib's own failures: a message, not a trace
        print("%s: cannot draw the figure: %s: %s" % (PROG, type(error).__name__,
                                                       readable(str(error))), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
