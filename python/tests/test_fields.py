"""The field functions of a mode against references computed here: the symmetric slab's field in
closed form, quadrature of the sampled field over each layer, first-order perturbation, and a
direct numerical Fourier transform of the field."""
import math

import numpy as np
import pytest

import tarnix98 as tx
from reference import slab_modes

N1, N2, D, WVL = 3.476, 1.444, 0.9, 1.55
K0 = 2 * math.pi / WVL


def four_films(n3=1.53, pol="TE"):
    st = tx.Stack(0.6328, [(1.50, None), (1.66, 0.5), (1.60, 0.5), (n3, 0.5), (1.66, 0.5),
                           (1.0, None)])
    return tx.solve(st, pol=pol)


def laser():
    """A graded-index laser stack of 40 layers (claddings, two graded layers, two wells)."""
    clad = tx.material("AlGaAs", x=0.7, wavelength=0.83)
    guide = tx.material("AlGaAs", x=0.1, wavelength=0.83)
    up = tx.graded_layer(clad.real, guide.real, 1.0, 15)
    layers = ([(clad, None), (clad, 1.5)] + up + tx.well_block(2, 3.6, 0.008, guide, 0.01)
              + up[::-1] + [(clad, 1.5), (clad, None)])
    return tx.solve(tx.Stack(0.83, layers))


def test_slab_in_slices_has_the_slabs_field():
    # Any number of layers: the slab cut into 60 slices has the whole slab's field.
    x = np.linspace(-1, D + 1, 301)
    whole = tx.solve(tx.Stack(WVL, [(N2, None), (N1, D), (N2, None)])).modes[1]
    cut = tx.solve(tx.Stack(WVL, [(N2, None)] + [(N1, D / 60)] * 60 + [(N2, None)])).modes[1]
    a, b = cut.field(x)["Ey"], whole.field(x)["Ey"]
    # An odd mode is as large at both faces: which one sets the sign is up to rounding.
    np.testing.assert_allclose(a * np.sign(np.sum(a * b).real), b, rtol=0, atol=1e-9)
    shares = cut.confinement()
    assert len(shares) == 62 and shares[1:-1].sum() == pytest.approx(whole.confinement(1),
                                                                    abs=1e-12)
    assert cut.fwhm_near == pytest.approx(whole.fwhm_near, abs=1e-9)


@pytest.mark.parametrize("pol", ["TE", "TM"])
@pytest.mark.parametrize("spacer", [None, 3.0])
def test_slab_field_is_the_closed_form(pol, spacer):
    # With a spacer the upper cladding is split in two: its field falls by e^-36 across the
    # spacer, where a solution carried up from below alone would grow by as much.
    upper = [(N2, spacer)] if spacer else []
    res = tx.solve(tx.Stack(WVL, [(N2, None), (N1, D)] + upper + [(N2, None)]), pol=pol)
    ref_neff = slab_modes(N1, N2, N2, D, WVL, pol)
    x = np.concatenate([np.linspace(-1.5, D + 1.5, 1201), [D + 3.0, D + 4.0]])
    t = x - D / 2  # from the slab's centre
    for m, ne in zip(res.modes, ref_neff):
        k, g = K0 * math.sqrt(N1 ** 2 - ne ** 2), K0 * math.sqrt(ne ** 2 - N2 ** 2)
        # Inside cos or sin, outside the edge value decaying; its slope from the same formula.
        inner = np.cos if m.order % 2 == 0 else np.sin
        dinner = (lambda s: -k * np.sin(k * s)) if m.order % 2 == 0 else (
            lambda s: k * np.cos(k * s))
        edge = inner(k * D / 2)
        side = np.sign(t) ** m.order
        out = np.abs(t) > D / 2
        f = np.where(out, side * edge * np.exp(-g * (np.abs(t) - D / 2)), inner(k * t))
        df = np.where(out, -g * np.sign(t) * side * edge * np.exp(-g * (np.abs(t) - D / 2)),
                      dinner(t))
        norm = D / 2 + (1 if m.order % 2 == 0 else -1) * math.sin(k * D) / (2 * k) \
            + edge ** 2 / g
        fld = m.field(x)
        main = fld["E" if pol == "TE" else "H"]
        assert np.abs(main.imag).max() < 1e-12  # a lossless mode's field is real
        # The sign is free: real and positive where the field is largest at a boundary.
        sign = np.sign(np.sum(main.real * f))
        f, df = f * sign / math.sqrt(norm), df * sign / math.sqrt(norm)
        eps = np.where(out, N2 ** 2, N1 ** 2)
        if pol == "TE":
            np.testing.assert_allclose(fld["Ey"], f, rtol=0, atol=1e-9)
            np.testing.assert_allclose(fld["Hx"], -m.neff * fld["Ey"], rtol=1e-14)
            np.testing.assert_allclose(fld["Hz"], df / (1j * K0), rtol=0, atol=1e-9)
            assert fld["E"] is fld["Ey"] or np.array_equal(fld["E"], fld["Ey"])
        else:
            np.testing.assert_allclose(fld["Hy"], f, rtol=0, atol=1e-9)
            np.testing.assert_allclose(fld["Ex"], m.neff / eps * f, rtol=0, atol=1e-9)
            np.testing.assert_allclose(fld["Ez"], 1j * df / (K0 * eps), rtol=0, atol=1e-9)


