#!/usr/bin/env python3
"""Writes the recordings of the models whose reports are laid out as those of
a model that has a demo recording already: the same touches, with the
model's name, USB ids and, where the model carries one, its frame's contact
count byte.

    python3 tests/recordings/make_model_variants.py

Each written recording needs its expectation (board code on the first line):
run the recordings test with ZT_UPDATE_EXPECT=1 once, then check it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# (written file, source recording, board code, name, vendor:product, count byte or None)
VARIANTS = [
    ("zez-irqt", "zez-demo", 13, "IRQT touch frame", "1314 1136", None),
    ("zez-irqh", "zez-demo", 14, "IRQH touch frame", "1314 110a", 62),
    ("zez-irq16", "zez-demo", 15, "IRQ16 touch frame", "1314 1116", 61),
    ("irx-11", "irx-demo", 11, "IRX touch frame", "1314 1105", None),
    ("etp-25", "etpd-demo", 25, "ETP pen board", "2207 0002", None),
    ("etp-26", "etpd-demo", 26, "ETPD pen board", "2207 0002", None),
]


def variant(src, code, name, ids, count_byte):
    out = ["# %s, board code %d: the touches of %s.hidrec (written by make_model_variants.py)"
           % (name, code, src)]
    with open(os.path.join(HERE, src + ".hidrec")) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("N:"):
                line = "N: " + name
            elif line.startswith("I:"):
                line = "I: 3 " + ids
            elif line.startswith("E:") and count_byte is not None:
                head, rest = line.split(" ", 2)[:2], line.split(" ", 2)[2]
                n = int(rest.split(" ", 1)[0])
                data = rest.split(" ", 1)[1].split()
                if n > count_byte:
                    # One contact in every report of the demo.
                    data[count_byte] = "01"
                line = " ".join(head + [str(n)] + data)
            elif line.startswith("#") and "written by" in line:
                continue
            out.append(line)
    return "\n".join(out) + "\n"


def main():
    for target, src, code, name, ids, count_byte in VARIANTS:
        with open(os.path.join(HERE, target + ".hidrec"), "w") as f:
            f.write(variant(src, code, name, ids, count_byte))
        expect = os.path.join(HERE, target + ".expect")
        if not os.path.exists(expect):
            with open(expect, "w") as f:
                f.write("board %d\n" % code)


if __name__ == "__main__":
    main()
