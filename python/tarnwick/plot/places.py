"""Where the plotter's program lies: tarnwick and the schema of the results
document are looked for beside it (in the source tree, tools/ beside doc/;
installed, bin/ beside share/doc/tarnwick/).  Until the program names
itself, it is the one of the tree that holds this package
(python/tarnwick/plot beside tools/)."""

import os

PACKAGE = os.path.dirname(os.path.abspath(__file__))
_program = [os.path.normpath(os.path.join(PACKAGE, os.pardir, os.pardir, os.pardir, "tools",
                                          "tarnwick-plot"))]


def program():
    """The path of the tarnwick-plot program that runs this package."""
    return _program[0]


def set_program(path):
    _program[0] = os.path.abspath(path)


def beside_program():
    """The directories of the program: as named, and with links resolved."""
    script = program()
    return (os.path.dirname(script), os.path.dirname(os.path.realpath(script)))
