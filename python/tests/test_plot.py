"""The plot of a result, as tarnwick-plot draws a document: a table's
comparison and a single set's fit, in a notebook's Figure and in a file."""

import pandas
import pytest

import tarnwick
from conftest import EXAMPLES, program_document

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")


def gids(figure):
    return {artist.get_gid() for artist in figure.findobj() if artist.get_gid()}


def test_a_comparison_is_drawn_as_its_document(tmp_path):
    path = EXAMPLES / "masking_2afc_levels.csv"
    result = tarnwick.compare(pandas.read_csv(path), method="bayes", afc=2)
    figure = result.plot()
    marks = gids(figure)
    for k in (1, 2, 3):
        assert {f"points-{k}", f"curve-{k}", f"band-{k}", f"threshold-{k}"} <= marks
    assert "forest-axes-threshold" in marks
    # The same figure as from the program's own document.
    document = program_document(["--method", "bayes", "--afc", "2", "--table", str(path)], tmp_path)
    from_program = tarnwick.plot.draw(document)
    curve = [a for a in figure.findobj() if a.get_gid() == "curve-2"][0]
    theirs = [a for a in from_program.findobj() if a.get_gid() == "curve-2"][0]
    assert (curve.get_xydata() == theirs.get_xydata()).all()
    # Written to a file by its suffix.
    output = tmp_path / "masking.svg"
    result.plot(output)
    assert output.read_bytes().startswith(b"<?xml")
    result.plot(tmp_path / "masking.png")
    assert (tmp_path / "masking.png").read_bytes()[:4] == b"\x89PNG"


def test_a_single_fit_has_the_fits_panel():
    fitted = tarnwick.fit([-2.2, -2.0, -1.8, -1.6, -1.4, -1.2], [50] * 6, [3, 8, 19, 32, 43, 48],
                          replications=200)
    marks = gids(fitted.plot())
    assert {"points-1", "curve-1", "threshold-1", "threshold-ci95-1"} <= marks
    assert not any(m.startswith(("hist-", "forest-", "density-")) for m in marks)
