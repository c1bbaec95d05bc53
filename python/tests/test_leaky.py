"""Leaky modes from Python (solve(..., leaky=True)) against a characteristic function written
here, each outer decay constant taken by hand on its sheet, and the zeros counted by a winding
number on the window's boundary."""
import cmath
import math

import numpy as np
import pytest

import tarnix98 as tx

# A film of 1.6 on a substrate of 1.55 under air (guided modes above 1.55, leaky ones below), and
# 220 nm of silicon on 1 um of buried oxide over a silicon substrate (no guided mode at all).
FILM = (1.0, [(1.55, None), (1.6, 3.0), (1.0, None)])
SOI = (1.55, [(3.476, None), (1.444, 1.0), (3.476, 0.22), (1.444, None)])


def side_root(q, radiating):
    r = cmath.sqrt(q)
    return -r if radiating and r.imag > 0 else r


def mismatch(wvl, layers, pol, qz, leak_first, leak_last):
    """The field e^(g1 x) of the first outer layer carried through the films as (F, F'/p) and
    matched to e^(-gn x) of the last; radiating sides with Im g <= 0."""
    k0 = 2 * math.pi / wvl
    eps = [complex(n) ** 2 for n, _ in layers]
    p = (lambda e: e) if pol == "TM" else (lambda e: 1)
    f, dp = 1, k0 * side_root(qz - eps[0], leak_first) / p(eps[0])
    for (n, t), e in zip(layers[1:-1], eps[1:-1]):
        k = k0 * cmath.sqrt(e - qz)
        c, s = cmath.cos(k * t), cmath.sin(k * t)
        f, dp = f * c + dp * p(e) * s / k, -f * k * s / p(e) + dp * c
    return dp + k0 * side_root(qz - eps[-1], leak_last) / p(eps[-1]) * f


def newton(fn, z, steps=60):
    for _ in range(steps):
        h = 1e-7 * max(abs(z), 1)
        d = (fn(z + h) - fn(z - h)) / (2 * h)
        step = fn(z) / d
        z -= step
        if abs(step) < 1e-15 * abs(z):
            break
    return z


def winding(fn, lo, hi, im, n=4000):
    corners = [complex(lo, -im), complex(hi, -im), complex(hi, im), complex(lo, im)]
    turn, last = 0.0, cmath.phase(fn(corners[0]))
    for a, b in zip(corners, corners[1:] + corners[:1]):
        for i in range(1, n + 1):
            ph = cmath.phase(fn(a + (b - a) * i / n))
            turn += math.remainder(ph - last, 2 * math.pi)
            last = ph
    return round(turn / (2 * math.pi))


@pytest.mark.parametrize("case,pol", [(FILM, "TE"), (FILM, "TM"), (SOI, "TE"), (SOI, "TM")])
def test_leaky_modes_are_the_zeros_on_their_sheet(case, pol):
    wvl, layers = case
    st = tx.Stack(wvl, layers)
    guided = tx.solve(st, pol=pol)
    res = tx.solve(st, pol=pol, leaky=True)
    assert res.certified, res.message
    kinds = [m.kind for m in res.modes]
    assert kinds == ["guided"] * guided.found + ["leaky"] * (res.found - guided.found)
    assert np.array_equal(res.neff[:guided.found], guided.neff)
    leaky = [m for m in res.modes if m.kind == "leaky"]
    assert leaky
    # The first outer layer has the higher index: it is the one radiated into.
    n_sub, n_top = layers[0][0], layers[-1][0]
    fn = lambda q: mismatch(wvl, layers, pol, q, True, False)
    for m in leaky:
        # The window is the rectangle of the n_eff^2 plane that holds every mode of |Im n_eff|
        # <= 0.1 (leaky_im) below the substrate's index.
        assert n_top < m.neff.real < n_sub and 0 < m.qz.imag <= 2 * n_sub * 0.1
        z = newton(fn, m.qz)
        assert abs(z - m.qz) <= 1e-10 * abs(z) + 4 * m.error
        k0 = 2 * math.pi / wvl
        assert m.loss_db_per_cm == pytest.approx(10 / math.log(10) * 2 * k0 * 1e4 * m.neff.imag)
    # Every zero of the window, counted independently (qz plane, a little inside the window).
    im = 2 * n_sub * 0.1
    lo, hi = (n_top ** 2) * 1.001, (n_sub ** 2) * 0.999
    inside = [m for m in leaky if lo < m.qz.real < hi and abs(m.qz.imag) < im]
    assert winding(fn, lo, hi, im) == len(inside)


def test_leaky_field_grows_into_the_substrate():
    st = tx.Stack(*SOI)
    m = tx.solve(st, leaky=True).modes[0]
    assert m.kind == "leaky"
    # In the substrate (x < 0) the field is the single wave e^(g x) of the radiating sheet.
    g = 2 * math.pi / SOI[0] * side_root(m.qz - 3.476 ** 2, True)
    x = np.array([-4.0, -2.0, -0.5])
    e = m.field(x)["E"]
    for a, b in ((0, 1), (1, 2)):
        want = cmath.exp(g * (x[a] - x[b]))
        assert abs(e[a] / e[b] - want) < 1e-9 * abs(want)
    assert abs(e[0]) > abs(e[1]) > abs(e[2])  # growing away from the stack
    shares = m.confinement()
    assert shares.sum() == pytest.approx(1) and shares[2] > 0.7  # over the window
    assert math.isnan(m.fwhm_far)
    with pytest.raises(ValueError, match="leaky"):
        m.far_field([0.0])


def test_leakage_falls_with_the_oxide_in_a_sweep():
    def soi(box):
        return tx.Stack(1.55, [(3.476, None), (1.444, box), (3.476, 0.22), (1.444, None)])

    s = tx.sweep(soi, [0.5, 0.75, 1.0], leaky=True, threads=2, track=True)
    assert s.certified.all()
    loss = [r.modes[0].loss_db_per_cm for r in s.results]
    assert loss[0] > loss[1] > loss[2] > 0
    # The leaky mode keeps its identity along the sweep (its fields compared on their sheet).
    assert [int(s.ids[i][0]) for i in range(3)] == [0, 0, 0]
    assert np.array_equal(s.neff_id[:, 0], np.array([r.neff[0] for r in s.results]))


@pytest.mark.parametrize("kwargs", [{"leaky_im": 0}, {"leaky_im": math.inf}, {"leaky_min": -1},
                                    {"leaky_min": math.nan}])
def test_bad_leaky_options(kwargs):
    with pytest.raises(ValueError, match="leaky"):
        tx.solve(tx.Stack(*FILM), leaky=True, **kwargs)
