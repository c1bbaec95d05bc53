"""tarnix98.solve against references computed here: the three-layer dispersion relation by
bisection, the parallel-plate guide, the published four-film values, first-order perturbation
for the loss, and the threaded sweep against a plain loop."""
import math

import numpy as np
import pytest

import tarnix98 as tx
from reference import slab_modes


SLABS = [  # (n1, n2, n3, d, wavelength)
    (1.50, 1.45, 1.45, 2.0, 0.6328),   # weak symmetric glass guide
    (3.476, 1.444, 1.444, 0.9, 1.55),  # silicon slab in silica, several modes
    (2.0, 1.45, 1.0, 0.4, 0.633),      # asymmetric film under air
]


@pytest.mark.parametrize("pol", ["TE", "TM"])
@pytest.mark.parametrize("n1,n2,n3,d,wvl", SLABS)
def test_slab_matches_its_dispersion_relation(n1, n2, n3, d, wvl, pol):
    ref = slab_modes(n1, n2, n3, d, wvl, pol)
    res = tx.solve(tx.Stack(wvl, [(n2, None), (n1, d), (n3, None)]), pol=pol)
    assert res.certified and res.status == "certified" and res.message == ""
    assert res.counted == res.found == len(ref) >= 1
    assert res.neff.dtype == np.complex128
    np.testing.assert_allclose(res.neff.real, ref, rtol=0, atol=1e-11)
    assert np.all(res.neff.imag == 0)
    assert [m.order for m in res.modes] == list(range(len(ref)))
    assert all(m.pol == pol and m.converged for m in res.modes)


def test_four_film_guide_has_the_published_modes():
    st = tx.Stack(wavelength=0.6328, layers=[(1.50, None), (1.66, 0.5), (1.60, 0.5),
                                             (1.53, 0.5), (1.66, 0.5), (1.0, None)])
    res = tx.solve(st, pol="TE")
    assert res.certified and res.found == res.counted == 4
    np.testing.assert_array_equal(np.round(res.neff.real, 6),
                                  [1.622729, 1.605276, 1.557136, 1.503587])
    assert [m.loss_db_per_cm for m in res.modes] == [0.0] * 4


def test_walls_give_the_parallel_plate_guide():
    # TE between perfect electric walls: n_eff^2 = n^2 - (m wavelength / (2 d))^2, m = 1, 2, ...
    n, d, wvl = 2.0, 1.5, 1.0
    st = tx.Stack(wvl, [(1.0, None), (n, d), (1.0, None)], first="electric", last="electric")
    assert (st.first, st.last) == ("electric", "electric")
    res = tx.solve(st)
    ref = [math.sqrt(n * n - (m * wvl / (2 * d)) ** 2) for m in range(1, 6)]
    assert res.certified and res.found == len(ref)
    np.testing.assert_allclose(res.neff.real, ref, atol=1e-10)
    # Half of a symmetric slab on an electric wall holds the slab's odd TE modes.
    half = tx.solve(tx.Stack(1.55, [(1.0, None), (3.476, 0.45), (1.444, None)], first="electric"))
    odd = slab_modes(3.476, 1.444, 1.444, 0.9, 1.55, "TE")[1::2]
    np.testing.assert_allclose(half.neff.real, odd, atol=1e-10)


