"""References the tests compute on their own."""
import math


def slab_modes(n1, n2, n3, d, wvl, pol):
    """Every guided n_eff of film n1 (thickness d) between n2 and n3, by bisection of
    k d = m pi + atan(r2 g2 / k) + atan(r3 g3 / k), r = 1 (TE) or n1^2 / n^2 (TM)."""
    k0 = 2 * math.pi / wvl
    lo, hi = max(n2, n3), n1

    def f(ne, m):
        k = k0 * math.sqrt(n1 * n1 - ne * ne)
        g2, g3 = k0 * math.sqrt(ne * ne - n2 * n2), k0 * math.sqrt(ne * ne - n3 * n3)
        r2, r3 = (1, 1) if pol == "TE" else (n1 * n1 / (n2 * n2), n1 * n1 / (n3 * n3))
        return k * d - m * math.pi - math.atan(r2 * g2 / k) - math.atan(r3 * g3 / k)

    out = []
    m = 0
    while f(lo * (1 + 1e-15), m) > 0:
        a, b = lo * (1 + 1e-15), hi * (1 - 1e-16)
        for _ in range(200):
            c = 0.5 * (a + b)
            if f(c, m) > 0:
                a = c
            else:
                b = c
        out.append(0.5 * (a + b))
        m += 1
    return out
