#!/usr/bin/env python3
"""Values of the microphysics formulas worked out outside the program.

Each formula is evaluated with mpmath in 256-bit arithmetic from the
expression given in src/microphysics/formulas.h and spectra.cpp; every
constant and argument is taken as the double its decimal literal denotes
(Python's float), so the only difference from the program is the rounding of
its double arithmetic. The results are printed rounded to the nearest double,
to paste into the tests as literals.

    python3 tests/microphysics/independent_values.py
"""

from mpmath import mp, mpf, exp, log10, sqrt, fabs

mp.prec = 256

# The constants of formulas.h, as doubles.
LV_CP = mpf(2488.557213930348)
LS_CP = mpf(2832.8358208955224)
LF_CP = mpf(333.23383084577114)
LV2 = mpf(6255001000000.0)
LS2 = mpf(8105409000000.0)
Q_MIN = mpf(1e-10)
ONE_THIRD = mpf(0.3333333432674408)
G_WARM, T0_WARM = mpf(237.29), mpf(273.15)
G_COLD, T0_COLD = mpf(237.27999999999997), mpf(273.14)


def f(x):
    return mpf(x)


def qsw(t, p, t0):
    t, p, t0 = f(t), f(p), f(t0)
    return exp(f(17.27) * (t - t0) / (t - f(35.86))) * f(3.8) / p


def qsi(t, p):
    t, p = f(t), f(p)
    return exp(f(21.87) * (t - f(273.14)) / (t - f(8.0))) * f(3.8) / p


def adjustment(qv, qs, t, g, dt):
    qv, qs, t, g, dt = map(f, (qv, qs, t, g, dt))
    d = t - f(35.86)
    return ((qv - qs) / (1 + qs * LV_CP * f(17.27) * g / (d * d))) / dt


def growth(n, r, re, t, q, qs, l2, rho, ka, dv):
    n, r, re, t, q, qs, l2, rho, ka, dv = map(f, (n, r, re, t, q, qs, l2, rho, ka, dv))
    return ((1 + f(0.22) * sqrt(re)) * (n / rho) * 4 * f(3.14) * r * (q / qs - 1) /
            (l2 / (ka * f(10000.0) * f(461.5) * (t * t)) + 1 / (rho * qs * dv)))


def accretion(qr, nr, rr, rc, vc, vr, qc):
    qr, nr, rr, rc, vc, vr, qc = map(f, (qr, nr, rr, rc, vc, vr, qc))
    return nr * f(3.14) * f(0.98) * (rr + rc) ** 2 * fabs(vc - vr) * qc * f(0.98)


def autoconversion(qc, rho):
    qc, rho = f(qc), f(rho)
    return (qc - f(5e-07) / rho) * f(0.001)


def melting(qh, reh, t, rho):
    qh, reh, t, rho = map(f, (qh, reh, t, rho))
    return (1 + f(0.22) * sqrt(reh)) * f(0.0647) * f(7.26e-07) * (t - f(273.14)) * sqrt(rho * qh) / rho


def riming(qh, loss, nh, eff, rh, rc, vc, vh, qc):
    qh, loss, nh, eff, rh, rc, vc, vh, qc = map(f, (qh, loss, nh, eff, rh, rc, vc, vh, qc))
    return (1 - loss) * (nh * f(3.14) * eff * (rh + rc) ** 2 * fabs(vc - vh) * qc)


def bigg(qr, t, rho):
    qr, t, rho = map(f, (qr, t, rho))
    return qr ** f(1.75) * ((exp(f(0.66) * (f(273.16) - t)) - 1) * f(0.01770182) * rho ** f(0.75))


def freezing(qr, t, rho, dt):
    qr, t, rho, dt = map(f, (qr, t, rho, dt))
    if not qr - Q_MIN > 0:
        return mpf(0)
    if t <= f(238.16):
        return qr / dt
    if t > f(263.16):
        return mpf(0)
    b = bigg(qr, t, rho)
    return qr / dt if b >= qr / dt else b


def reynolds(x):
    x = f(x)
    if x <= 120:
        return x / 24 - f(0.00023363) * x ** 2 + f(2.05e-06) * x ** 3 - f(6.9105e-09) * x ** 4
    y = log10(x)
    w = (f(0.986) * y - f(1.29536)) - f(0.046677) * y ** 2 + f(0.0011235) * y ** 3
    return mpf(10) ** w


