"""A silicon slab (n = 3.476) in silica (1.444) at 1.55 um: n_eff of every TE and TM mode as the
slab thickens from 20 nm to 1.5 um, 300 points on every core, drawn with matplotlib.

What to look at: a new mode appears each time the thickness grows by about half a wavelength in
the slab over sqrt(3.476^2 - 1.444^2); the TM modes lie below their TE twins, most for thin
slabs; every point is certified, so no mode is missing from the figure.

    python3 silicon_slab_sweep.py [figure.png]
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tarnix98 as tx  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else "silicon_slab_neff.png"
thickness = np.linspace(0.02, 1.5, 300)


def slab(t):
    return tx.Stack(1.55, [(1.444, None), (3.476, t), (1.444, None)])


fig, ax = plt.subplots(figsize=(6.4, 4.2))
for pol, style in (("TE", "-"), ("TM", "--")):
    s = tx.sweep(slab, thickness, pol=pol)  # every core
    if not s.certified.all():
        sys.exit("%s: %d points not certified" % (pol, np.sum(~s.certified)))
    for m in range(s.neff.shape[1]):
        ax.plot(thickness, s.neff[:, m].real, style, color="C%d" % m,
                label="%s%d" % (pol, m))
    print("%s: %d to %d modes, %d points certified"
          % (pol, s.counted.min(), s.counted.max(), s.certified.sum()))
ax.set_xlabel("silicon thickness (um)")
ax.set_ylabel("n_eff")
ax.set_ylim(1.444, 3.476)
ax.legend(ncol=2, fontsize=7)
ax.set_title("Si slab in SiO2, 1.55 um")
fig.tight_layout()
fig.savefig(out, dpi=100)
print("figure:", out)
