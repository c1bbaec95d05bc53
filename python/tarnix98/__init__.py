"""Tarnix98: the guided modes of planar multilayer waveguides, from Python.

    import numpy, tarnix98 as tx
    st = tx.Stack(wavelength=0.6328,                      # um
                  layers=[(1.50, None), (1.66, 0.5), (1.60, 0.5),
                          (1.53, 0.5), (1.66, 0.5), (1.0, None)])
    res = tx.solve(st, pol="TE")      # every guided mode, certified
    res.neff                          # complex numpy array, highest Re first
    res.certified, res.counted, res.found
    m = res.modes[0]
    m.neff, m.loss_db_per_cm
    m.field(x), m.confinement([2, 3]), m.far_field(angles), m.fwhm_near, m.fwhm_far

Layers are (complex index, thickness in um) pairs, bottom up; the outer layers have thickness
None. An index n + i kappa with kappa > 0 absorbs. Lengths are micrometres, angles degrees.

solve          every guided mode of a stack (certified complete search)
sweep          solve a family of stacks on several threads; n_eff per point and mode
threshold      the material gain at which a mode's net modal gain reaches a target
mirror_loss    the mirror loss of a Fabry-Perot cavity
Stack          a wavelength and its layers (and walls)
material       an alloy index by model name (materials() lists them), or a page of the
               refractive-index database by name ("Au", "main/SiO2/Malitson") as a callable
               of the wavelength; database() opens a clone of the whole database
well_block     a block of quantum wells and barriers, as layers
graded_layer   a graded layer as a staircase of layers
run_deck       run a deck file as `tarnix98 eval` does; its per-mode table as numpy columns

The search releases the interpreter lock: solves on several threads run at once.
"""

import concurrent.futures as _futures
import math as _math
import os as _os
import shutil as _shutil
import subprocess as _subprocess

import numpy as _np

from ._core import (Material, Mode, Result, Stack, Threshold, __version__, graded_layer,
                    materials, mirror_loss, solve, threshold)
from . import _core

for _c in (Stack, Result, Mode, Threshold, Material):
    _c.__module__ = __name__

__all__ = ["Stack", "Result", "Mode", "Sweep", "Threshold", "Material", "solve", "sweep",
           "threshold", "mirror_loss", "material", "materials", "database", "well_block",
           "graded_layer", "run_deck", "__version__"]

# The refractive-index database a name is looked up in when none is given: $TARNIX98_MATDB, the
# pages installed with this package, or the pages bundled with the sources it was built from.
_MATDB = "TARNIX98_MATDB"
_databases = {}


def _installed_pages():
    here = _os.path.join(_os.path.dirname(__file__), "refractiveindex")
    return here if _os.path.isdir(here) else None


def database(path=None):
    """The refractive-index database that material names are looked up in.

    database(path=None) -> the database's folder (str)

    path   a clone of the refractiveindex.info database or its database/ folder (the folder
           that holds catalog-nk.yml and data/, or the one above it); None: $TARNIX98_MATDB
           when set, else the pages that come with tarnix98 (76 pages, docs/materials.md)

    Each folder is opened once per process: its catalog is read at the first name looked up
    in it and each page once, then kept. ValueError when the folder holds no database.
    """
    return _open_database(path).root


def _open_database(path):
    if path is None:
        path = _os.environ.get(_MATDB) or _installed_pages() or _core._bundled_database()
    root = _os.path.abspath(_os.fspath(path))
    if root not in _databases:
        _databases[root] = _core._Database(root)
    return _databases[root]


