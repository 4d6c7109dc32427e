"""The figure of a result in a notebook: drawn from a result of
tarnwick.fit() or tarnwick.compare(), from a results document (a dict) or
from a document's file, as tarnwick-plot draws it."""

import os

from .document import check_document, load_document
from .layout import build_figure
from .output import render, write_output
from .style import DEFAULT_TITLE, DEFAULT_XLABEL

KINDS = {".svg": "svg", ".png": "png", ".pdf": "pdf"}


def draw(result, output=None, names=None, xlabel=DEFAULT_XLABEL, title=DEFAULT_TITLE,
         ylabel=None, panels=None, layout="stacked", size=None, xscale="linear", labels=None,
         subtitle=None):
    """The figure of result as a matplotlib Figure (which a notebook shows);
    with output, also written to that file, SVG, PNG or PDF by its suffix.
    The other arguments are build_figure's (tarnwick-plot's options).  A
    single set's fit has the fits panel alone."""
    document = getattr(result, "document", result)
    if isinstance(document, (str, os.PathLike)):
        document = load_document(os.fspath(document))
    sets = document.get("conditions") or document.get("data_sets") or []
    if len(sets) >= 2:
        check_document(document, "the result")
    elif panels is None:
        panels = ["fits"]
    figure = build_figure(document, names, xlabel, title, ylabel, panels=panels, layout=layout,
                          size=size, xscale=xscale, labels=labels, subtitle=subtitle)
    if output is not None:
        output = os.fspath(output)
        kind = KINDS.get(os.path.splitext(output)[1].lower(), "svg")
        write_output(render(figure, kind), output)
    return figure
