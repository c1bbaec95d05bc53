"""The Python module's benchmark: tarnix98.solve of the four-film guide and of a 40-layer laser
stack in a loop (against the same solve timed inside C++, to show what the module adds per
call), and a 1000-point threaded sweep on one thread and on every core.

    PYTHONPATH=build-rel/python python3 bench/python_bench.py [--quick]

Processor time of the calling thread for the per-call figures (the machine may be shared), wall
time for the sweeps; best of several rounds. Every solve must be certified with the modes the stack is
known to have, and every point of the sweep too; otherwise the run fails (status 1): a faster
figure from a shrunken workload is never reported as a result.
"""
import os
import sys
import time

import numpy as np

import tarnix98 as tx
from tarnix98 import _core

QUICK = "--quick" in sys.argv[1:]
failed = []


def four_films(t3=0.5):
    return tx.Stack(0.6328, [(1.50, None), (1.66, 0.5), (1.60, 0.5), (1.53, t3), (1.66, 0.5),
                             (1.0, None)])


def forty_layers():
    """A wide GRIN-SCH AlGaAs laser at 0.83 um: 1.5 um claddings (x = 0.7), two graded layers of
    1 um in 16 steps down to x = 0.1, two quantum wells with barriers: 40 layers with the outer
    ones, six TE modes."""
    wvl = 0.83
    clad = tx.material("AlGaAs", x=0.7, wavelength=wvl)
    guide = tx.material("AlGaAs", x=0.1, wavelength=wvl)
    well = 3.6  # GaAs at 0.83 um: above the gap of the alloy model, index given
    up = tx.graded_layer(clad.real, guide.real, 1.0, 15)
    wells = tx.well_block(2, well, 0.008, guide, 0.01)
    layers = [(clad, None), (clad, 1.5)] + up + wells + up[::-1] + [(clad, 1.5), (clad, None)]
    return tx.Stack(wvl, layers)


def per_call(name, stack, reps, least):
    best_py = best_core = float("inf")
    for _ in range(3 if QUICK else 5):
        t0 = time.thread_time()
        for _ in range(reps):
            res = tx.solve(stack)
        best_py = min(best_py, (time.thread_time() - t0) / reps)
        best_core = min(best_core, _core._time_solve(stack, "TE", reps))
    ok = res.certified and res.found >= least
    print("tarnix98.solve, %-16s %2d layers %2d modes (count %d, %s): %8.1f us per call, "
          "core alone %8.1f us, the module adds %5.2f us"
          % (name, len(stack), res.found, res.counted, res.status,
             1e6 * best_py, 1e6 * best_core, 1e6 * (best_py - best_core)))
    if not ok:
        failed.append("%s: %s, %d modes where %d at least are known"
                      % (name, res.status, res.found, least))


per_call("four-film guide", four_films(), 200 if QUICK else 3000, 4)
per_call("40-layer stack", forty_layers(), 10 if QUICK else 200, 6)

# The sweep: the third film of the four-film guide from 0.1 to 1.5 um, 1000 points.
points = 200 if QUICK else 1000
values = np.linspace(0.1, 1.5, points)
cores = os.cpu_count() or 1
rates = {}
for threads in sorted({1, cores}):
    best = float("inf")
    for _ in range(2 if QUICK else 3):
        t0 = time.perf_counter()
        s = tx.sweep(four_films, values, threads=threads)
        best = min(best, time.perf_counter() - t0)
    converged = sum(m.converged for r in s.results for m in r.modes)
    modes = int(np.sum(~np.isnan(s.neff.real)))
    rates[threads] = points / best
    print("tarnix98.sweep, %d points on %d thread%s: %d points certified, %d modes converged "
          "(%d counted), %.0f points/s"
          % (points, threads, "" if threads == 1 else "s", s.certified.sum(), converged,
             s.counted.sum(), rates[threads]))
    # The third film holds three modes at 0.1 um and up to six at 1.5 um.
    if len(s.results) != points or not s.certified.all() or converged != s.counted.sum() \
            or modes != s.counted.sum() or s.counted.min() < 3:
        failed.append("sweep on %d threads: the workload shrank" % threads)
if cores > 1:
    print("threaded sweep: %.2fx the single-thread rate on %d cores"
          % (rates[cores] / rates[1], cores))

if failed:
    for f in failed:
        print("python_bench:", f, file=sys.stderr)
    sys.exit(1)
