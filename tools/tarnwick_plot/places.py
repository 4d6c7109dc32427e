"""Where the plotter's program lies: tarnwick and the schema of the results
document are looked for beside it (in the source tree, tools/ beside doc/;
installed, bin/ beside share/doc/tarnwick/)."""

import os

PACKAGE = os.path.dirname(os.path.abspath(__file__))
_program = [os.path.join(os.path.dirname(PACKAGE), "tarnwick-plot")]


def program():
    """The path of the tarnwick-plot program that runs this package."""
    return _program[0]


def set_program(path):
    _program[0] = os.path.abspath(path)


def beside_program():
    """The directories of the program: as named, and with links resolved."""
    script = program()
    return (os.path.dirname(script), os.path.dirname(os.path.realpath(script)))
