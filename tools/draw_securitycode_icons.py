#!/usr/bin/env python3
"""Draws the images of the security-code dialogs into
resources/skin/securityCode/ and writes resources/skin/securityCode.qrc:
the mark in front of an error tip (a red disc with a white exclamation
mark). The dialogs' frame, header and close button use the images of the
window and the message box."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, segment  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(ROOT, "securityCode")
os.makedirs(OUT, exist_ok=True)

RED = (0xf2, 0x55, 0x55, 255)
WHITE = (255, 255, 255, 255)

written = []


def save(c, name):
    c.save(os.path.join(OUT, name))
    written.append(name)


def error_mark(size):
    c = Canvas(size, size)
    r = size / 2
    c.fill(circle(r, r, r - 0.5), RED)
    stroke = size * 0.14
    c.fill(segment(r, size * 0.24, r, size * 0.58, stroke), WHITE)
    c.fill(circle(r, size * 0.75, stroke * 0.6), WHITE)
    return c


save(error_mark(16), "cuowu.png")

with open(os.path.join(ROOT, "securityCode.qrc"), "w") as f:
    f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
    for name in sorted(written):
        f.write('    <file alias="%s">securityCode/%s</file>\n' % (name, name))
    f.write("  </qresource>\n</RCC>\n")
print("wrote", ", ".join(written))
