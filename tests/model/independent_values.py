#!/usr/bin/env python3
"""Values of the model's initial state worked out outside the program.

The properties of air at the ground level of model_tests.cpp's column
(300 K, specific humidity 0.012, 1000 hPa, a surface pressure of 1000 hPa),
evaluated with mpmath in 256-bit arithmetic from the expressions of
src/model/initial_state.cpp and src/common/thermo.h, every constant and
argument taken as the double its literal denotes (Python's float); the
results are printed rounded to the nearest double.

    python3 tests/model/independent_values.py
"""

from mpmath import mp, mpf, exp

mp.prec = 256


def f(x):
    return mpf(x)


def saturation_humidity(t, p):  # "formula S", kg/kg
    t, p = f(t), f(p)
    return f(3.8) / p * exp(f(17.27) * (t - f(273.15)) / (t - f(35.86)))


def relative_humidity(q, t, p):  # Magnus vapour pressure, a fraction
    q, t, p = f(q), f(t), f(p)
    r = q / f(0.622)
    e = r * p / (r * f(0.378) + 1)
    e_s = f(6.108) * exp(f(17.5687) * (t - f(273.15)) / ((t - f(273.15)) + f(241.9)))
    return e / e_s


def show(name, value):
    print(f"{name} = {float(value)!r}")


def ground_level():
    t, q, p, p_surface = f(300), f(0.012), f(1000), f(1000)
    t_c = t - f(273.15)
    qs = saturation_humidity(t, p)
    tv = (1 + f(0.608) * q) * t
    rho = p * 100 / (tv * f(287.0))
    rho_cgs = rho * f(0.001)
    mu = (t / f(296.16)) ** f(1.5) * (f(0.07626132000000001) / (t + f(120.0)))
    nu = mu / rho_cgs
    print("# model_tests.cpp: InitialState, the ground level")
    show("saturation humidity", qs)
    show("virtual temperature", tv)
    show("air density", rho)
    show("dynamic viscosity", mu)
    show("kinematic viscosity", nu)
    show("Best number factor", 8 / (rho_cgs * f(3.14) * nu ** 2))
    show("vapour diffusivity", (t_c * f(0.0015) + f(0.22)) * p_surface / p)
    show("thermal conductivity", (t_c * f(0.017) + f(2.38)) * 1000)
    show("humidity from the relative humidity", relative_humidity(q, t, p) * qs)


if __name__ == "__main__":
    ground_level()
