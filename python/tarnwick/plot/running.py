"""Running tarnwick --json in a temporary directory, and what SIGINT and
SIGTERM must not leave behind: the tarnwick running and the temporary files."""

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile

from . import places
from .document import load_document
from .errors import Interrupted, PlotError, TarnwickFailed
from .style import PROG


def _executable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_tarnwick(option=None):
    """The tarnwick to run: the option, else $TARNWICK, else the one beside
    this script, else the first on PATH."""
    # tarnwick runs in another directory: a relative name is made absolute.
    named = option or os.environ.get("TARNWICK")
    if named:
        if os.sep not in named:
            named = shutil.which(named) or named
        return os.path.abspath(named) if os.sep in named else named
    for directory in places.beside_program():
        candidate = os.path.join(directory, "tarnwick")
        if _executable(candidate):
            return candidate
    found = shutil.which("tarnwick")
    if found:
        return os.path.abspath(found)
    raise PlotError("cannot find tarnwick beside %s or on PATH; name it with --tarnwick PATH"
                    % PROG)


def _failure_message(stdout, stderr):
    """What tarnwick said on failing: its standard error, or else the last
    paragraph of its standard output (where older versions put it)."""
    text = stderr.decode("utf-8", "replace").strip()
    if text:
        return text
    paragraphs = [p.strip() for p in stdout.decode("utf-8", "replace").split("\n\n") if p.strip()]
    return paragraphs[-1] if paragraphs else ""


# The options of tarnwick that tarnwick-plot passes on: the method and its
# model, the seed and the threads; and with --table those that read the
# table (--condition may be given more than once).
TARNWICK_OPTIONS = (("method", "M"), ("sigmoid", "S"), ("guess", "G"), ("afc", "N"),
                    ("lapse", "L"), ("overdispersion", "on|off"), ("stimulus-range", "LO HI"),
                    ("seed", "S"), ("threads", "N"))
TABLE_OPTIONS = (("reference", "NAME"), ("condition", "COL"), ("level", "COL"),
                 ("trials", "COL"), ("positives", "COL"), ("response", "COL"),
                 ("criterion", "P"))


# What a signal must not leave behind: the tarnwick running now and the
# temporary files and directories made so far.
_running = {"child": None, "temporaries": []}
INTERRUPTING = (signal.SIGINT, signal.SIGTERM)
ENDING_WAIT = 5  # seconds for tarnwick to end on SIGTERM before it is killed


def _interrupt(signum, frame):
    """The handler of SIGINT and SIGTERM: the first one ends the run, any
    later ones wait for the cleaning up."""
    for number in INTERRUPTING:
        signal.signal(number, signal.SIG_IGN)
    raise Interrupted(signum)


def _end_child():
    child, _running["child"] = _running["child"], None
    if child is None:
        return
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(ENDING_WAIT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    for stream in (child.stdout, child.stderr):
        if stream:
            stream.close()


def _remove_temporary(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        try:
            os.unlink(path)
        except OSError:
            pass
    if path in _running["temporaries"]:
        _running["temporaries"].remove(path)


def clean_up():
    """Ends the tarnwick running now and removes the temporary files."""
    _end_child()
    for path in list(_running["temporaries"]):
        _remove_temporary(path)


@contextlib.contextmanager
def _signals_held():
    """SIGINT and SIGTERM held back while a child or a temporary file is
    made and recorded, so that a signal cannot leave one unseen."""
    held = signal.pthread_sigmask(signal.SIG_BLOCK, INTERRUPTING)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)


def _start(command, cwd):
    """Starts command in cwd as _running["child"]; the child gets SIGINT and
    SIGTERM unblocked."""
    unblock = lambda: signal.pthread_sigmask(signal.SIG_UNBLOCK, INTERRUPTING)
    with _signals_held():
        _running["child"] = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                             preexec_fn=unblock)
    return _running["child"]


def run_tarnwick(program, files, replications=None, options=(), table=None):
    """Runs tarnwick --json on the data files, or on the table of conditions
    table, with tarnwick's own options, in a temporary directory and returns
    the checked document it wrote."""
    with _signals_held():
        work = tempfile.mkdtemp(prefix="tarnwick-plot.")
        _running["temporaries"].append(work)
    try:
        target = os.path.join(work, "results.json")
        # The operands after "--", so that none is read as an option (a
        # replication count "--json=FILE" would send the document elsewhere);
        # the names as the bytes they were given as.
        command = [program] + list(options) + ["--json", target]
        if table is not None:
            command += ["--table", os.path.abspath(table)]
        command += ["--"] + [os.path.abspath(f) for f in files]
        if replications is not None:
            command.append(replications)
        command = [os.fsencode(c) for c in command]
        try:
            child = _start(command, work)
        except OSError as error:
            raise PlotError('cannot run "%s": %s' % (program, error.strerror or error)) from None
        stdout, stderr = child.communicate()
        _running["child"] = None
        if child.returncode == 1:
            raise TarnwickFailed(program, _failure_message(stdout, stderr))
        if child.returncode < 0:
            raise PlotError('"%s" was ended by signal %d' % (program, -child.returncode))
        # 0 a complete run, 2 a plot-data file not written, 4 some
        # conditions of a table without an estimate: each has its document.
        if child.returncode not in (0, 2, 4):
            raise PlotError('"%s" ended with status %d' % (program, child.returncode))
        if not os.path.exists(target):
            raise PlotError('"%s" wrote no results document (a version without --json?)' % program)
        return load_document(target)
    finally:
        if _running["child"] is None:
            _remove_temporary(work)