def fall(x, r, nu):
    re = reynolds(x)
    return re, f(nu) * re / f(r) * f(0.5)


def spectrum(intercept, particle_density, rho, q, best_number_factor):
    """Slope, number, mean-mass radius and Best number of an exponential spectrum."""
    slope = (f(particle_density) * f(3.14) * f(intercept) / (f(rho) * f(q))) ** f(0.25)
    number = f(intercept) / slope
    radius = (f(0.75) / slope ** 3) ** ONE_THIRD
    best = radius ** 3 * f(4105.014) * f(best_number_factor) * f(particle_density)
    return slope, number, radius, best


def textbook_growth(n, r, re, t, q, qs, latent_heat_erg_per_g, rho, ka, dv):
    """Diffusional growth with the heat-conduction term in cgs throughout:
    L^2 / (K Rv T^2) with L in erg/g and Rv = 4.615e6 erg/(g K)."""
    n, r, re, t, q, qs, lat, rho, ka, dv = map(mpf, (n, r, re, t, q, qs, latent_heat_erg_per_g, rho, ka, dv))
    rv = mpf("4.615e6")
    return ((1 + f(0.22) * sqrt(re)) * (n / rho) * 4 * f(3.14) * r * (q / qs - 1) /
            (lat ** 2 / (ka * rv * t * t) + 1 / (rho * qs * dv)))


def buck_water(tc):
    """Saturation vapour pressure over water, hPa (Buck 1981, 'ew1')."""
    t = mpf(tc)
    return mpf("6.1121") * exp((mpf("18.678") - t / mpf("234.5")) * (t / (mpf("257.14") + t)))


def buck_ice(tc):
    """Saturation vapour pressure over ice, hPa (Buck 1981, 'ei1')."""
    t = mpf(tc)
    return mpf("6.1115") * exp((mpf("23.036") - t / mpf("333.7")) * (t / (mpf("279.82") + t)))


def show(name, value):
    print(f"{name} = {float(value)!r}")


def formulas():
    print("# formulas_test.cpp: IndependentValues")
    show("qsw(293.15, 1000, warm)", qsw(293.15, 1000, T0_WARM))
    show("qsw(253.15, 600, cold)", qsw(253.15, 600, T0_COLD))
    show("qsw(303.15, 850, warm)", qsw(303.15, 850, T0_WARM))
    show("qsi(253.15, 600)", qsi(253.15, 600))
    show("qsi(233.15, 400)", qsi(233.15, 400))
    show("adjustment(0.016, 0.0145, 293.15, warm, 2)", adjustment(0.016, 0.0145, 293.15, G_WARM, 2))
    show("adjustment(0.002, 0.0025, 260, cold, 10)", adjustment(0.002, 0.0025, 260, G_COLD, 10))
    show("growth rain", growth(0.005, 0.03, 100, 285, 0.008, 0.0095, LV2, 0.001, 2570, 0.25))
    show("growth hail", growth(0.001, 0.2, 1000, 255, 0.0013, 0.0012, LS2, 0.0007, 1980, 0.3))
    show("accretion", accretion(1e-3, 0.005, 0.03, 0.001, 0, 500, 1e-3))
    show("autoconversion", autoconversion(1e-3, 0.0007))
    show("melting", melting(2e-3, 900, 280, 0.001))
    show("riming", riming(1e-3, 0.1, 0.001, 0.8, 0.2, 0.001, 0, 1000, 1e-3))
    show("freezing(1e-4, 263.16, 0.0007, 60)", freezing(1e-4, 263.16, 0.0007, 60))
    show("freezing(2e-5, 255, 0.0008, 20)", freezing(2e-5, 255, 0.0008, 20))
    for x, r, nu in [(50, 0.01, 0.16), (120, 0.05, 0.2), (1000, 0.05, 0.2), (1e5, 0.2, 0.15)]:
        re, v = fall(x, r, nu)
        show(f"fall({x}, {r}, {nu}).re", re)
        show(f"fall({x}, {r}, {nu}).v", v)