CASES = {
    "four films TE": lambda: four_films(),
    "four films TM": lambda: four_films(pol="TM"),
    "four films, film 3 absorbing": lambda: four_films(n3=1.53 + 2e-3j),
    "slab on an electric wall": lambda: tx.solve(
        tx.Stack(1.55, [(1.0, None), (3.476, 0.6), (1.444, None)], first="electric")),
    "40-layer laser": laser,
}


@pytest.mark.parametrize("make", CASES.values(), ids=CASES.keys())
def test_confinement_adds_up_and_matches_quadrature(make):
    res = make()
    assert res.certified and res.found >= 1
    st = res.stack
    bounds = np.concatenate([[0.0], np.cumsum(st.thickness[1:-1])])
    for m in res.modes[:4]:
        shares = m.confinement()
        assert len(shares) == len(st) and shares.sum() == pytest.approx(1, abs=1e-12)
        assert m.confinement(list(range(len(st)))) == pytest.approx(1, abs=1e-12)
        assert m.confinement([1, -1]) == pytest.approx(shares[1] + shares[-1], abs=1e-15)
        # Each layer's share by Simpson's rule on the sampled field, the outer layers out to 40
        # decay lengths.
        k0 = 2 * math.pi / st.wavelength
        reach = [40 / (k0 * np.sqrt(m.neff ** 2 - n ** 2).real) for n in (st.index[0], st.index[-1])]
        edges = np.concatenate([[-reach[0]], bounds, [bounds[-1] + reach[1]]])
        main = "Ey" if m.pol == "TE" else "Hy"
        total = 0
        for layer in range(len(st)):
            x = np.linspace(edges[layer], edges[layer + 1], 4001)
            part = simpson(np.abs(m.field(x)[main]) ** 2, x)
            total += part
            assert part == pytest.approx(shares[layer], abs=1e-9), layer
        assert total == pytest.approx(1, abs=1e-9)  # the field's own scale
        if st.first == "electric":
            assert shares[0] == 0 and np.all(m.field(np.array([-0.3, -0.1]))[main] == 0)


def test_confinement_gives_the_first_order_loss():
    # Absorption kappa in film 3 alone: d(n_eff^2) = Gamma_3 d(eps_3) in TE, so
    # Im n_eff = Gamma_3 n_3 kappa / n_eff with Gamma_3 of the lossless guide.
    kappa = 1e-5
    lossless, lossy = four_films(), four_films(n3=1.53 + 1j * kappa)
    for m0, m in zip(lossless.modes, lossy.modes):
        expect = m0.confinement(3) * 1.53 * kappa / m0.neff.real
        assert m.neff.imag == pytest.approx(expect, rel=1e-4)
    # The power shares equal the intensity shares in TE, and differ in TM.
    m = lossless.modes[0]
    np.testing.assert_allclose(m.confinement(power=True), m.confinement(), atol=1e-15)
    tm = four_films(pol="TM").modes[0]
    assert tm.confinement(power=True).sum() == pytest.approx(1, abs=1e-12)
    assert not np.allclose(tm.confinement(power=True), tm.confinement(), atol=1e-6)


@pytest.mark.parametrize("case,mode,nbar", [
    ("four films TE", 0, 0.0), ("four films TM", 1, 0.0),
    ("four films, film 3 absorbing", 2, 0.0), ("four films TE", 0, 1.6)])
def test_far_field_is_the_fourier_transform_of_the_field(case, mode, nbar):
    m = CASES[case]().modes[mode]
    k0 = 2 * math.pi / 0.6328
    # Simpson's rule layer by layer (the field of TM has a kink at each boundary), out to where
    # the field is below 1e-9 of its peak.
    bounds = [-12, 0, 0.5, 1.0, 1.5, 2.0, 14]
    pieces = [np.linspace(a, b, 2001 if b - a > 1 else 201) for a, b in zip(bounds, bounds[1:])]
    main = "Ey" if m.pol == "TE" else "Hy"
    f = [m.field(x)[main] for x in pieces]
    angles = np.linspace(-60, 60, 97)
    q = k0 * np.sin(np.radians(angles))
    t = np.array([sum(simpson(fx * np.exp(1j * qq * x), x) for fx, x in zip(f, pieces))
                  for qq in q])
    c, s = np.cos(np.radians(angles)), np.sin(np.radians(angles))
    if nbar > 0:
        r = np.sqrt(nbar ** 2 - s ** 2 + 0j)
        g2 = np.abs(2 * c * (r + m.neff.real / nbar) / (c + r)) ** 2
    else:
        g2 = 1
    direct = g2 * np.abs(t) ** 2
    got = m.far_field(angles, nbar=nbar, normalize=False)
    np.testing.assert_allclose(got, direct, rtol=0, atol=1e-7 * direct.max())
    normalized = m.far_field(angles, nbar=nbar)
    assert normalized.max() == 1 and np.allclose(normalized, got / got.max(), rtol=1e-14)


