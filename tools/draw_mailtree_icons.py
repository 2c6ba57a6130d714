#!/usr/bin/env python3
"""Draws the folder-tree images (one per box, grey for an item and blue for
the current one, the archive folder and the generic account icon) into
resources/skin/mailtree/ and writes resources/skin/mailtree.qrc.
Standard library only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, rect, rounded, segment, union, polygon  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(SKIN, "mailtree")
os.makedirs(OUT, exist_ok=True)

GREY = (0x7d, 0x86, 0x91, 255)
BLUE = (0x3a, 0x7b, 0xd5, 255)
WHITE = (255, 255, 255, 255)

written = []


def inbox(c, col):
    c.fill(minus(rounded(1.5, 2, 14.5, 14, 1.5), rect(3, 3.5, 13, 8.5)), col)
    c.fill(segment(8, 3.5, 8, 8.5, 1.4), col)
    c.fill(polygon([(5.5, 7), (10.5, 7), (8, 10)]), col)


def lock(c, col):
    c.fill(minus(rounded(4, 1.5, 12, 10, 4), rounded(5.6, 3.1, 10.4, 10, 2.4)), col)
    c.fill(rounded(2.5, 7, 13.5, 14.5, 1.5), col)
    c.fill(union(circle(8, 10, 1.3), rect(7.4, 10, 8.6, 12.8)), WHITE)


def outbox(c, col):
    c.fill(polygon([(1.5, 8), (14.5, 1.5), (11, 14.5), (8, 10), (1.5, 8)]), col)
    c.fill(segment(14, 2, 8, 10, 1.0), WHITE)


def drafts(c, col):
    c.fill(polygon([(3, 11), (11, 3), (13, 5), (5, 13), (2.5, 13.5)]), col)
    c.fill(segment(2, 15, 14, 15, 1.0), col)


def sent(c, col):
    c.fill(rounded(1.5, 3, 11, 13, 1.2), col)
    c.fill(union(segment(2.5, 4, 6.25, 8, 1.2), segment(10, 4, 6.25, 8, 1.2)), WHITE)
    c.fill(polygon([(10, 6), (15, 10), (10, 14)]), col)


def trash(c, col):
    c.fill(rect(2, 3, 14, 4.6), col)
    c.fill(rect(6, 1.5, 10, 3), col)
    c.fill(minus(polygon([(3.2, 5.5), (12.8, 5.5), (12, 14.5), (4, 14.5)]),
                 union(rect(5.6, 7, 6.6, 13), rect(9.4, 7, 10.4, 13))), col)


def junk(c, col):
    trash(c, col)
    c.fill(union(segment(5, 7.5, 11, 13, 1.3), segment(11, 7.5, 5, 13, 1.3)), WHITE)


def folder(c, col):
    c.fill(polygon([(1.5, 3), (6, 3), (7.5, 4.5), (14.5, 4.5), (14.5, 13.5), (1.5, 13.5)]), col)
    c.fill(rect(2.5, 6, 13.5, 6.8), WHITE)


BOXES = [("shouxiang", inbox), ("jiami", lock), ("fajian", outbox), ("caogao", drafts), ("sent", sent),
         ("yishanchu", trash), ("qlaji", junk), ("wenjian", folder)]

for name, draw in BOXES:
    for suffix, col in (("01", GREY), ("02", BLUE)):
        c = Canvas(16, 16)
        draw(c, col)
        file = "brelmond_%s%s.png" % (name, suffix)
        c.save(os.path.join(OUT, file))
        written.append((file, file))

# Accounts of a domain without an icon of its own: a round envelope badge.
c = Canvas(16, 16)
c.fill(circle(8, 8, 7.5), BLUE)
c.fill(rounded(3.5, 5, 12.5, 11.5, 0.8), WHITE)
c.fill(union(segment(4, 5.6, 8, 8.8, 1.1), segment(12, 5.6, 8, 8.8, 1.1)), BLUE)
c.save(os.path.join(OUT, "generic.png"))
written.append(("icon/generic.png", "generic.png"))

with open(os.path.join(SKIN, "mailtree.qrc"), "w") as f:
    f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
    for alias, name in written:
        f.write('    <file alias="%s">mailtree/%s</file>\n' % (alias, name))
    f.write("  </qresource>\n</RCC>\n")
print("%d images written to %s" % (len(written), os.path.normpath(OUT)))
