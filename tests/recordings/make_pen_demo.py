#!/usr/bin/env python3
"""Writes the pen boards' demo recordings (et-demo, etpd-demo, ps-demo,
psd-demo) in hid-recorder text: a stroke, a pen button or key, a second
stroke. The reports are whole 10-byte HID reports: the two header bytes the
boards send (02 08), then the 8 bytes the device layer hands to the worker."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def seal(b):
    b = list(b) + [0] * (8 - len(b))
    x = 0
    for v in b[:7]:
        x ^= v
    b[7] = x
    return b


def et(pen, code, x, y):
    return seal([pen, 0, code, x >> 6, x & 0x3F, y >> 6, y & 0x3F])


def etpd(pen, code, x, y):
    x, y = 16384 - x, 16384 - y
    return seal([pen, 0, code, x >> 7, x & 0x7F, y >> 7, y & 0x7F])


def ps(pen, code, x, y):
    return seal([pen, 0, code, y >> 6, y & 0x3F, x >> 6, x & 0x3F])


def write(name, title, vid_pid, parts):
    t = 0.1
    lines = ["# %s (written by make_pen_demo.py)" % title, "N: %s" % title, "I: 3 %s" % vid_pid,
             "R: 33 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 0a 09 01 81 02 95 0a 09 01 91 02 95 0a "
             "09 01 b1 02 c0"]
    for comment, reports in parts:
        lines.append("# " + comment)
        for r in reports:
            r = [0x02, 0x08] + r
            lines.append("E: %06d.%06d 10 %s" % (int(t), int(round((t % 1) * 1e6)), " ".join("%02x" % v for v in r)))
            t += 0.005
        t += 0.3
    with open(os.path.join(HERE, name + ".hidrec"), "w") as f:
        f.write("\n".join(lines) + "\n")


write("et-demo", "ET pen board", "2207 0002", [
    ("a stroke of the first pen, lifted further on", [et(0xEE, 0x51, 1500 + 50 * i, 2000) for i in range(8)]
     + [et(0xEE, 0x61, 2000, 2100)]),
    ("the front button, then a stroke of the other pen (the same pointer)",
     [et(0xEE, 0x85, 2000, 2000), et(0xEE, 0x61, 2000, 2000)]
     + [et(0xAA, 0x51, 2500, 2500 + 40 * i) for i in range(5)] + [et(0xAA, 0x61, 2500, 2700)]),
])

write("etpd-demo", "ETPD pen board", "2207 0002", [
    ("a stroke of the first pen", [etpd(0xEE, 0x81, 6000 + 300 * i, 8000) for i in range(8)]
     + [etpd(0xEE, 0x83, 8100, 8000)]),
    ("a stroke of the second pen (the same pointer outside the dual modes)",
     [etpd(0xAA, 0x81, 9000, 7000 + 200 * i) for i in range(5)] + [etpd(0xAA, 0x83, 9000, 8000)]),
    ("a tap near the corner of the board, and a corrupt report",
     [etpd(0xEE, 0x81, 1, 1), etpd(0xEE, 0x83, 1, 1), [0xEE, 0, 0x81, 1, 2, 3, 4, 0]]),
])

write("ps-demo", "PS pressure board", "2207 0002", [
    ("a contact value, a stroke", [seal([0xAA, 0, 0x50, 0, 200, 0])]
     + [ps(0xAA, 0x51, 1500 + 60 * i, 2000) for i in range(8)] + [ps(0xAA, 0x61, 1980, 2000)]),
    ("a stroke", [ps(0xEE, 0x51, 2500, 1500 + 60 * i) for i in range(6)] + [ps(0xEE, 0x61, 2500, 1800)]),
])

write("psd-demo", "PSD pressure board", "2207 0002", [
    ("a stroke with a lift report", [ps(0xAA, 0x51, 1500 + 60 * i, 2000) for i in range(8)]
     + [ps(0xAA, 0x61, 1980, 2000)]),
    ("a stroke without one: the release timer ends it",
     [ps(0xAA, 0x62, 2500, 1500 + 60 * i) for i in range(6)] + [ps(0xAA, 0x61, 2500, 1800)]),
])
