"""The figure as the bytes of a file, and the file written whole or not at
all."""

import io
import os
import re
import stat
import tempfile

from .errors import PlotError
from .running import _running, _remove_temporary, _signals_held
from .style import PROG, quiet, readable


def render(figure, kind):
    """The bytes of the figure as SVG, PNG or PDF.  Text stays text in SVG
    and PDF (a vector editor can change it); no date is written, so the same
    document gives the same file."""
    import matplotlib
    settings = {"svg.fonttype": "none", "svg.hashsalt": PROG, "pdf.fonttype": 42}
    metadata = {"svg": {"Date": None}, "pdf": {"CreationDate": None, "ModDate": None},
                "png": {}}[kind]
    buffer = io.BytesIO()
    with matplotlib.rc_context(settings), quiet():
        figure.savefig(buffer, format=kind, metadata=metadata, dpi=150)
    data = buffer.getvalue()
    return _numbered_clips(data) if kind == "svg" else data


# The name matplotlib gives a clipping rectangle of an SVG: a hash of its
# corners, which the layout's solver may give apart in the last bits from
# one run to the next.
CLIP_NAME = re.compile(rb'(?<=id=")p[0-9a-f]{10}(?=")|(?<=url\(#)p[0-9a-f]{10}(?=\))')


def _numbered_clips(data):
    """The SVG with its clipping rectangles named clip-1, clip-2 and so on
    in the order they first appear, so that the same figure gives the same
    file."""
    names = {}

    def renamed(match):
        return names.setdefault(match.group(0), b"clip-%d" % (len(names) + 1))
    return CLIP_NAME.sub(renamed, data)


# Names of a descriptor this process holds open: written through it, at its
# offset and in its mode (a shell's ">>" appends).
OPEN_DESCRIPTOR = re.compile(r"/(?:dev/fd|proc/self/fd)/(\d+)")
STANDARD_STREAMS = {"/dev/stdout": 1, "/dev/stderr": 2}


def _write_descriptor(data, descriptor):
    view = memoryview(data)
    while view:
        view = view[os.write(descriptor, view):]


def write_output(data, output):
    """Writes data to the file output.  A regular file, or a new name, is
    written whole or not at all: to a temporary file in the directory of
    the final target, symlinks resolved (a link stays a link), renamed over
    it when complete.  A character device or a FIFO (a terminal, a pipe,
    /dev/stdout) is written to directly, as is an open descriptor named by
    /dev/fd/N; anything else (a folder, a block device, a socket) is
    refused."""
    shown = readable(output)

    def failed(error):
        return PlotError('cannot write the figure to "%s": %s' % (shown, error.strerror or error))

    matched = OPEN_DESCRIPTOR.fullmatch(output)
    descriptor = int(matched.group(1)) if matched else STANDARD_STREAMS.get(output)
    if descriptor is not None:
        try:
            _write_descriptor(data, descriptor)
        except OSError as error:
            raise failed(error) from None
        return
    try:
        mode = os.stat(output).st_mode
    except FileNotFoundError:
        mode = None  # a new name, or a symlink to one
    except OSError as error:
        raise failed(error) from None
    if mode is not None and stat.S_ISDIR(mode):
        raise PlotError('output "%s" is a folder, not a file' % shown)
    if mode is not None and (stat.S_ISCHR(mode) or stat.S_ISFIFO(mode)):
        try:
            with open(output, "wb") as file:
                file.write(data)
        except OSError as error:
            raise failed(error) from None
        return
    if mode is not None and not stat.S_ISREG(mode):
        raise PlotError('output "%s" is neither a file nor a character device or FIFO' % shown)
    target = os.path.realpath(output)
    temporary = None
    try:
        with _signals_held():
            descriptor, temporary = tempfile.mkstemp(prefix=".tarnwick-plot.",
                                                     dir=os.path.dirname(target))
            _running["temporaries"].append(temporary)
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
        if mode is None:
            mask = os.umask(0)
            os.umask(mask)
            os.chmod(temporary, 0o666 & ~mask)
        else:  # a file replaced keeps its permissions
            os.chmod(temporary, stat.S_IMODE(mode))
        os.replace(temporary, target)
        _running["temporaries"].remove(temporary)
    except OSError as error:
        if temporary:
            _remove_temporary(temporary)
        raise failed(error) from None

