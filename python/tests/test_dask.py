"""convcast.run mapped over the 34 observed soundings on a Dask cluster of
two worker processes: every summary is the reference's."""

import pytest

import convcast
from conftest import SOUNDING_NAMES, SOUNDINGS, REFERENCE, reference_summary, summary_as_printed

distributed = pytest.importorskip(
    "distributed", reason="dask.distributed cannot be imported (Debian: python3-distributed); the cluster test "
                          "is skipped")


def test_a_local_cluster_maps_run_over_the_soundings():
    soundings = [convcast.Sounding.read(SOUNDINGS / n / "input.dat") for n in SOUNDING_NAMES]
    settings = convcast.Settings()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        futures = client.map(convcast.run, soundings, [settings] * len(soundings), pure=False)
        forecasts = client.gather(futures)
        # The workers are other processes: their results came back pickled.
        pids = set(client.run(lambda: __import__("os").getpid()).values())
        assert len(pids) == 2
    assert len(forecasts) == 34
    for name, forecast in zip(SOUNDING_NAMES, forecasts):
        assert isinstance(forecast, convcast.Forecast)
        assert summary_as_printed(forecast) == reference_summary(name), name
        assert forecast.report_bytes == (REFERENCE / name / "output.dat").read_bytes(), name
