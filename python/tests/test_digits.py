"""The package's digits are the program's: on the masking table read by
pandas, on the example data sets fitted one by one, and on the two examples
of each pair compared as a table, with each method."""

import pandas
import pytest

import tarnwick
from conftest import EXAMPLES, program_document, read_data_file

# The examples' pairs and the model options of each method for them.
PAIRS = {
    "yes/no": ("baseline.txt", "adapted.txt", {"classic": {}, "ml": {}, "bayes": {}}),
    "2afc": ("2afc_observer_a.txt", "2afc_observer_b.txt",
             {"classic": {}, "ml": {"afc": 2}, "bayes": {"afc": 2}}),
}
METHODS = ["classic", "ml", "bayes"]


def words(model):
    out = []
    for name, value in model.items():
        out += ["--" + name, str(value)]
    return out


def without_name(document):
    document = dict(document)
    document["input"] = {k: v for k, v in document["input"].items() if k != "table"}
    return document


@pytest.mark.parametrize("form", ["trials", "levels"])
@pytest.mark.parametrize("method", METHODS)
def test_masking_table_document_is_the_programs(method, form, tmp_path):
    path = EXAMPLES / f"masking_2afc_{form}.csv"
    model = {} if method == "classic" else {"afc": 2}
    extra = {"difference": "ratio"} if method == "ml" else {}
    expected = program_document(["--method", method, *words(model), *words(extra),
                                 "--table", str(path)], tmp_path)
    result = tarnwick.compare(pandas.read_csv(path), method=method, **model, **extra)
    assert without_name(result.document) == without_name(expected)
    assert result.document["input"]["table"] == "table"
    # The dict of arrays gives the same.
    frame = pandas.read_csv(path)
    columns = {name: frame[name].to_numpy() for name in frame.columns}
    assert tarnwick.compare(columns, method=method, **model, **extra).document == result.document


@pytest.mark.parametrize("pair", sorted(PAIRS))
@pytest.mark.parametrize("method", METHODS)
def test_examples_fitted_and_compared_as_the_program_does(pair, method, tmp_path):
    first, second, models = PAIRS[pair]
    model = models[method]
    expected = program_document(
        ["--method", method, *words(model), str(EXAMPLES / first), str(EXAMPLES / second)],
        tmp_path)
    sets = [read_data_file(EXAMPLES / name) for name in (first, second)]
    # Each set fitted alone: the program's fit, levels and curve; the first
    # set's bootstrap is drawn from the stream the program gives set 1.
    for k, data in enumerate(sets):
        fitted = tarnwick.fit(data["levels"], data["trials"], data["positives"], method=method,
                              criterion=data["criterion"], **model)
        own, theirs = fitted.to_dict(), expected["data_sets"][k]
        for key in ("levels", "criterion", "degenerate_code"):
            assert own[key] == theirs[key], key
        # The same cautions, each naming the set as its run does.
        assert len(own["cautions"]) == len(theirs["cautions"])
        assert own["curve"]["points"] == theirs["curve"]["points"]
        fit, their_fit = dict(own["fit"]), dict(theirs["fit"])
        if k == 1:
            # The second set's bootstrap is drawn from its own substream.
            fit.pop("bootstrap_p_value", None), their_fit.pop("bootstrap_p_value", None)
        assert fit == their_fit
        assert fitted.threshold == theirs["fit"]["threshold"]
        if method == "bayes" or (method == "ml" and k == 0):
            assert own["spread"] == theirs["spread"]
            assert own.get("replicates") == theirs.get("replicates")
        if method == "classic":
            assert own.get("spread") is None  # the classic bootstrap is of pairs only
    # Both compared as a table's two conditions: the program's comparison.
    names = ["first", "second"]
    table = {"condition": [], "level": [], "trials": [], "positives": []}
    for name, data in zip(names, sets):
        table["condition"] += [name] * len(data["levels"])
        table["level"] += data["levels"]
        table["trials"] += data["trials"]
        table["positives"] += data["positives"]
    result = tarnwick.compare(table, method=method, order=names,
                              criterion=sets[0]["criterion"], **model)
    comparison = result.document["comparisons"][0]
    assert comparison["differences"] == expected["differences"]
    spread = "posterior" if method == "bayes" else "bootstrap"
    assert comparison[spread] == expected[spread]
    for k in range(2):
        assert result.document["conditions"][k]["fit"] == expected["data_sets"][k]["fit"]
        assert result.document["conditions"][k]["spread"] == expected["data_sets"][k]["spread"]
