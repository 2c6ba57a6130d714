#!/usr/bin/env python3
"""Draws the mail page's generic account picture (an envelope in a blue
disc, for accounts whose domain has no picture of its own) into
resources/skin/mailpage/ and writes resources/skin/mailpage.qrc.
Standard library only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, rect, segment, union  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(SKIN, "mailpage")
os.makedirs(OUT, exist_ok=True)

BLUE = (0x3a, 0x7b, 0xd5, 255)
WHITE = (255, 255, 255, 255)


def account_generic(size=32):
    c = Canvas(size, size)
    s = size / 32.0
    c.fill(circle(16 * s, 16 * s, 15.5 * s), BLUE)
    body = rect(8 * s, 10.5 * s, 24 * s, 21.5 * s)
    flap = union(segment(8.5 * s, 11 * s, 16 * s, 17 * s, 1.6 * s),
                 segment(23.5 * s, 11 * s, 16 * s, 17 * s, 1.6 * s))
    c.fill(minus(body, flap), WHITE)
    return c


def main():
    name = "brelmond_account_generic.png"
    account_generic().save(os.path.join(OUT, name))
    with open(os.path.join(SKIN, "mailpage.qrc"), "w") as qrc:
        qrc.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
        qrc.write('    <file alias="%s">mailpage/%s</file>\n' % (name, name))
        qrc.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
