"""The four-film guide: four films of 0.5 um (n = 1.66, 1.60, 1.53, 1.66) on glass (1.50) under
air, at 0.6328 um. Every guided TE and TM mode, certified, then the same guide with absorbing
films 3 and 4 and its modal losses.

What to look at: four TE modes (1.622729, 1.605276, 1.557136, 1.503587) and four TM modes, each
a little below its TE twin; the losses of the absorbing guide grow with the part of each mode
that lies in the absorbing films.

    python3 four_films.py
"""
import sys

import tarnix98 as tx


def four_films(n3=1.53, n4=1.66):
    return tx.Stack(wavelength=0.6328,
                    layers=[(1.50, None), (1.66, 0.5), (1.60, 0.5), (n3, 0.5), (n4, 0.5),
                            (1.0, None)])


ok = True
for title, stack in (("lossless", four_films()),
                     ("films 3 and 4 absorbing", four_films(1.53 + 2e-3j, 1.66 + 1e-3j))):
    print("Four-film guide, %s:" % title)
    for pol in ("TE", "TM"):
        res = tx.solve(stack, pol=pol)
        ok = ok and res.certified
        print("  %s: %d modes counted, %d found, %s" % (pol, res.counted, res.found, res.status))
        for m in res.modes:
            print("    %s%d  n_eff = %.6f %+.3e i   loss %8.3f dB/cm"
                  % (pol, m.order, m.neff.real, m.neff.imag, m.loss_db_per_cm))
sys.exit(0 if ok else 1)
