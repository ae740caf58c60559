#!/usr/bin/python3
"""Independent reference for the built-in filter: the Audio EQ Cookbook biquads with the
filter's parameter mappings, and their impulse responses through scipy.signal.lfilter.

Input lines: type cutoff resonance gain rate samples
Output lines: b0 b1 b2 a1 a2 followed by the impulse response (samples values).
"""
import sys

import numpy as np
from scipy import signal


def coefficients(kind, cutoff, p, gain, fs):
    f0 = min(16000.0 * np.exp(6.2 * (cutoff - 1.0)), 0.49 * fs)
    q = 10.0 * p ** 4 + 0.01
    A = 2.0 ** (2.0 * gain) - 0.99
    w0 = 2.0 * np.pi * f0 / fs
    sn, cs = np.sin(w0), np.cos(w0)
    if kind in (2, 4, 7):
        alpha = sn * np.sinh(np.log(2.0) / 2.0 * q * w0 / sn)
    else:
        alpha = sn / (2.0 * q)
    sa = 2.0 * np.sqrt(A) * alpha
    if kind == 0:
        b, a = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2], [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 1:
        b, a = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2], [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 2:
        b, a = [alpha, 0.0, -alpha], [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 3:
        b, a = [sn / 2, 0.0, -sn / 2], [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 4:
        b, a = [1.0, -2 * cs, 1.0], [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 5:
        b = [A * ((A + 1) - (A - 1) * cs + sa), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - sa)]
        a = [(A + 1) + (A - 1) * cs + sa, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - sa]
    elif kind == 6:
        b = [A * ((A + 1) + (A - 1) * cs + sa), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - sa)]
        a = [(A + 1) - (A - 1) * cs + sa, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - sa]
    else:
        b, a = [1 + alpha * A, -2 * cs, 1 - alpha * A], [1 + alpha / A, -2 * cs, 1 - alpha / A]
    b = np.array(b) / a[0]
    a = np.array(a) / a[0]
    return b, a


for line in sys.stdin:
    if not line.strip():
        continue
    kind, cutoff, p, gain, fs, n = line.split()
    b, a = coefficients(int(kind), float(cutoff), float(p), float(gain), float(fs))
    impulse = np.zeros(int(n))
    impulse[0] = 1.0
    response = signal.lfilter(b, a, impulse)
    values = [b[0], b[1], b[2], a[1], a[2]] + list(response)
    print(" ".join(repr(float(v)) for v in values))
