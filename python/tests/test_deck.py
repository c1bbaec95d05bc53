"""run_deck: the program's own evaluation of a deck, its per-mode table as numpy columns, and the
same modes as the core's solve."""
import os
import shutil

import numpy as np
import pytest

import tarnix98 as tx

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
DECK = os.path.join(ROOT, "examples", "tm_multimode.t98")


def test_deck_table_agrees_with_solve(tmp_path):
    # A name a shell would take apart: the program gets it as one argument, never a command.
    deck = tmp_path / "slab; touch pwned $(touch pwned2).t98"
    shutil.copy(DECK, deck)
    table = tx.run_deck(deck, base=tmp_path / "run", threads=1)
    assert not (tmp_path / "pwned").exists() and not (tmp_path / "pwned2").exists()
    assert (tmp_path / "run.ot").is_file()
    res = tx.solve(tx.Stack(1.0, [(3.40, None), (3.50, 3.0), (3.40, None)]), pol="TM")
    assert list(table["POL"]) == ["TM"] * res.found
    assert list(table["MM"]) == list(range(res.found))
    assert table["POINT"].dtype == np.int64 and table["NEFFR"].dtype == float
    # The deck keeps its values in single precision: agreement to about 1e-7.
    np.testing.assert_allclose(table["NEFFR"], res.neff.real, rtol=2e-7)
    assert np.all(table["LOSS"] == 0)


def test_deck_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        tx.run_deck(tmp_path / "missing.t98")
    bad = tmp_path / "bad.t98"
    bad.write_text("CASE KASE=1 MN=1 KGSS=4\nLAYER NREAL=banana TL=0\nEND\n")
    with pytest.raises(RuntimeError, match="status 1"):
        tx.run_deck(bad)
    plain = tmp_path / "plain.t98"
    with open(DECK) as f:
        plain.write_text(f.read().replace("OUTPUT MODTAB=1\n", ""))
    with pytest.raises(ValueError, match="MODTAB=1"):
        tx.run_deck(plain, base=tmp_path / "plain")
    with pytest.raises(ValueError, match="threads"):
        tx.run_deck(DECK, base=tmp_path / "x", threads=0)


def test_table_loads_into_pandas(tmp_path):
    pd = pytest.importorskip("pandas")
    shutil.copy(DECK, tmp_path / "d.t98")
    table = pd.DataFrame(tx.run_deck(tmp_path / "d.t98"))
    direct = pd.read_csv(tmp_path / "d.modes", sep="\t")
    assert list(table.columns) == list(direct.columns) and len(table) == len(direct) == 5
    np.testing.assert_array_equal(table.NEFFR, direct.NEFFR)