@pytest.mark.parametrize("pol", ["TE", "TM"])
@pytest.mark.parametrize("delta", [2e-4, -3e-4])
def test_uniform_loss_or_gain_against_first_order_perturbation(pol, delta):
    # The same Im eps = delta in every layer. n_eff is analytic in a uniform shift s of the
    # permittivity, so to first order Im n_eff = delta dn_eff/ds, the slope taken from two
    # lossless stacks. In TE, dn_eff^2/ds is the sum of the confinement factors, 1: Im n_eff =
    # delta / (2 n_eff).
    n1, n2, d, wvl = 3.476, 1.444, 0.9, 1.55

    def stack(shift):
        return tx.Stack(wvl, [(np.sqrt(n2 * n2 + shift), None), (np.sqrt(n1 * n1 + shift), d),
                              (np.sqrt(n2 * n2 + shift), None)])

    h = 1e-5
    up, down = tx.solve(stack(h), pol=pol), tx.solve(stack(-h), pol=pol)
    lossy = tx.solve(stack(1j * delta), pol=pol)
    assert lossy.certified and lossy.found == up.found == down.found
    slope = (up.neff.real - down.neff.real) / (2 * h)
    np.testing.assert_allclose(lossy.neff.imag, delta * slope, rtol=2e-3)
    if pol == "TE":
        mid = tx.solve(stack(0)).neff.real
        np.testing.assert_allclose(lossy.neff.imag, delta / (2 * mid), rtol=2e-3)
    k0 = 2 * math.pi / wvl
    for m in lossy.modes:
        assert np.sign(m.loss_per_cm) == np.sign(delta)
        assert m.loss_per_cm == pytest.approx(2 * k0 * m.neff.imag * 1e4, rel=1e-12)
        assert m.loss_db_per_cm == pytest.approx(10 / math.log(10) * m.loss_per_cm, rel=1e-12)


def test_options_select_modes():
    st = tx.Stack(1.55, [(1.444, None), (3.476, 0.9), (1.444, None)])
    every = tx.solve(st)
    top = tx.solve(st, max_modes=2)
    assert top.counted == every.counted and top.found == 2
    np.testing.assert_allclose(top.neff, every.neff[:2], atol=1e-12)
    window = tx.solve(st, neff_min=2.5)
    assert window.found == int(np.sum(every.neff.real > 2.5))


def test_threaded_sweep_equals_a_plain_loop():
    def slab(t):
        return tx.Stack(1.55, [(1.444, None), (3.476, t), (1.444, None)])

    t = np.linspace(0.05, 1.2, 24)
    swept = tx.sweep(slab, t, threads=2)
    plain = [tx.solve(slab(v)) for v in t]
    assert swept.neff.shape == (24, max(r.found for r in plain))
    for i, r in enumerate(plain):
        np.testing.assert_array_equal(swept.neff[i, :r.found], r.neff)  # bit for bit
        assert np.all(np.isnan(swept.neff[i, r.found:]))
    assert swept.certified.all() and list(swept.counted) == [r.counted for r in plain]
    # More modes as the slab thickens, and the same numbers on one thread.
    assert np.all(np.diff(swept.counted) >= 0) and swept.counted[-1] > swept.counted[0]
    np.testing.assert_array_equal(tx.sweep(slab, t, threads=1).neff, swept.neff)


def test_tracked_sweep_follows_each_guide_through_a_crossing():
    # Guide A (0.3 um) and guide B (swept) 4 um apart: their fundamental modes cross; each
    # identity stays with one guide, each guide alone by its dispersion relation.
    def two(t):
        return tx.Stack(1.0, [(3.2, None), (3.5, 0.3), (3.2, 4.0), (3.5, t), (3.2, None)])

    t = np.linspace(0.2, 0.41, 8)
    s = tx.sweep(two, t, threads=2, track=True)
    a = slab_modes(3.5, 3.2, 3.2, 0.3, 1.0, "TE")[0]
    b = np.array([slab_modes(3.5, 3.2, 3.2, v, 1.0, "TE")[0] for v in t])
    ida = int(np.nanargmin(abs(s.neff_id[0].real - a)))
    np.testing.assert_allclose(s.neff_id[:, ida].real, a, rtol=0, atol=1e-9)
    np.testing.assert_allclose(s.neff_id[:, 1 - ida].real, b, rtol=0, atol=1e-9)
    assert s.mode_of[0, 1 - ida] == 1 and s.mode_of[-1, 1 - ida] == 0  # they did cross
    for i in range(len(t)):
        for k in np.nonzero(s.mode_of[i] >= 0)[0]:
            assert s.ids[i, s.mode_of[i, k]] == k
            assert s.neff_id[i, k] == s.neff[i, s.mode_of[i, k]]
    # The arrays by mode are those of an untracked sweep, which has no identities.
    plain = tx.sweep(two, t, threads=1)
    np.testing.assert_array_equal(plain.neff, s.neff)
    assert plain.ids is None and plain.neff_id is None and plain.mode_of is None


