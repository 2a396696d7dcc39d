#!/usr/bin/env python3
"""Designs the three half-band stages of engine/HalfbandStage.cpp (rate change
by 8) and prints their all-pass coefficients with what each stage achieves.

Each stage is an elliptic low-pass of odd order whose poles lie on the
imaginary axis: the half-band case, where the stopband edge mirrors the
passband edge about a quarter of the rate. Its poles +-j sqrt(a) give the
all-pass coefficients a, taken in turn (smallest first) by the two branches of
H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2. The stopband attenuation that puts the
poles on the axis is found by search.

Needs numpy and scipy (Debian: python3-scipy). Not part of the build.

    tools/halfbands/design.py
"""
import argparse
import struct

import numpy as np
from scipy import signal


def as_float(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def response(coefficients, w):
    """H at angular frequencies w (radians per sample at the stage's higher rate)."""
    z2 = np.exp(-2j * w)
    branch = [np.ones_like(z2), np.ones_like(z2)]
    for i, a in enumerate(sorted(coefficients)):
        branch[i % 2] = branch[i % 2] * (a + z2) / (1 + a * z2)
    return 0.5 * (branch[0] + branch[1] * np.exp(-1j * w))


def halfband(order, pass_edge):
    """All-pass coefficients of the half-band elliptic design; pass_edge in
    cycles per sample at the higher rate."""
    best = None
    for stop_db in np.linspace(30, 160, 1301):
        ripple_db = -10 * np.log10(1 - 10 ** (-stop_db / 10))  # power complementary
        try:
            _, poles, _ = signal.ellip(order, ripple_db, stop_db, 2 * pass_edge, output="zpk")
        except ValueError:
            continue
        off_axis = np.max(np.abs(poles.real))
        if best is None or off_axis < best[0]:
            best = (off_axis, poles)
    poles = best[1]
    return sorted({round(abs(p.imag) ** 2, 12) for p in poles if abs(p.imag) > 1e-9})


# (what, order, passband edge at the higher rate): the last stage sets the
# band, flat to 22.1 kHz and stopped from 25.9 kHz at 96 kHz; the first two
# pass up to 25.9 kHz and stop what would fold onto it.
STAGES = (
    ("384 -> 192 kHz", 5, 25900 / 384000),
    ("192 -> 96 kHz", 7, 25900 / 192000),
    ("96 -> 48 kHz", 15, 22100 / 96000),
)

argparse.ArgumentParser(description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()

for what, order, edge in STAGES:
    coefficients = [as_float(a) for a in halfband(order, edge)]
    stop = np.linspace(2 * np.pi * (0.5 - edge), np.pi, 4000)
    passband = np.linspace(0, 2 * np.pi * edge, 2000)
    print(f"{what}: order {order}, stopband {20 * np.log10(np.max(np.abs(response(coefficients, stop)))):.1f} dB, "
          f"passband within {-20 * np.log10(np.min(np.abs(response(coefficients, passband)))):.1e} dB")
    print("  A0:", ", ".join(f"{a:.9g}f" for a in coefficients[0::2]))
    print("  A1:", ", ".join(f"{a:.9g}f" for a in coefficients[1::2]))
