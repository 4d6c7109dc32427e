"""Why no figure can be drawn, and how a run is stopped."""

class PlotError(Exception):
    """A reason why no figure can be drawn, in one line."""


class Interrupted(BaseException):
    """SIGINT or SIGTERM arrived: the run ends quietly, with status 128 plus
    the signal's number, once tarnwick has ended and the temporary files are
    removed."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


class TarnwickFailed(PlotError):
    """tarnwick ended with its fatal status; message holds what it said."""

    def __init__(self, program, message):
        super().__init__('"%s" failed (status 1): no figure' % program)
        self.message = message
