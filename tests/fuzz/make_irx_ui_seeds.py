#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_irx and fuzz_ui into corpus/<target>/:
well-formed scenarios of each target's input format (see the comment at the
top of fuzz_irx.cpp and fuzz_ui.cpp). Run it again after changing a format."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def le(v):
    return struct.pack("<H", v & 0xFFFF)


# ---------------------------------------------------------------- IRX, IRHKC
def irx_header(model, mode, gesture=0, size_report=0, value1=50, value2=100, mid=0, orient=0, b1=0):
    b0 = model | (mode << 2) | (size_report << 4) | (gesture << 5) | 0x80
    return bytes([b0, b1, value1, value2, 6]) + struct.pack("<i", mid) + bytes([orient])


def irx_report(contacts):
    b = bytearray(64)
    b[0] = 5
    for k, (cid, status, x, y, size) in enumerate(contacts):
        o = 1 + 10 * k
        b[o] = status
        b[o + 1] = cid
        b[o + 2:o + 10] = le(x) + le(y) + le(size) + le(size)
    return bytes([0x00]) + bytes(b)


def hkc_report(status, x, y):
    return bytes([0x00, 1, status]) + le(x) + le(y) + bytes([0])


TIMEOUT, FAIL = bytes([0xE0]), bytes([0xEC])

stroke = b"".join(irx_report([(1, 7, 8000 + 300 * i, 9000, 40)]) for i in range(6)) + irx_report([(1, 0, 0, 0, 0)])
two = b"".join(irx_report([(1, 7, 6000, 8000, 40), (2, 7, 24000, 8000, 40)]) for _ in range(3))
swap = irx_report([(2, 7, 24100, 8000, 40), (1, 0, 0, 0, 0)]) + irx_report([(2, 0, 0, 0, 0), (1, 0, 0, 0, 0)])
put("fuzz_irx", "irx_common", irx_header(0, 0, gesture=1) + stroke + TIMEOUT)
put("fuzz_irx", "irx_full_swap", irx_header(0, 2) + two + swap + two + FAIL)
put("fuzz_irx", "irx_split", irx_header(0, 1, mid=960) + two + stroke)
put("fuzz_irx", "irx_orient", irx_header(0, 3, orient=1) + stroke * 6)
hk = b"".join(hkc_report(1, 8000 + 300 * i, 9000) for i in range(6)) + hkc_report(0, 0, 0)
tray = b"".join(hkc_report(c, 0, 0) for c in (0x0A, 0x0B, 0x0C, 0x0D, 7))
put("fuzz_irx", "irhkc_common", irx_header(1, 0, gesture=1) + hk + tray + TIMEOUT)
put("fuzz_irx", "irhkc_full", irx_header(1, 2) + hk + hk[:40] + FAIL)
put("fuzz_irx", "irhkc_split", irx_header(1, 1, mid=960) + hk + bytes([0xF4, 63]) + hk)


# ---------------------------------------------------------------- UI
def ui_header(mode, online=0, speed=0, keys=0x10, b1=0x10):
    return bytes([mode | (online << 2) | (speed << 4), b1, keys])


def ui_report(event, x, y, q=0xFF, a=None, b=None):
    if a is None:
        r = math.hypot(x, y)
        t = 0.7853975 - math.atan2(x, y)
        a = int(round(r * math.cos(t)))
        b = int(round(r * math.sin(t)))
    return bytes([0x00, 3]) + le(a) + le(b + 0x4000) + bytes([0, event, q])


ui_stroke = b"".join(ui_report(0x60, 12000 + 300 * i, 16000) for i in range(8)) + ui_report(0x61, 0, 0)
ui_edge = (ui_report(0x60, 0, 0, a=0, b=0) + ui_report(0x60, 0, 0, a=0, b=9000) +
           ui_report(0x60, 0, 0, a=0, b=-16384) + ui_report(0x60, 0, 0, a=30000, b=16383, q=0) +
           ui_report(0x61, 0, 0, a=30000, b=-9000, q=0))
buttons = ui_report(0x69, 16000, 16000) * 2 + ui_report(0x65, 16000, 16000) + ui_report(0x61, 16000, 16000)
put("fuzz_ui", "stroke", ui_header(0) + ui_stroke + bytes([0xD0]))
put("fuzz_ui", "edges", ui_header(0, speed=1) + ui_edge + bytes([0xF1]) + ui_edge + bytes([0xE0]))
put("fuzz_ui", "buttons_online", ui_header(0, online=1) + buttons + ui_stroke)
put("fuzz_ui", "orient", ui_header(3, b1=0x01) + ui_stroke[:-11] * 4 + bytes([0xD0]))