def material(name, *, x=None, y=None, wavelength=None, database=None):
    """A material's complex index by name: an alloy model, or a page of the database.

    material(name, *, x=0, y=0, wavelength) -> complex        an alloy model (x= or y= given)
    material(name, database=None) -> Material                 a page of the database
    material(name, wavelength=..., database=None) -> complex  the page at that wavelength

    With x= or y=, name is one of the alloy models of the deck's MATSYS codes
    (tarnix98.materials(); case does not matter) and wavelength is required; so it is when the
    name is an alloy model and only wavelength= is given, as before.

    Otherwise name is looked up in the refractive-index database, as the deck's LAYER MAT=
    does: a name of the default list ("Au", "SiO2", "Si3N4", "ITO", ...), a book of the
    catalog ("HfO2": its first page), a page "shelf/book/page" ("main/SiO2/Malitson") or a
    page file under data/ ("main/Au/nk/Johnson.yml"). A Material is a callable of the
    wavelength in micrometres returning n + ik (k > 0 absorbs), a number or a numpy array;
    m.page, m.range, m.references tell where its values come from. Outside the page's range
    it raises ValueError naming the page and its range, never an extrapolated value; an
    unknown name raises ValueError listing the closest names. A Material, or the name
    itself, can stand for any layer's index in Stack. `database` is a folder as for
    tarnix98.database() (None: the default one).
    """
    if not isinstance(name, str):
        raise TypeError("a material name must be a string, not %s" % type(name).__name__)
    alloy = name.lower() in (a.lower() for a, _ in materials())
    if x is not None or y is not None or (alloy and wavelength is not None and database is None):
        if wavelength is None:
            raise TypeError("material(): an alloy model needs wavelength=")
        return _core._alloy(name, x=0.0 if x is None else x, y=0.0 if y is None else y,
                            wavelength=wavelength)
    page = _open_database(database).find(name)
    return page if wavelength is None else page(wavelength)


def well_block(wells, n_well, t_well, n_barrier, t_barrier):
    """A block of quantum wells as layers, to splice into Stack's layer list.

    well_block(wells, n_well, t_well, n_barrier, t_barrier) -> list of (index, thickness)

    `wells` wells of index n_well and thickness t_well (um), each followed by a barrier of
    n_barrier and t_barrier: 2 * wells layers, as the deck's NUMQW blocks.
    """
    if isinstance(wells, bool) or not isinstance(wells, (int, _np.integer)):
        raise TypeError("wells must be a whole number, not %s" % type(wells).__name__)
    if wells < 1:
        raise ValueError("a well block needs at least one well")
    for name, t in (("t_well", t_well), ("t_barrier", t_barrier)):
        if not _math.isfinite(float(t)) or t < 0:
            raise ValueError("%s must be a finite number >= 0 um, not %r" % (name, t))
    return [(n_well, float(t_well)), (n_barrier, float(t_barrier))] * int(wells)


class Sweep:
    """What tarnix98.sweep returns.

    values     the swept values (numpy array)
    neff       complex n_eff of mode m at point i in neff[i, m]; NaN where point i has fewer
               modes (shape: points x the most modes any point has)
    counted    modes counted at each point (numpy int array)
    certified  True where the point's search was certified (numpy bool array)
    results    the tarnix98.Result of every point

    With sweep(..., track=True), also by identity (a mode keeps its identity from point to
    point while its field overlaps its field at the point before by at least half; see
    docs/python.md):
    ids        ids[i, m]: the identity of mode m at point i; -1 where point i has fewer modes
               or mode m did not converge (numpy int array, the shape of neff)
    neff_id    neff_id[i, k]: complex n_eff of identity k at point i; NaN where it does not
               exist there (shape: points x identities)
    mode_of    mode_of[i, k]: the mode (index into results[i].modes) of identity k at point i;
               -1 where it does not exist there
    Without track these are None.
    """

    def __init__(self, values, results, track=False):
        self.values = values
        self.results = results
        width = max((r.found for r in results), default=0)
        self.neff = _np.full((len(results), width), complex(_math.nan, _math.nan))
        for i, r in enumerate(results):
            self.neff[i, :r.found] = r.neff
        self.counted = _np.array([r.counted for r in results], dtype=int)
        self.certified = _np.array([r.certified for r in results], dtype=bool)
        self.ids = self.neff_id = self.mode_of = None
        if track:
            self.ids = _np.full(self.neff.shape, -1, dtype=int)
            for i, point in enumerate(_core._track(results)):
                self.ids[i, :len(point)] = point
            count = int(self.ids.max()) + 1 if self.ids.size else 0
            self.neff_id = _np.full((len(results), count), complex(_math.nan, _math.nan))
            self.mode_of = _np.full((len(results), count), -1, dtype=int)
            for i, m in zip(*_np.nonzero(self.ids >= 0)):
                self.neff_id[i, self.ids[i, m]] = self.neff[i, m]
                self.mode_of[i, self.ids[i, m]] = m

    def __repr__(self):
        return "<tarnix98.Sweep: %d points, %d certified, up to %d modes>" % (
            len(self.results), int(self.certified.sum()), self.neff.shape[1])