def spectra():
    print("# spectra_test.cpp: IndependentValues (rho 0.0009, nu 0.18, factor 87370)")
    for name, n0, dens, q in [("rain", 0.16, 1.0, 1.2e-3), ("hail", 0.0003, 0.8, 2.5e-3)]:
        slope, number, radius, best = spectrum(n0, dens, 0.0009, q, 87370.0)
        show(f"{name}.slope", slope)
        show(f"{name}.number", number)
        show(f"{name}.radius", radius)
        show(f"{name}.best", best)
        re, v = fall(best, radius, 0.18)
        show(f"{name}.reynolds", re)
        show(f"{name}.fall_speed", v)


def warm_supersaturated():
    """warm_rates_test.cpp, case Supersaturated (with the Level defaults)."""
    print("# warm_rates_test.cpp: Supersaturated")
    t, p, qv, qc, qr, qh, rho = 275, 700, 0.006217, 0.002, 1e-9, 2e-6, 0.001
    nr, rr, vr, reh, rc, vc, dt = 0.001, 0.005, 500, 100, 0.001, 0, 20
    qs = qsw(t, p, T0_WARM)
    show("hail_melting", melting(qh, reh, t, rho))
    show("accretion", accretion(qr, nr, rr, rc, vc, vr, qc))
    show("autoconversion", autoconversion(qc, rho))
    show("condensation", adjustment(qv, qs, t, G_WARM, dt))


def cold_deposition():
    """cold_rates_test.cpp, case A_DepositionAndCondensation: case A, still
    supersaturated after the riming heat, deposition, then condensation."""
    print("# cold_rates_test.cpp: A_DepositionAndCondensation")
    t, p, qv, qc, qr, qh = f(250), 500, 0.001199, 1e-3, 5e-5, 2e-6
    rho, dv, ka = 0.0007, 0.3, 2150
    nr, rr, vr = 0.005, 0.03, 500
    nh, rh, reh, vh = 0.001, 0.1, 3000, 300
    rc, vc, fl, dt, eff = 0.001, 0, 0.1, 10, 0.8
    frz = freezing(qr, t, rho, dt)
    t2 = frz * LF_CP * dt + t
    assert qv - qsw(t2, p, T0_COLD) > 0
    acc = accretion(qr, nr, rr, rc, vc, vr, qc)
    rim = riming(qh, fl, nh, eff, rh, rc, vc, vh, qc)
    t3 = rim * LF_CP * dt + t2
    assert qv - qsw(t3, p, T0_COLD) > 0
    aut = autoconversion(qc, rho)
    dep = growth(nh, rh, reh, t3, qv, qsi(t3, p), LS2, rho, ka, dv)
    t4 = dep * LS_CP * dt + t3
    qs4 = qsw(t4, p, T0_COLD)
    assert qv - qs4 > 0
    cond = adjustment(qv, qs4, t4, G_COLD, dt)
    for name, v in [("rain_freezing", frz), ("accretion", acc), ("riming", rim), ("autoconversion", aut),
                    ("hail_deposition", dep), ("condensation", cond)]:
        show(name, v)


def physical_references():
    print("# formulas_test.cpp: saturation vapour pressure, Buck (1981), hPa")
    for tc in (-20, -10, 0, 10, 20, 30):
        show(f"water {tc} C", buck_water(tc))
    for tc in (-30, -20, -10):
        show(f"ice {tc} C", buck_ice(tc))
    print("# formulas_test.cpp: diffusional growth with the heat conduction in cgs")
    lv, ls = mpf("2.501e10"), mpf("2.847e10")
    show("rain 253.15 K", textbook_growth(0.003, 0.05, 200, 253.15, 0.8 * 0.0017, 0.0017, lv, 0.00069, 2040, 0.38))
    show("rain 273.15 K", textbook_growth(0.003, 0.05, 200, 273.15, 0.8 * 0.00475, 0.00475, lv, 0.00102, 2380, 0.275))
    show("rain 293.15 K", textbook_growth(0.003, 0.05, 200, 293.15, 0.8 * 0.0145, 0.0145, lv, 0.00119, 2720, 0.25))
    show("hail 253.15 K", textbook_growth(0.0005, 0.2, 2000, 253.15, 0.8 * 0.0014, 0.0014, ls, 0.00069, 2040, 0.38))


if __name__ == "__main__":
    formulas()
    spectra()
    warm_supersaturated()
    cold_deposition()
    physical_references()
