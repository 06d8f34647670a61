#!/usr/bin/env python3
"""Forecasts per second through the Python package: convcast.run_many on 1, 2,
4 and all cores, a Dask local cluster of one worker process per core, and,
beside them, the program's own batch run (convcast run -j N) on the same
cases.

The cases are the observed soundings of tests/data/soundings with the
example settings, the list repeated --repeat times. Each figure is the best
of --rounds rounds of wall-clock time over all cases.

    python3 bench/python_throughput.py [--repeat 3] [--rounds 3] [--binary build/convcast] [--no-dask]

Run it with the package installed (bash python/test.sh makes
build-python/venv; build-python/venv/bin/python bench/python_throughput.py).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import convcast

ROOT = Path(__file__).resolve().parents[1]
SOUNDINGS = ROOT / "tests" / "data" / "soundings"
SETTINGS = ROOT / "examples" / "oun_19970617_00z" / "in_settings.dat"


def best_of(rounds, work):
    """The shortest wall-clock time of `rounds` calls of work()."""
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def core_counts():
    cores = os.cpu_count() or 1
    return sorted({n for n in (1, 2, 4, cores) if n <= cores})


def bench_run_many(soundings, settings, rounds):
    rows = []
    for jobs in core_counts():
        seconds = best_of(rounds, lambda: convcast.run_many(soundings, jobs=jobs, settings=settings))
        rows.append(("convcast.run_many(jobs=%d)" % jobs, jobs, seconds))
    return rows


def bench_dask(soundings, settings, rounds):
    try:
        import distributed
    except ImportError:
        print("dask.distributed cannot be imported (Debian: python3-distributed): no cluster figures",
              file=sys.stderr)
        return []
    workers = os.cpu_count() or 1
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        def work():
            futures = client.map(convcast.run, soundings, [settings] * len(soundings), pure=False)
            client.gather(futures)
        work()  # the workers import convcast and warm up
        seconds = best_of(rounds, work)
    return [("Dask LocalCluster, %d worker processes" % workers, workers, seconds)]


def bench_program(binary, names, repeat, rounds):
    rows = []
    with tempfile.TemporaryDirectory(prefix="convcast-bench-") as scratch:
        folders = []
        for copy in range(repeat):
            for name in names:
                folder = Path(scratch) / ("%s-%d" % (name, copy))
                folder.mkdir()
                shutil.copyfile(SETTINGS, folder / "in_settings.dat")
                shutil.copyfile(SOUNDINGS / name / "input.dat", folder / "input.dat")
                folders.append(str(folder))
        for jobs in core_counts():
            def work():
                subprocess.run([binary, "run", *folders, "-j", str(jobs), "--quiet"], check=True,
                               stdout=subprocess.DEVNULL)
            rows.append(("convcast run -j %d" % jobs, jobs, best_of(rounds, work)))
    return rows


def find_binary(given):
    for candidate in (given, os.environ.get("CONVCAST_BINARY"), ROOT / "build" / "convcast",
                      ROOT / "build-test" / "convcast", shutil.which("convcast")):
        if candidate and os.access(str(candidate), os.X_OK):
            return str(candidate)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=3, help="copies of the list of soundings (default 3)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of each measurement; the best counts")
    parser.add_argument("--binary", help="the convcast program (default: build/convcast, build-test/convcast, PATH)")
    parser.add_argument("--no-dask", action="store_true", help="leave out the Dask cluster")
    args = parser.parse_args()

    names = sorted(p.parent.name for p in SOUNDINGS.glob("*/input.dat"))
    settings = convcast.Settings.read(SETTINGS)
    soundings = [convcast.Sounding.read(SOUNDINGS / name / "input.dat") for name in names] * args.repeat
    cases = len(soundings)
    convcast.run_many(soundings[:len(names)])  # warm-up

    rows = bench_run_many(soundings, settings, args.rounds)
    if not args.no_dask:
        rows += bench_dask(soundings, settings, args.rounds)
    binary = find_binary(args.binary)
    if binary:
        rows += bench_program(binary, names, args.repeat, args.rounds)
    else:
        print("no convcast program found (--binary): no figures of 'convcast run -j'", file=sys.stderr)

    print("%d cases (%d soundings x %d), example settings, %d cores, convcast %s, best of %d rounds"
          % (cases, len(names), args.repeat, os.cpu_count() or 1, convcast.__version__, args.rounds))
    print("| %-42s | %5s | %8s | %9s | %7s |" % ("how", "cores", "wall s", "runs/s", "speed-up"))
    print("|%s|%s|%s|%s|%s|" % ("-" * 44, "-" * 7, "-" * 10, "-" * 11, "-" * 10))
    single = rows[0][2]
    for label, cores, seconds in rows:
        print("| %-42s | %5d | %8.3f | %9.1f | %7.2fx |" % (label, cores, seconds, cases / seconds, single / seconds))


if __name__ == "__main__":
    main()
