#!/usr/bin/env python3
"""Writes slot archives of older class versions, token by token from the field
lists, for the slot tests. Run from this folder: /usr/bin/python3 make_golden.py"""
import base64


class writer:
    def __init__(self):
        self.out = bytearray(b"22 serialization::archive 3")
        self.space = True

    def token(self, text):
        if self.space:
            self.out += b" "
        self.out += text.encode("ascii")
        self.space = True

    def i(self, *values):
        for v in values:
            self.token(str(int(v)))

    def f(self, *values):
        for v in values:
            self.token("%.9e" % v)

    def ws(self, text):
        units = text.encode("utf-16-le")
        self.token(str(len(units) // 2))
        self.out += b" " + units
        self.space = True

    def record(self, version):
        self.i(0, version)

    def binary(self, data):
        self.out += b"\n\n" + base64.b64encode(data) + b"\n"
        self.space = False


# A standard vector of a class type carries a class record of its own at its first
# occurrence; vectors of primitive items have none.
def parainfos(w, entries):
    w.record(0)
    w.i(len(entries))
    for n, e in enumerate(entries):
        if n == 0:
            w.record(0)
        w.i(e[0], e[1], e[2])
        w.f(e[3], e[4])


def autoparas(w, targets):
    w.record(0)
    w.i(len(targets))
    for n, (index, name) in enumerate(targets):
        if n == 0:
            w.record(0)
        w.i(index)
        w.ws(name)


def program(w, first, version, stored, name="", values=(), types=(), chunk=b"", level=0.0, output_b=0.0):
    if first:
        w.record(version)
    w.i(1 if stored else 0)
    if not stored:
        return
    if version >= 16:
        w.ws("fake")
    w.ws(name)
    w.ws("")
    if version >= 21:
        w.i(0)
    w.i(1, 0)  # with parameters, without settings
    w.i(8)
    w.f(*([0.25] * 8))
    w.i(len(types))
    for t, v in zip(types, values):
        if t == 1:
            w.f(v)
        else:
            w.i(v)
    w.i(len(chunk))
    if chunk:
        w.binary(chunk)
    w.f(level, 0.5, 1.0, 1.0)  # level, pan, input B, input A
    w.i(0, 0)  # mute, solo
    if version >= 2:
        w.i(-1, 0)
    if version >= 3:
        w.f(output_b)
    if version >= 23:
        w.i(1)


def slot(version, program_version, chained, extra):
    w = writer()
    w.record(version)
    w.i(1)
    w.ws("fake")
    w.i(1)
    w.ws("fake")
    w.ws("Old Slot")
    w.i(0, 0, 1 if chained else 0)  # mute, solo, chained
    w.f(1.5, 0.25, 0.75, 0.5)  # level, pan, input B, input A
    w.i(1, 0, 3, 10, 100, 48, 0)  # from track, thru, channel, low, high, root, transpose
    w.record(0)  # rect
    w.record(0)  # point
    w.i(0, 0)
    w.record(0)  # size
    w.i(300, 200)
    w.i(1)  # editor open
    parainfos(w, [(0, 1, 7, 0.2, 0.6), (1, 1, -1, 0.0, 1.0), (2, 2, 11, 0.0, 10.0), (3, 1, 5, 0.0, 1.0)])
    autoparas(w, [(1, "P1")] + [(-1, "")] * 7)
    w.i(2, 128)  # current program, count
    for n in range(128):
        if n == 2:
            program(w, n == 0, program_version, True, "Two", (0.125, 0.5, 7), (1, 1, 2), level=1.0, output_b=0.5)
        else:
            program(w, n == 0, program_version, False)
    extra(w)
    return bytes(w.out)


def v1_extra(w):
    pass


def v12_extra(w):
    w.i(1, 3)  # bank mode, chunk size 3 (dropped: not a VST 2 instance)
    w.binary(b"abc")
    w.f(0.25)  # Output B
    w.i(1, 7)  # input routing
    w.i(2, -1, 63)  # output routing


open("slot_v1.txt", "wb").write(slot(1, 1, True, v1_extra))
open("slot_v12.txt", "wb").write(slot(12, 3, False, v12_extra))
