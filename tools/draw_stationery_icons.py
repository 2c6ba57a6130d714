#!/usr/bin/env python3
"""Draws the images of the stationery picker into resources/skin/stationery/:
the no-paper tile and the selection mark of a chosen tile."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, rect, rounded, segment, union  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin", "stationery")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
NAVY = (0x2d, 0x51, 0x98, 255)
PALE = (0xf3, 0xf5, 0xf9, 255)
LINE = (0xc9, 0xd3, 0xe3, 255)
GREY = (0x9a, 0xa8, 0xbd, 255)


def out(name):
    return os.path.join(OUT, name)


def no_paper():
    """A blank sheet with ruled lines, crossed by a "none" sign."""
    c = Canvas(100, 100)
    c.fill(rounded(0, 0, 100, 100, 5), PALE)
    c.fill(rounded(22, 14, 78, 86, 2), LINE)
    c.fill(rounded(23, 15, 77, 85, 2), WHITE)
    for y in range(28, 80, 9):
        c.fill(rect(30, y, 70, y + 1.2), LINE)
    ring = minus(circle(50, 50, 21), circle(50, 50, 17))
    c.fill(union(ring, segment(36, 64, 64, 36, 4)), GREY)
    c.save(out("brelmond_writting_paper0.png"))


def select_mark():
    """A navy disc with a white tick and a white rim, 25 x 25."""
    c = Canvas(25, 25)
    c.fill(circle(12.5, 12.5, 12.4), WHITE)
    c.fill(circle(12.5, 12.5, 11), NAVY)
    c.fill(union(segment(7, 13, 11, 17, 2.6), segment(11, 17, 18.5, 8.5, 2.6)), WHITE)
    c.save(out("brelmond_writting_paper_select.png"))


if __name__ == "__main__":
    no_paper()
    select_mark()
