"""Materials by name from the refractive-index database: values against the pages' own published
coefficients and rows, names standing for layer indices, and the errors."""
import math
import os
import shutil

import numpy as np
import pytest

import tarnix98 as tx


def malitson(um):
    """Fused silica, I. H. Malitson (1965): the three-term Sellmeier formula."""
    l2 = um * um
    terms = ((0.6961663, 0.0684043), (0.4079426, 0.1162414), (0.8974794, 9.896161))
    return math.sqrt(1 + sum(b * l2 / (l2 - c * c) for b, c in terms))


def johnson_gold_rows():
    """The rows (um, n, k) of Johnson and Christy's gold, read from the bundled page's text."""
    page = os.path.join(tx._core._bundled_database(), "database", "data", "main", "Au", "nk",
                        "Johnson.yml")
    rows = []
    with open(page, encoding="utf-8") as f:
        for line in f:
            cells = line.split()
            try:
                if len(cells) == 3:
                    rows.append(tuple(float(c) for c in cells))
            except ValueError:
                pass
    assert len(rows) == 49
    return rows


@pytest.mark.parametrize("name", ["SiO2", "main/SiO2/Malitson", "main/SiO2/nk/Malitson.yml"])
def test_formula_page_against_its_coefficients(name):
    m = tx.material(name)
    assert m.page in ("main/SiO2/Malitson", "main/SiO2/nk/Malitson.yml")
    assert m.range[0] <= 0.6328 and m.range[1] >= 1.55
    for um in (0.6328, 1.55):
        assert m(um) == pytest.approx(malitson(um), rel=1e-14, abs=1e-14)
    # The same value asked for at once, and over an array.
    assert tx.material(name, wavelength=1.55) == m(1.55)
    got = m(np.array([[0.6328, 1.55]]))
    assert got.shape == (1, 2) and got[0, 1] == m(1.55)


def test_table_page_on_and_between_rows():
    au = tx.material("Au")
    assert au.page == "main/Au/Johnson" and "Johnson" in au.references
    rows = johnson_gold_rows()
    for i in (0, 20, 48):  # rows are given exactly, the first and the last included
        um, n, k = rows[i]
        assert au(um) == complex(n, k)
    for i in (10, 35):  # halfway and a third of the way between two rows: straight lines
        (a, na, ka), (b, nb, kb) = rows[i], rows[i + 1]
        for t in (0.5, 1 / 3):
            um = a + t * (b - a)
            want = complex(na + t * (nb - na), ka + t * (kb - ka))
            assert abs(au(um) - want) < 1e-12


def test_names_stand_for_layer_indices():
    wvl = 1.55
    by_name = tx.Stack(wvl, [("SiO2", None), ("main/Si3N4/Luke", 0.4), (tx.material("Au"), 0.05),
                             (lambda um: 1.0 + 0 * um, None)])
    looked_up = [tx.material("SiO2")(wvl), tx.material("main/Si3N4/Luke")(wvl),
                 tx.material("Au")(wvl), 1.0]
    assert np.allclose(by_name.index, np.array(looked_up, dtype=complex), rtol=1e-15, atol=0)
    # A nitride film on oxide: its modes are those of the same stack given as numbers.
    a = tx.solve(tx.Stack(wvl, [("SiO2", None), ("Si3N4", 0.4), ("air", None)]))
    b = tx.solve(tx.Stack(wvl, [(tx.material("SiO2")(wvl), None), (tx.material("Si3N4")(wvl), 0.4),
                                (tx.material("air")(wvl), None)]))
    assert a.certified and a.found >= 1 and np.array_equal(a.neff, b.neff)


def test_alloy_models_keep_their_call():
    # With x= or y=, or an alloy model's name with wavelength=, the name is the alloy model.
    assert tx.material("InGaAsP", x=0.0, y=0.0, wavelength=1.55) == \
        tx.material("InGaAsP", wavelength=1.55)
    # Alone, the name is the database's default page for it.
    assert tx.material("InGaAsP").page == "other/GaAs-InAs-GaP-InP/Adachi"


def test_another_database(tmp_path, monkeypatch):
    copy = tmp_path / "clone"
    shutil.copytree(tx._core._bundled_database(), copy)
    assert tx.database(copy) == str(copy)
    assert tx.material("Au", database=copy)(1.0) == tx.material("Au")(1.0)
    monkeypatch.setenv("TARNIX98_MATDB", str(copy / "database"))
    assert tx.database() == str(copy / "database")
    assert tx.material("Au")(1.0) == tx.material("Au", database=copy)(1.0)


@pytest.mark.parametrize("call,text", [
    (lambda: tx.material("Aux"), r'no material "Aux".*closest: Au'),
    (lambda: tx.material("Au")(2.5), r"2\.5 um is outside the range of main/Au/Johnson"),
    (lambda: tx.material("Au", wavelength=0.1), "outside the range"),
    (lambda: tx.material("Au")(-1.0), "positive number of micrometres"),
    (lambda: tx.material("Au")(np.array([1.0, math.nan])), "positive number"),
    (lambda: tx.material("Au", database="/nonexistent"), "no refractive-index database"),
    (lambda: tx.Stack(2.5, [("SiO2", None), ("Au", 0.1), (1.0, None)]),
     r"layer 1's material: 2\.5 um is outside the range of main/Au/Johnson"),
    (lambda: tx.Stack(1.55, [("Unobtainium", None), (1.5, 0.1), (1.0, None)]),
     "layer 0's material: no material"),
    (lambda: tx.material("Unobtainium", x=0.3, wavelength=0.85), "unknown material"),
])
def test_bad_names_and_wavelengths(call, text):
    with pytest.raises(ValueError, match=text):
        call()


def test_bad_types():
    with pytest.raises(TypeError, match="string"):
        tx.material(3.5)
    with pytest.raises(TypeError, match="wavelength="):
        tx.material("AlGaAs", x=0.3)