def test_tracked_sweep_gives_new_identities_at_cut_off():
    def slab(d):
        return tx.Stack(1.0, [(3.2, None), (3.5, d), (3.2, None)])

    d = np.linspace(0.2, 1.5, 14)
    s = tx.sweep(slab, d, track=True)
    cut = 1.0 / (2 * math.sqrt(3.5 ** 2 - 3.2 ** 2))  # TE mode m is guided above m * cut
    assert s.neff_id.shape == (14, 5)
    for i, v in enumerate(d):
        ref = slab_modes(3.5, 3.2, 3.2, v, 1.0, "TE")
        assert len(ref) == math.floor(v / cut) + 1
        # Identity k is mode k wherever it exists, NaN before its cut-off.
        np.testing.assert_allclose(s.neff_id[i, :len(ref)].real, ref, rtol=0, atol=1e-9)
        assert np.all(np.isnan(s.neff_id[i, len(ref):]))


def test_solve_on_pool_threads_matches():
    import concurrent.futures as cf
    stacks = [tx.Stack(0.6328, [(1.50, None), (1.66, 0.5), (1.60, 0.5 + 0.01 * i),
                                (1.53 + 1e-3j, 0.5), (1.66, 0.5), (1.0, None)]) for i in range(8)]
    with cf.ThreadPoolExecutor(2) as ex:
        pooled = list(ex.map(lambda s: tx.solve(s, pol="TM").neff, stacks))
    for s, p in zip(stacks, pooled):
        np.testing.assert_array_equal(tx.solve(s, pol="TM").neff, p)


def test_alloy_models_by_name():
    n = tx.material("AlGaAs", x=0.3, wavelength=0.85)
    assert isinstance(n, complex) and 3.3 < n.real < 3.5 and n.imag == 0
    # More aluminium, lower index; the full dielectric function absorbs above the gap.
    assert tx.material("algaas", x=0.5, wavelength=0.85).real < n.real
    assert tx.material("AlGaAs-2", x=0.0, wavelength=0.8).imag > 0
    assert ("InGaAsP", "In(1-x) Ga(x) As(y) P(1-y) on InP, by y") in tx.materials()
    # Blocks as layers, spliced into a stack.
    wells = tx.well_block(2, 3.6, 0.008, 3.45, 0.01)
    assert wells == [(3.6, 0.008), (3.45, 0.01)] * 2
    graded = tx.graded_layer(3.2, 3.4, 0.2, 4)
    assert len(graded) == 5 and sum(t for _, t in graded) == pytest.approx(0.2)
    assert graded[0][0] == pytest.approx(3.2) and graded[-1][0] == pytest.approx(3.4)
    res = tx.solve(tx.Stack(0.85, [(3.2, None)] + graded + wells + [(3.2, None)]))
    assert res.certified and res.found >= 1


def test_version_is_the_programs():
    assert tx.__version__ == "6.0"


INTERRUPT = r"""
import os, signal, sys, threading, time
import tarnix98 as tx
# A slab with 123 modes in 4000 slices: seconds of work.
slices = [(3.476, 30.0 / 4000)] * 4000
st = tx.Stack(1.55, [(1.444, None)] + slices + [(1.444, None)])
threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
t0 = time.monotonic()
try:
    if sys.argv[1] == "solve":
        tx.solve(st)
    else:
        tx.sweep(lambda v: st, range(8), threads=2)
except KeyboardInterrupt:
    print("interrupted after %.2f s" % (time.monotonic() - t0))
"""


@pytest.mark.parametrize("how", ["solve", "sweep"])
def test_ctrl_c_stops_a_search(how):
    import os
    import subprocess
    import sys
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(tx.__file__)))
    run = subprocess.run([sys.executable, "-c", INTERRUPT, how], env=env, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("interrupted after"), run.stdout + run.stderr
    assert float(run.stdout.split()[2]) < 5
