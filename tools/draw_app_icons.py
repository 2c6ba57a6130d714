#!/usr/bin/env python3
"""Draws the program's own icon into resources/skin/app/."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, rounded, segment, union  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin", "app")
os.makedirs(OUT, exist_ok=True)

BLUE = (0x2f, 0x6f, 0xb3, 255)
WHITE = (255, 255, 255, 255)

for size in (16, 32, 64):
    s = size / 64.0
    c = Canvas(size, size)
    c.fill(rounded(2 * s, 2 * s, 62 * s, 62 * s, 12 * s), BLUE)
    # an envelope: body and flap
    c.fill(rounded(12 * s, 18 * s, 52 * s, 46 * s, 3 * s), WHITE)
    c.fill(union(segment(13 * s, 20 * s, 32 * s, 34 * s, 3.5 * s),
                 segment(51 * s, 20 * s, 32 * s, 34 * s, 3.5 * s)), BLUE)
    c.save(os.path.join(OUT, "logo_%d.png" % size))
print("icons written to", os.path.normpath(OUT))
