#!/usr/bin/env python3
"""Runs two convcast programs on the same random cases and compares their files.

    python3 bench/compare_builds.py PROGRAM_A PROGRAM_B [--cases N] [--seed S] [--jobs J]

Each case is one of the observed soundings of tests/data/soundings with the
example settings, changed for the run by --set (cloud radius, mixing, the
warm bubble, the inflow, hail density and collection, the ice phase, the
grid spacing with as many levels as make 16 km, the time step with as many
steps as make an hour, humidity from relative humidity, the melting and
evaporation factors) and half of them with --surface. Both programs run
every case in a folder of their own; output.dat, error.log, fort.99 and the
exit status are compared byte for byte. It prints the cases that differ and
a count, and exits with 1 if any differs.

Made to compare a build with the model's own elementary functions and one
with the C library's (-DCONVCAST_SYSTEM_MATH=ON), or two machines' programs.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = ("output.dat", "error.log", "fort.99")


def soundings():
    base = os.path.join(ROOT, "tests", "data", "soundings")
    return sorted(d for d in os.listdir(base) if os.path.exists(os.path.join(base, d, "input.dat")))


def random_case(rng, names):
    dz = rng.choice([100.0, 150.0, 200.0, 250.0, 300.0])
    dt = rng.choice([1.0, 2.0, 3.0])
    values = {
        "cloud_radius_m": round(rng.uniform(1200, 6000), 1),
        "mixing_coefficient": round(rng.uniform(0.03, 0.25), 3),
        "surface_excess_k": round(rng.uniform(0.5, 5), 2),
        "bottom_updraft_ms": round(rng.uniform(0.3, 4), 2),
        "hail_density_gcm3": round(rng.uniform(0.3, 0.92), 2),
        "ice_phase_on": rng.choice([0, 1, 1, 1]),
        "dz_m": dz,
        "nz": int(16000 / dz) + 1,
        "dt_s": dt,
        "step_count": int(3600 / dt),
        "humidity_from_rh": rng.choice([0, 0, 1]),
        "melt_rate_factor": round(rng.uniform(0.5, 1.5), 2),
        "rain_evap_factor": round(rng.uniform(0.5, 1.5), 2),
        "hail_evap_factor": round(rng.uniform(0.5, 1.5), 2),
        "hail_collection_eff": round(rng.uniform(0.3, 1.0), 2),
        "mixing_thickness_km": round(rng.uniform(3, 9), 1),
        "impulse_updraft_ms": round(rng.uniform(0, 6), 2),
    }
    args = []
    for name, value in values.items():
        args += ["--set", f"{name}={value}"]
    if rng.random() < 0.5:
        args += ["--surface", f"{round(rng.uniform(15, 38), 1)},{round(rng.uniform(0, 24), 1)}"]
    return rng.choice(names), args


def run(program, folder, sounding, args):
    os.makedirs(folder)
    shutil.copy(os.path.join(ROOT, "tests", "data", "soundings", sounding, "input.dat"), folder)
    shutil.copy(os.path.join(ROOT, "examples", "oun_19970617_00z", "in_settings.dat"), folder)
    status = subprocess.run([program] + args, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    files = {}
    for name in FILES:
        path = os.path.join(folder, name)
        files[name] = open(path, "rb").read() if os.path.exists(path) else None
    return status, files


def compare(work, programs, index, sounding, args):
    results = [run(p, os.path.join(work, f"case{index:05d}", tag), sounding, args) for tag, p in zip("ab", programs)]
    (status_a, files_a), (status_b, files_b) = results
    differs = [name for name in FILES if files_a[name] != files_b[name]]
    if status_a != status_b:
        differs.append("exit status")
    shutil.rmtree(os.path.join(work, f"case{index:05d}"))
    return index, sounding, args, status_a, differs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs=2, metavar="PROGRAM")
    parser.add_argument("--cases", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    programs = [os.path.abspath(p) for p in options.programs]
    rng = random.Random(options.seed)
    names = soundings()
    cases = [random_case(rng, names) for _ in range(options.cases)]
    differing = completed = 0
    with tempfile.TemporaryDirectory(prefix="convcast-compare-") as work:
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            jobs = [pool.submit(compare, work, programs, i, s, a) for i, (s, a) in enumerate(cases)]
            for job in concurrent.futures.as_completed(jobs):
                index, sounding, args, status, differs = job.result()
                completed += status == 0
                if differs:
                    differing += 1
                    print(f"case {index}: {sounding} {' '.join(args)}: {', '.join(differs)} differ")
    print(f"{options.cases} cases ({completed} completed): {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
