"""A graded-index separate-confinement laser at 0.83 um: Al(0.6)GaAs claddings, 0.2 um layers
graded in index (8 steps) to that of Al(0.2)GaAs on either side of one 8 nm quantum well (index 3.6, as the deck
example grinsch_sqw.t98 gives it). The TE modes, the confinement factor of the well, the near
and far fields with their half-power widths, drawn with matplotlib.

What to look at: one guided TE mode; a well confinement factor of a few percent (the modal gain
is that times the well's material gain); a near field about 0.24 um wide, and a far field about
60 degrees wide perpendicular to the junction, 52 with the facet's obliquity factor (nbar = 3.45).

    python3 laser_far_field.py [figure.png]
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tarnix98 as tx  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else "laser_far_field.png"
wvl = 0.83
clad = tx.material("AlGaAs", x=0.6, wavelength=wvl)
guide = tx.material("AlGaAs", x=0.2, wavelength=wvl)
grade = tx.graded_layer(clad.real, guide.real, 0.2, 8)
layers = ([(clad, None), (clad, 1.5)] + grade + [(3.6, 0.008)] + grade[::-1]
          + [(clad, 1.5), (clad, None)])
well = 2 + len(grade)  # the well's layer number
stack = tx.Stack(wvl, layers)
res = tx.solve(stack, pol="TE")
print("%d layers; TE: %d modes counted, %d found, %s"
      % (len(stack), res.counted, res.found, res.status))
if not res.certified:
    sys.exit(res.message)
m = res.modes[0]
print("TE0: n_eff = %.6f, well confinement factor %.4f, near-field FWHM %.3f um,"
      % (m.neff.real, m.confinement(well), m.fwhm_near))
print("     far-field FWHM %.2f deg (%.2f deg with the obliquity factor of nbar = 3.45)"
      % (m.fwhm_far, m.far_width(nbar=3.45)))

centre = sum(t for _, t in layers[1:well]) + 0.004
x = np.linspace(centre - 2, centre + 2, 801)
angles = np.linspace(-90, 90, 721)
fig, (a, b) = plt.subplots(1, 2, figsize=(9, 3.6))
a.plot(x - centre, np.abs(m.field(x)["Ey"]) ** 2 / np.abs(m.field([centre])["Ey"][0]) ** 2,
       label="|Ey|^2")
profile = [stack.index[np.searchsorted(np.cumsum(stack.thickness[1:-1]), xx - 1e-12) + 1].real
           if 0 <= xx <= sum(stack.thickness[1:-1]) else clad.real for xx in x]
a2 = a.twinx()
a2.plot(x - centre, profile, color="grey", lw=0.8)
a2.set_ylabel("index")
a.set_xlabel("x from the well (um)")
a.set_title("near field, FWHM %.3f um" % m.fwhm_near)
b.plot(angles, m.far_field(angles), label="no obliquity factor")
b.plot(angles, m.far_field(angles, nbar=3.45), "--", label="nbar = 3.45")
b.set_xlabel("angle (degrees)")
b.set_title("far field, FWHM %.1f deg" % m.fwhm_far)
b.legend(fontsize=7)
fig.tight_layout()
fig.savefig(out, dpi=100)
print("figure:", out)