def sweep(fn, values, threads=None, pol="TE", track=False, **options):
    """Solve the stack fn(v) for every v of values on several threads.

    sweep(fn, values, threads=None, pol="TE", track=False, **solve_options) -> Sweep

    fn       a function of one value returning a tarnix98.Stack
    values   the values (anything numpy.asarray takes, one dimension)
    threads  threads that solve at once (None: every core of the machine)
    track    also give each mode its identity along the sweep, by the overlap of its field
             with the modes of the point before (Sweep.ids, neff_id, mode_of)
    pol, solve_options
             as for tarnix98.solve (max_modes, neff_min, neff_max, tolerance, budget, leaky,
             leaky_im, leaky_min)

    fn is called for every value first (in order, on the calling thread); the searches then run
    on `threads` threads without the interpreter lock. Returns a Sweep: s.neff[i, m] is n_eff of
    mode m at values[i] (NaN where that point has fewer modes), s.certified, s.counted,
    s.results. The numbers do not depend on `threads`.
    """
    values = _np.asarray(values)
    if values.ndim != 1:
        raise ValueError("values must be one-dimensional, not of shape %s" % (values.shape,))
    if threads is None:
        threads = _os.cpu_count() or 1
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)):
        raise TypeError("threads must be a whole number")
    if threads < 1:
        raise ValueError("threads must be >= 1")
    opts = {"max_modes": 0, "neff_min": 0.0, "neff_max": _math.inf, "tolerance": 1e-8,
            "budget": 0, "leaky": False, "leaky_im": 0.1, "leaky_min": 0.0}
    unknown = set(options) - set(opts)
    if unknown:
        raise TypeError("sweep() got unexpected options: %s" % ", ".join(sorted(unknown)))
    opts.update(options)
    stacks = [fn(v) for v in values]
    results = _core._solve_many(stacks, pol, int(opts["max_modes"]), float(opts["neff_min"]),
                                float(opts["neff_max"]), float(opts["tolerance"]),
                                int(opts["budget"]), int(threads), leaky=bool(opts["leaky"]),
                                leaky_im=float(opts["leaky_im"]),
                                leaky_min=float(opts["leaky_min"]))
    return Sweep(values, results, bool(track))


def _program():
    """The tarnix98 program run_deck runs: $TARNIX98_PROGRAM, the one installed with this
    package, the one of the build this module came from, or tarnix98 on PATH."""
    env = _os.environ.get("TARNIX98_PROGRAM")
    if env:
        return env
    here = _os.path.join(_os.path.dirname(__file__), "bin", "tarnix98")
    for p in (here, _core._program):
        if _os.path.isfile(p) and _os.access(p, _os.X_OK):
            return p
    found = _shutil.which("tarnix98")
    if found:
        return found
    raise FileNotFoundError("the tarnix98 program was not found (set TARNIX98_PROGRAM)")