def simpson(y, x):
    """Simpson's rule on equally spaced points (an odd number of them)."""
    h = x[1] - x[0]
    return h / 3 * (y[0] + y[-1] + 4 * y[1:-1:2].sum() + 2 * y[2:-1:2].sum())


def crossing_width(x, y):
    """Width at half the peak of a sampled single-peaked curve, crossings interpolated."""
    half = y.max() / 2
    above = np.nonzero(y >= half)[0]
    i, j = above[0], above[-1]
    left = np.interp(half, [y[i - 1], y[i]], [x[i - 1], x[i]])
    right = np.interp(half, [y[j + 1], y[j]], [x[j + 1], x[j]])
    return right - left


@pytest.mark.parametrize("case", ["four films TE", "40-layer laser"])
def test_widths_match_densely_sampled_patterns(case):
    m = CASES[case]().modes[0]
    x = np.linspace(-6, 12, 180001)
    near = np.abs(m.field(x)["E" if m.pol == "TE" else "H"]) ** 2
    assert m.fwhm_near == pytest.approx(crossing_width(x, near), abs=1e-6)
    angles = np.linspace(-90, 90, 72001)
    assert m.fwhm_far == pytest.approx(crossing_width(angles, m.far_field(angles)), abs=1e-4)
    wide = m.far_width(nbar=3.45)
    assert wide == pytest.approx(crossing_width(angles, m.far_field(angles, nbar=3.45)),
                                 abs=1e-4)


def test_bad_field_arguments():
    m = four_films().modes[0]
    for call, exc in [
        (lambda: m.confinement(6), ValueError),
        (lambda: m.confinement([1, 1]), ValueError),
        (lambda: m.confinement(1.5), TypeError),
        (lambda: m.confinement("core"), TypeError),
        (lambda: m.far_field([0, 91]), ValueError),
        (lambda: m.far_field([0, math.nan]), ValueError),
        (lambda: m.far_field(np.zeros((2, 2))), TypeError),
        (lambda: m.field([0, math.inf]), ValueError),
        (lambda: m.field("x"), TypeError),
    ]:
        with pytest.raises(exc):
            call()


def test_threshold_gain_of_a_laser():
    # One 8 nm well in a graded-index guide, a 500 um cavity with cleaved facets.
    clad = tx.material("AlGaAs", x=0.6, wavelength=0.83)
    guide = tx.material("AlGaAs", x=0.2, wavelength=0.83)
    grade = tx.graded_layer(clad.real, guide.real, 0.2, 8)
    st = tx.Stack(0.83, [(clad, None), (clad, 1.5)] + grade + [(3.6, 0.008)] + grade[::-1]
                  + [(clad, 1.5), (clad, None)])
    well = 2 + len(grade)
    loss = tx.mirror_loss(500, 0.32, 0.32)
    assert loss == pytest.approx(math.log(1 / 0.32 ** 2) / (2 * 500e-4))
    th = tx.threshold(st, well, target=loss)
    assert th.converged and th.status == "converged" and th.searches >= 2
    # The mode of the stack at that gain has the target's net modal gain ...
    at = tx.solve(th.stack).modes[0]
    assert -at.loss_per_cm == pytest.approx(loss, rel=1e-6)
    assert th.modal_gain == pytest.approx(loss, rel=1e-6) and th.neff == pytest.approx(at.neff)
    # ... and to first order g = target n_eff / (Gamma n_well), Gamma of the lossless mode.
    m0 = tx.solve(st).modes[0]
    assert th.gain == pytest.approx(loss * m0.neff.real / (m0.confinement(well) * 3.6), rel=1e-2)
    # The same cavity given as the deck's THRESH gives it (cleaved facets by default), and the
    # confinement factor at threshold: in TE Im(n_eff^2) is the sum over the layers of Im(eps)
    # times their share of |E|^2, and only the well has an imaginary part here.
    cav = tx.threshold(st, well, length_um=500)
    assert cav.gain == th.gain and cav.target == loss and th.target == loss
    eps_well = th.stack.index[well] ** 2
    assert (th.neff ** 2).imag == pytest.approx(eps_well.imag * th.confinement, rel=1e-9)
    assert th.confinement == pytest.approx(at.confinement(well), rel=1e-12)
    for kwargs, exc in [({"layers": len(st)}, ValueError), ({"layers": [well, well]}, ValueError),
                        ({"layers": "well"}, TypeError), ({"mode": -1}, ValueError),
                        ({"target": math.nan}, ValueError), ({"max_gain": 0.0}, ValueError),
                        ({"target": 1.0, "length_um": 500}, ValueError),
                        ({"r1": 0.3}, ValueError), ({"length_um": 500, "r2": 1.5}, ValueError),
                        ({"length_um": -5}, ValueError)]:
        with pytest.raises(exc):
            tx.threshold(st, **{"layers": well, **kwargs})
    for args in [(0, 0.3, 0.3), (500, 0.0, 0.3), (500, 0.3, 1.2)]:
        with pytest.raises(ValueError):
            tx.mirror_loss(*args)
