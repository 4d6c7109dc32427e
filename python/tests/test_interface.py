"""The package's interface: the DataFrames' shapes and columns, the options
named as on the command line, errors as InputError with the program's
message, and a long run that releases the interpreter and stops on Ctrl-C."""

import os
import signal
import threading
import time

import pandas
import pytest

import tarnwick
from conftest import EXAMPLES, run_program

MASKING = EXAMPLES / "masking_2afc_trials.csv"
ESTIMATE_COLUMNS = ["threshold", "threshold_sd", "threshold_ci95_low", "threshold_ci95_high",
                    "threshold_ci90_low", "threshold_ci90_high"]


@pytest.mark.parametrize("method", ["classic", "ml", "bayes"])
def test_frames_have_a_row_per_condition_and_per_pair(method):
    model = {} if method == "classic" else {"afc": 2}
    result = tarnwick.compare(pandas.read_csv(MASKING), method=method, **model)
    conditions, comparisons = result.conditions, result.comparisons
    assert list(conditions["condition"]) == ["no mask", "orthogonal mask", "parallel mask"]
    assert list(comparisons[["first", "second"]].itertuples(index=False, name=None)) == [
        ("no mask", "orthogonal mask"), ("no mask", "parallel mask"),
        ("orthogonal mask", "parallel mask")]
    for frame in (conditions, comparisons):
        for q in ("threshold", "gradient", "inverse_gradient"):
            for column in [c.replace("threshold", q) for c in ESTIMATE_COLUMNS]:
                assert column in frame.columns, column
    # P(>0) where the method gives it: the posterior's.
    assert ("threshold_p_positive" in comparisons.columns) == (method == "bayes")
    # The frames hold the document's values.
    document = result.document
    assert comparisons["threshold"][2] == document["comparisons"][2]["differences"]["threshold"]
    assert conditions["threshold_sd"][1] == document["conditions"][1]["spread"]["threshold"]["sd"]


def test_reference_observer_and_ratio_options():
    frame = pandas.read_csv(MASKING)
    # Two observers: the same trials twice, each compared within itself.
    twice = pandas.concat([frame.assign(participant="p1"), frame.assign(participant="p2")])
    result = tarnwick.compare(twice, method="ml", afc=2, reference="no mask", difference="ratio",
                              replications=200, seed=7, threads=2)
    comparisons = result.comparisons
    assert list(comparisons["observer"]) == ["p1", "p1", "p2", "p2"]
    assert set(comparisons["first"]) == {"no mask"}
    assert "threshold_ratio" in comparisons.columns
    assert result.document["method"]["seed"] == 7
    assert result.document["input"]["replications"] == 200
    # The two observers' data are the same: so are their estimates (their
    # bootstraps are drawn from the streams of their sets' places).
    assert comparisons["threshold"][0] == comparisons["threshold"][2]
    assert comparisons["threshold_sd"][0] != comparisons["threshold_sd"][2]
    # A selection of rows, as --where takes it.
    block = tarnwick.compare(frame, method="bayes", afc=2, where={"block": [1, 2]},
                             lapse=0.02, overdispersion=False)
    assert block.document["input"]["rows"] < result.document["input"]["rows"] / 2


def test_fit_of_one_set():
    data = dict(levels=[-2.2, -2.0, -1.8, -1.6, -1.4, -1.2], trials=[50] * 6,
                positives=[3, 8, 19, 32, 43, 48])
    ml = tarnwick.fit(**data, lapse="fit", sigmoid="logit", replications=300)
    assert ml.to_dict()["fit"]["threshold"] == ml.threshold
    assert ml.threshold_ci95_low < ml.threshold < ml.threshold_ci95_high
    assert len(ml.to_dict()["replicates"]["threshold"]) <= 300
    assert list(ml.curve.columns) == ["level", "proportion"]
    bayes = tarnwick.fit(**data, method="bayes")
    assert list(bayes.curve.columns) == ["level", "proportion", "lower", "upper"]
    classic = tarnwick.fit(**data, method="classic")
    assert classic.threshold_sd is None


def program_message(arguments, table_text, tmp_path):
    """The program's fatal message for a table written as the file "table"."""
    (tmp_path / "table").write_text(table_text)
    status, output, _ = run_program([*arguments, "--table", "table"], tmp_path)
    assert status == 1
    return output


