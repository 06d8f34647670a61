"""convcast.verify on real rows (a part of the SARS supercell set's summary):
ROC areas and Brier scores against scikit-learn, the same figures as
'convcast verify --json', missing forecasts left out, the inputs it takes."""

import csv
import json
import math
import os
import subprocess

import numpy as np
import pytest

import convcast
from conftest import ROOT, convcast_binary

DATA = ROOT / "tests" / "data" / "verify"
metrics = pytest.importorskip("sklearn.metrics")


def joined_rows():
    """The summary's rows with their observations, CAT 1 left out (the event: CAT 2)."""
    observed = {r["case"]: r for r in csv.DictReader(open(DATA / "observed.csv"))}
    rows = []
    for r in csv.DictReader(open(DATA / "summary.csv")):
        o = observed.get(os.path.basename(r["case"]))
        if o is not None and o["cat"] != "1":
            rows.append({**r, **{k: v for k, v in o.items() if k != "case"}})
    return rows


def column(rows, name):
    return np.array([float(r[name]) if r[name] != "" else math.nan for r in rows])


@pytest.fixture(scope="module")
def rows():
    return joined_rows()


def test_roc_areas_and_brier_score_agree_with_scikit_learn(rows):
    event = np.array([r["cat"] == "2" for r in rows])
    forecasts = {name: column(rows, name) for name in ("stp", "db_stp", "scp", "srh_0_1_m2s2", "ml_cape_jkg")}
    assert np.isnan(forecasts["scp"]).any()  # rows without SCP are left out
    # A probability from the real STP (which helicity of the wrong sign makes negative): a logistic curve.
    forecasts["p_stp"] = 1 / (1 + np.exp(1 - forecasts["stp"]))
    report = convcast.verify(forecasts, event, bootstrap=0)
    by_name = {f["name"]: f for f in report["forecasts"]}
    for name, values in forecasts.items():
        present = ~np.isnan(values)
        result = by_name[name]
        assert result["rows"] == int(present.sum())
        assert result["missing"] == int((~present).sum())
        assert result["roc_area"]["value"] == pytest.approx(metrics.roc_auc_score(event[present], values[present]),
                                                            abs=1e-12)
    p = forecasts["p_stp"]
    assert by_name["p_stp"]["brier"]["score"]["value"] == pytest.approx(metrics.brier_score_loss(event, p), abs=1e-12)
    assert "brier" not in by_name["stp"]  # values above 1: no probability
    # The ROC curve's points are scikit-learn's (its thresholds drop collinear points unless asked not to).
    pofd, pod, _ = metrics.roc_curve(event, forecasts["db_stp"], drop_intermediate=False)
    assert by_name["db_stp"]["roc"]["pofd"] == pytest.approx(list(pofd), abs=1e-12)
    assert by_name["db_stp"]["roc"]["pod"] == pytest.approx(list(pod), abs=1e-12)


def test_yes_no_scores_agree_with_scikit_learn(rows):
    event = np.array([r["cat"] == "2" for r in rows])
    flag = np.array([r["thunderstorm"] == "yes" for r in rows])
    result = convcast.verify({"thunderstorm": flag}, event, bootstrap=0)["forecasts"][0]
    tn, fp, fn, tp = metrics.confusion_matrix(event, flag).ravel()
    table = result["yes_no"]["table"]
    assert (table["hits"], table["false_alarms"], table["misses"], table["correct_negatives"]) == (tp, fp, fn, tn)
    assert result["yes_no"]["pod"]["value"] == pytest.approx(metrics.recall_score(event, flag), abs=1e-12)
    assert result["yes_no"]["success_ratio"]["value"] == pytest.approx(metrics.precision_score(event, flag), abs=1e-12)


def test_the_command_and_python_give_the_same_figures(rows, tmp_path):
    binary = convcast_binary()
    if binary is None:
        pytest.skip("no convcast program at hand")
    out = subprocess.run(
        [binary, "verify", str(DATA / "summary.csv"), "--observed", str(DATA / "observed.csv"), "--event", "cat>=2",
         "--only", "cat!=1", "--forecast", "db_stp", "--forecast", "stp", "--forecast", "scp",
         "--forecast", "thunderstorm", "--bootstrap", "300", "--seed", "11", "--json"],
        capture_output=True, text=True, check=True)
    command = json.loads(out.stdout)
    event = np.array([r["cat"] == "2" for r in rows])
    mine = convcast.verify({"db_stp": column(rows, "db_stp"), "stp": column(rows, "stp"), "scp": column(rows, "scp"),
                            "thunderstorm": np.array([r["thunderstorm"] == "yes" for r in rows])},
                           event, bootstrap=300, seed=11)
    del command["join"]
    assert mine == command


def test_missing_values_inputs_and_errors():
    observed = [True, False, True, None, False]
    stp = [2.0, 1.0, None, 3.0, 0.5]
    r = convcast.verify(np.array(stp, dtype=object), observed, bootstrap=0)
    assert r["observation_missing"] == 1
    f = r["forecasts"][0]
    assert (f["name"], f["rows"], f["missing"]) == ("forecast", 3, 1)
    flags = convcast.verify({"flag": [True, None, False, True, False]}, observed, bootstrap=0)["forecasts"][0]
    assert flags["kind"] == "yes_no"
    assert flags["yes_no"]["table"] == {"hits": 1, "false_alarms": 0, "misses": 1, "correct_negatives": 1}
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({"stp": stp, "flag": [True, False, True, True, pandas.NA]})
    r = convcast.verify(frame, pandas.Series(observed), bootstrap=0)
    assert [g["name"] for g in r["forecasts"]] == ["stp", "flag"]
    assert r["forecasts"][1]["kind"] == "yes_no" and r["forecasts"][1]["missing"] == 1
    xarray = pytest.importorskip("xarray")
    data = xarray.Dataset({"stp": ("case", np.array(stp, dtype=float))})
    assert convcast.verify(data, np.array([1, 0, 1, np.nan, 0]), bootstrap=0)["forecasts"][0]["rows"] == 3
    with pytest.raises(ValueError, match="expected 1 \\(event\\) or 0"):
        convcast.verify([1.0, 2.0], [1, 2])
    with pytest.raises(ValueError, match="has 2 values, expected one per observation \\(3\\)"):
        convcast.verify([1.0, 2.0], [1, 0, 1])
    with pytest.raises(ValueError, match="bootstrap"):
        convcast.verify([1.0, 2.0], [1, 0], bootstrap=-1)