def _column(cells):
    """One column of the per-mode table: int where every cell is a whole number, float where
    every cell is a number or empty (NaN), text otherwise."""
    try:
        return _np.array([int(c) for c in cells], dtype=_np.int64)
    except ValueError:
        pass
    try:
        return _np.array([float(c) if c else _math.nan for c in cells], dtype=float)
    except ValueError:
        return _np.array(cells, dtype=str)


def read_modes(path):
    """The per-mode table of a run (BASE.modes) as a dict of numpy columns, by header name."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines:
        raise ValueError("%s is empty" % path)
    names = lines[0].split("\t")
    rows = [line.split("\t") for line in lines[1:] if line]
    for k, row in enumerate(rows):
        if len(row) != len(names):
            raise ValueError("%s, line %d: %d cells under %d column names"
                             % (path, k + 2, len(row), len(names)))
    return {name: _column([row[j] for row in rows]) for j, name in enumerate(names)}


def run_deck(deck, base=None, threads=None, matdb=None, check=True):
    """Run a deck as `tarnix98 eval` does and return its per-mode table.

    run_deck(deck, base=None, threads=None, matdb=None, check=True) -> dict of numpy arrays

    deck     the deck file (.t98)
    base     output base name (None: the deck's name without .t98); every output file of the
             run is written as base.* exactly as `tarnix98 eval deck -o base` writes it. The
             program runs in the deck's folder; the base, relative to it, and the deck's file
             name must each fit in 72 characters, the program's limit
    threads  sweep points solved at once (-j; None: every core)
    matdb    a refractive-index database for LAYER MAT= (--matdb)
    check    raise RuntimeError when the run fails (status not 0)

    The deck must ask for the per-mode table (OUTPUT MODTAB=1). Returns its columns by name:
    POINT, the swept values, M, MM, POL, QZR, QZI, NEFFR, NEFFI, LOSS, ... (docs/output.md);
    empty cells are NaN. The program runs as a separate process (the built `tarnix98`, given
    its arguments directly, never through a shell); pandas.DataFrame(run_deck(...)) makes a
    table of it.
    """
    deck = _os.path.abspath(_os.fspath(deck))
    if not _os.path.isfile(deck):
        raise FileNotFoundError("no deck file %s" % deck)
    if base is None:
        base = deck[:-4] if deck.lower().endswith(".t98") else deck
    base = _os.path.abspath(_os.fspath(base))
    # The program runs in the deck's folder and is given names relative to it (it takes names
    # of at most 72 characters).
    where = _os.path.dirname(deck)
    args = [_program(), "eval", "-o", _os.path.relpath(base, where)]
    if threads is not None:
        if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)):
            raise TypeError("threads must be a whole number")
        if threads < 1:
            raise ValueError("threads must be >= 1")
        args += ["-j", str(int(threads))]
    if matdb is not None:
        args += ["--matdb", _os.path.abspath(_os.fspath(matdb))]
    # "--" ends the options: a deck whose name starts with "-" stays a file name.
    args += ["--", _os.path.basename(deck)]
    env = None
    if matdb is None and not _os.environ.get(_MATDB) and _installed_pages():
        # An installed program finds its bundled pages beside this package, not in the sources
        # it was built from.
        env = dict(_os.environ, **{_MATDB: _installed_pages()})
    run = _subprocess.run(args, cwd=where, stdin=_subprocess.DEVNULL, stdout=_subprocess.PIPE,
                          stderr=_subprocess.PIPE, text=True, errors="replace", env=env)
    if check and run.returncode != 0:
        tail = "\n".join(run.stderr.strip().splitlines()[-8:])
        raise RuntimeError("tarnix98 eval %s failed (status %d):\n%s"
                           % (deck, run.returncode, tail))
    table = base + ".modes"
    if not _os.path.isfile(table) or _os.path.getsize(table) == 0:
        raise ValueError("the deck %s writes no per-mode table: add OUTPUT MODTAB=1 to it" % deck)
    return read_modes(table)
