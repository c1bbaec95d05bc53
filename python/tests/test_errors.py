"""Every bad input raises ValueError or TypeError with a message that says what is wrong,
before anything runs."""
import math

import pytest

import tarnix98 as tx

GOOD = [(1.45, None), (3.5, 0.3), (1.0, None)]

STACKS = [  # (keyword arguments of Stack, exception, a piece of its message)
    ({"wavelength": 0.0}, ValueError, "wavelength"),
    ({"wavelength": -1.3}, ValueError, "wavelength"),
    ({"wavelength": math.nan}, ValueError, "wavelength"),
    ({"wavelength": "1.3"}, TypeError, ""),
    ({"layers": []}, ValueError, "empty"),
    ({"layers": [(1.45, None)]}, ValueError, "at least two"),
    ({"layers": [(1.45, None), (3.5, -0.1), (1.0, None)]}, ValueError, "layer 1's thickness"),
    ({"layers": [(1.45, None), (3.5, math.nan), (1.0, None)]}, ValueError, "thickness"),
    ({"layers": [(1.45, None), (3.5, math.inf), (1.0, None)]}, ValueError, "thickness"),
    ({"layers": [(1.45, None), (complex(math.nan, 0), 0.3), (1.0, None)]}, ValueError,
     "layer 1's index"),
    ({"layers": [(math.nan, None), (3.5, 0.3), (1.0, None)]}, ValueError, "layer 0's index"),
    ({"layers": [(1.45, None), (3.5, None), (1.0, None)]}, ValueError, "needs a thickness"),
    ({"layers": [(1.45, 2.0), (3.5, 0.3), (1.0, None)]}, ValueError, "outer"),
    ({"layers": [(1.45, None), ([3.6], 0.3), (1.0, None)]}, TypeError, "index"),
    ({"layers": [(1.45, None), (3.5, "0.3"), (1.0, None)]}, TypeError, "thickness"),
    ({"layers": [(1.45, None), 3.5, (1.0, None)]}, TypeError, "pair"),
    ({"layers": [(1.45, None), (3.5, 0.3, 1), (1.0, None)]}, TypeError, "pair"),
    ({"layers": "1.45 3.5"}, TypeError, "list"),
    ({"first": "mirror"}, ValueError, "first side"),
    ({"last": complex(math.inf, 0)}, ValueError, "impedance"),
]


@pytest.mark.parametrize("kwargs,exc,text", STACKS)
def test_bad_stack(kwargs, exc, text):
    args = {"wavelength": 1.3, "layers": GOOD, **kwargs}
    with pytest.raises(exc, match=text):
        tx.Stack(**args)


def test_numpy_values_are_numbers():
    import numpy as np
    st = tx.Stack(np.float64(1.3), [(np.complex128(1.45), None), (np.float32(3.5), np.float64(0.3)),
                                     (np.int64(1), None)])
    assert st.index[1] == 3.5 and st.thickness[1] == 0.3


SOLVES = [
    ({"pol": "TEM"}, ValueError, "pol"),
    ({"max_modes": -1}, ValueError, "max_modes"),
    ({"neff_min": 3.0, "neff_max": 2.0}, ValueError, "window"),
    ({"tolerance": 0.0}, ValueError, "tolerance"),
    ({"budget": -5}, ValueError, "budget"),
]


@pytest.mark.parametrize("kwargs,exc,text", SOLVES)
def test_bad_solve_options(kwargs, exc, text):
    st = tx.Stack(1.3, GOOD)
    with pytest.raises(exc, match=text):
        tx.solve(st, **kwargs)
    with pytest.raises(exc, match=text):
        tx.sweep(lambda v: st, [1, 2], threads=2, **kwargs)


def test_zero_index_refused_in_tm_only():
    st = tx.Stack(1.3, [(1.45, None), (0.0, 0.3), (1.0, None)])
    tx.solve(st, pol="TE")
    with pytest.raises(ValueError, match="permittivity"):
        tx.solve(st, pol="TM")


def test_sweep_checks_every_point_before_solving():
    calls = []

    def fn(v):
        calls.append(v)
        return tx.Stack(1.3, [(1.45, None), (3.5, v), (1.0, None)])

    with pytest.raises(ValueError, match="thickness"):
        tx.sweep(fn, [0.2, 0.3, -0.1, 0.4])
    assert calls == [0.2, 0.3, -0.1]
    with pytest.raises(TypeError, match="point 1"):
        tx.sweep(lambda v: fn(v) if v < 1 else "stack", [0.5, 1.5])
    for bad, exc in ((0, ValueError), (1.5, TypeError)):
        with pytest.raises(exc, match="threads"):
            tx.sweep(fn, [0.2], threads=bad)
    with pytest.raises(ValueError, match="one-dimensional"):
        tx.sweep(fn, [[0.2, 0.3]])


MATERIALS = [
    ({"name": "Unobtainium"}, ValueError, "unknown material 'Unobtainium'.*AlGaAs"),
    ({"x": 1.2}, ValueError, "composition x"),
    ({"x": -0.1}, ValueError, "composition x"),
    ({"y": math.nan}, ValueError, "composition y"),
    ({"wavelength": 0.0}, ValueError, "wavelength"),
    ({"wavelength": 0.5}, ValueError, "gap"),  # above the gap of the real model
]


@pytest.mark.parametrize("kwargs,exc,text", MATERIALS)
def test_bad_material(kwargs, exc, text):
    args = {"name": "AlGaAs", "x": 0.3, "wavelength": 0.85, **kwargs}
    name = args.pop("name")
    with pytest.raises(exc, match=text):
        tx.material(name, **args)


@pytest.mark.parametrize("call,exc", [
    (lambda: tx.well_block(0, 3.6, 0.01, 3.4, 0.01), ValueError),
    (lambda: tx.well_block(2.5, 3.6, 0.01, 3.4, 0.01), TypeError),
    (lambda: tx.well_block(2, 3.6, -0.01, 3.4, 0.01), ValueError),
    (lambda: tx.graded_layer(3.2, 3.4, -0.2, 4), ValueError),
    (lambda: tx.graded_layer(3.2, math.nan, 0.2, 4), ValueError),
    (lambda: tx.graded_layer(3.2, 3.4, 0.2, 0), ValueError),
])
def test_bad_blocks(call, exc):
    with pytest.raises(exc):
        call()
