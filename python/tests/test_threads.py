"""run_many: the forecasts on several threads equal those made one at a
time; the runs release the interpreter lock; results pickle."""

import pickle
import sys
import threading

import pytest

import convcast
from conftest import SOUNDING_NAMES, SOUNDINGS


@pytest.fixture(scope="module")
def cases():
    soundings = [convcast.Sounding.read(SOUNDINGS / n / "input.dat") for n in SOUNDING_NAMES]
    # A different setting for each, so that a mix-up of cases shows.
    return [(s, convcast.Settings(cloud_radius_m=2000.0 + 50 * i)) for i, s in enumerate(soundings)]


def test_run_many_on_four_threads_equals_one_at_a_time(cases):
    many = convcast.run_many(cases, jobs=4, trace_every=300)
    one_by_one = [convcast.run(s, settings, trace_every=300) for s, settings in cases]
    assert len(many) == len(cases)
    for a, b in zip(many, one_by_one):
        assert a == b
        assert a.report_bytes == b.report_bytes and a.trace == b.trace
    assert convcast.run_many(cases[:5], jobs=1) == [convcast.run(s, t) for s, t in cases[:5]]


def test_run_many_takes_soundings_alone_and_reports_bad_cases(cases):
    soundings = [s for s, _ in cases[:3]]
    assert convcast.run_many(soundings, settings=convcast.Settings(nz=61)) == \
        [convcast.run(s, convcast.Settings(nz=61)) for s in soundings]
    bad = convcast.Sounding([1000.0, 900.0, 950.0], [20.0, 15.0, 10.0], [10.0, 5.0, 0.0])
    items = [cases[0], (bad, convcast.Settings()), cases[1]]
    with pytest.raises(convcast.InputError, match="the sounding is unusable") as caught:
        convcast.run_many(items, jobs=2)
    assert caught.value.index == 1
    results = convcast.run_many(items, jobs=2, return_exceptions=True)
    assert isinstance(results[1], convcast.InputError) and results[0] == convcast.run(*cases[0])
    with pytest.raises(ValueError):
        convcast.run_many(items, jobs=0)
    assert convcast.run_many([]) == []


def test_a_run_releases_the_interpreter_lock(cases):
    """While a long forecast (20000 steps) runs on another thread, this thread makes short ones (50
    steps each). Were the lock held through a run, this thread could not run at all until the long
    one returned, and then only until the other thread, taking the lock back within the (shortened)
    switch interval, marks it done: a short run or two."""
    sounding, settings = cases[0]
    long_settings = settings.replace(step_count=20000)
    short_settings = settings.replace(step_count=50)
    about_to_run, done = threading.Event(), threading.Event()
    result = []

    def long_forecast():
        about_to_run.set()
        result.append(convcast.run(sounding, long_settings))
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.0002)
    try:
        long_run = threading.Thread(target=long_forecast)
        long_run.start()
        about_to_run.wait()
        finished_meanwhile = 0
        while not done.is_set():
            convcast.run(sounding, short_settings)
            finished_meanwhile += not done.is_set()
        long_run.join()
    finally:
        sys.setswitchinterval(interval)
    assert result and result[0].outcome in ("completed", "unstable")
    assert finished_meanwhile >= 20


def test_forecasts_pickle(cases):
    forecast = convcast.run(*cases[0], trace_every=100)
    for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
        back = pickle.loads(pickle.dumps(forecast, protocol))
        assert back == forecast
        assert back.report_bytes == forecast.report_bytes and back.summary == forecast.summary
        assert (back.trace.updraft_ms == forecast.trace.updraft_ms).all()
    error = pytest.raises(convcast.InputError, convcast.run,
                          convcast.Sounding([1000.0, 1000.0], [20.0, 10.0], [10.0, 0.0])).value
    back = pickle.loads(pickle.dumps(error))
    assert type(back) is convcast.InputError and str(back) == str(error)
