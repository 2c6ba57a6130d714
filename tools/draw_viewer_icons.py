#!/usr/bin/env python3
"""Draws the images of the picture preview into resources/skin/viewer/: the
header mark (a picture in a frame, white for the blue title bar) and the
tab icons (a small picture, blue when its tab is shown, grey otherwise),
and writes resources/skin/viewer.qrc listing them. Standard library only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, polygon, rounded  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(SKIN, "viewer")

WHITE = (255, 255, 255, 255)
BLUE = (0x2d, 0x51, 0x98, 255)
SKY = (0x48, 0x74, 0xce, 255)
GREY = (0x8a, 0x96, 0xa8, 255)
SUN = (0xf5, 0xa6, 0x23, 255)


def picture(w, h, frame, hills, sun, line):
    """A framed landscape: outline, two hills and a sun, inside w x h."""
    c = Canvas(w, h)
    x0, y0, x1, y1 = 1.0, 2.0, w - 1.0, h - 2.0
    c.fill(minus(rounded(x0, y0, x1, y1, 2.5), rounded(x0 + line, y0 + line, x1 - line, y1 - line, 1.5)), frame)
    bx0, by0, bx1, by1 = x0 + line + 1, y0 + line + 1, x1 - line - 1, y1 - line - 1
    bw, bh = bx1 - bx0, by1 - by0
    c.fill(polygon([(bx0, by1), (bx0 + bw * 0.38, by0 + bh * 0.35), (bx0 + bw * 0.66, by1)]), hills)
    c.fill(polygon([(bx0 + bw * 0.45, by1), (bx0 + bw * 0.72, by0 + bh * 0.55), (bx1, by1)]), hills)
    c.fill(circle(bx0 + bw * 0.78, by0 + bh * 0.28, max(1.5, bh * 0.16)), sun)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    images = {
        "tavix_yulan_logo1.png": picture(24, 24, WHITE, WHITE, SUN, 2.0),
        "tavix_yulan_1.png": picture(23, 22, BLUE, SKY, SUN, 1.8),
        "tavix_yulan_2.png": picture(23, 22, GREY, GREY, (0xc4, 0xcb, 0xd6, 255), 1.8),
    }
    for name, canvas in images.items():
        canvas.save(os.path.join(OUT, name))
    with open(os.path.join(SKIN, "viewer.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
        for name in sorted(images):
            f.write("    <file alias=\"%s\">viewer/%s</file>\n" % (name, name))
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