@pytest.mark.parametrize("table, options, arguments", [
    ({"condition": ["a", "a"], "level": [1, 2], "trials": [10, 10], "positives": [5, 11]},
     {}, []),
    ({"condition": ["a", "b"], "level": [1, 2], "trials": [10, 10], "positives": [5, 6]},
     {"level": "dose"}, ["--level", "dose"]),
    ({"condition": ["a", "a", "b", "b"], "level": [1, 2, 1, 2], "trials": [10] * 4,
      "positives": [5, 6, 5, 7]}, {"replications": 2000000}, ["2000000"]),
    ({"condition": ["a", "a", "b", "b"], "level": [1, 2, 1, 2], "trials": [10] * 4,
      "positives": [5, 6, 5, 7]}, {"afc": 1}, ["--afc", "1"]),
])
def test_errors_carry_the_programs_message(table, options, arguments, tmp_path):
    with pytest.raises(tarnwick.InputError) as raised:
        tarnwick.compare(table, **options)
    assert isinstance(raised.value, ValueError)
    message = str(raised.value)
    assert message and "\n\n" not in message
    expected = program_message(["--method", "ml", *arguments], tarnwick._api.table_text(table),
                               tmp_path)
    assert message in expected


def test_unknown_option_and_method():
    with pytest.raises(TypeError, match="unknown option 'lapses'"):
        tarnwick.fit([1, 2], [10, 10], [5, 8], lapses=0.1)
    with pytest.raises(tarnwick.InputError, match="nonsense"):
        tarnwick.fit([1, 2, 3], [10, 10, 10], [2, 5, 8], method="nonsense")
    with pytest.raises(tarnwick.InputError, match="different lengths"):
        tarnwick.fit([1, 2, 3], [10, 10], [2, 5, 8])


LONG_RUN = dict(levels=[-2.2, -2.0, -1.8, -1.6, -1.4, -1.2], trials=[50] * 6,
                positives=[3, 8, 19, 32, 43, 48], replications=1000000, threads=2)


def test_long_run_releases_the_interpreter_and_stops_on_ctrl_c():
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    def interrupt():
        time.sleep(0.5)
        os.kill(os.getpid(), signal.SIGINT)

    # Python raises KeyboardInterrupt on SIGINT only where it was not
    # ignored when the interpreter started (a background job's): here it
    # does, whatever the test was started from.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    ticker = threading.Thread(target=tick)
    ticker.start()
    threading.Thread(target=interrupt).start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            tarnwick.fit(**LONG_RUN)
    finally:
        signal.signal(signal.SIGINT, previous)
    stop.set()
    ticker.join()
    # Other threads ran while the fit did, and the fit stopped on the
    # signal, long before its million replicates.
    assert sum(1 for t in ticks if t > started + 0.1) > 10
    assert time.monotonic() - started < 30
    # The next run is not interrupted.
    assert tarnwick.fit(**dict(LONG_RUN, replications=100)).threshold is not None


def test_a_run_on_another_thread_stops_when_its_event_is_set():
    # Off the main thread no signal reaches the run: its stop= does.
    stop = threading.Event()
    outcome = {}

    def work():
        try:
            tarnwick.fit(stop=stop, **LONG_RUN)
            outcome["ended"] = "finished"
        except tarnwick.Stopped:
            outcome["ended"] = "stopped"

    worker = threading.Thread(target=work)
    started = time.monotonic()
    worker.start()
    time.sleep(0.3)
    stop.set()
    worker.join(timeout=30)
    assert not worker.is_alive()
    assert outcome["ended"] == "stopped"
    assert time.monotonic() - started < 30
    # A callable that raises ends the run with its own error.
    def failing():
        raise RuntimeError("the host's check failed")
    with pytest.raises(RuntimeError, match="host's check"):
        tarnwick.fit(stop=failing, **LONG_RUN)
    with pytest.raises(TypeError, match="stop must be"):
        tarnwick.fit(stop=3, **dict(LONG_RUN, replications=100))
    # An event that is never set changes nothing.
    assert tarnwick.fit(stop=threading.Event(), **dict(LONG_RUN, replications=100)).threshold \
        is not None
