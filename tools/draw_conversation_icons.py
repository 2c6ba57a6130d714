#!/usr/bin/env python3
"""Draws the pictures of the conversation view into
resources/skin/conversation/: the sender portraits lock/pc_touxiang0.png to
lock/pc_touxiang5.png (a person on a disc in the six colours of the
portrait index, as the mail list's locks use them) and the loading picture
loadingContent.gif (a turning ring of dots), and writes
resources/skin/conversation.qrc listing them. Standard library only."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gif import save_gif  # noqa: E402
from png import Canvas, circle, minus, union  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(SKIN, "conversation")

WHITE = (255, 255, 255, 255)
# The portrait colours by index, the same as the mail list's.
AVATAR = [(0x4a, 0x90, 0xe2, 255), (0x50, 0xb8, 0x7a, 255), (0xf0, 0x9a, 0x3e, 255),
          (0xe0, 0x5a, 0x5a, 255), (0x9b, 0x6b, 0xd6, 255), (0x8a, 0x96, 0xa3, 255)]
BLUE = (0x2d, 0x51, 0x98)


def portrait(colour, n=32):
    c = Canvas(n, n)
    half = n / 2.0
    disc = circle(half, half, half - 0.5)
    c.fill(disc, colour)
    head = circle(half, n * 0.38, n * 0.17)
    shoulders = circle(half, n * 0.98, n * 0.36)
    c.fill(lambda x, y: disc(x, y) and union(head, shoulders)(x, y), WHITE)
    return c


def spinner_frame(step, steps=12, n=40):
    """Dot `step` is the darkest; the ones behind it fade towards white."""
    c = Canvas(n, n, (255, 255, 255, 255))
    centre, radius, dot = n / 2.0, n * 0.36, n * 0.085
    for i in range(steps):
        age = (step - i) % steps
        fade = age / float(steps)
        colour = tuple(int(BLUE[k] + (255 - BLUE[k]) * fade * 0.9 + 0.5) for k in range(3)) + (255,)
        a = 2 * math.pi * i / steps - math.pi / 2
        c.fill(circle(centre + radius * math.cos(a), centre + radius * math.sin(a), dot), colour)
    return c


def main():
    os.makedirs(os.path.join(OUT, "lock"), exist_ok=True)
    written = []
    for i, colour in enumerate(AVATAR):
        name = "lock/pc_touxiang%d.png" % i
        portrait(colour).save(os.path.join(OUT, name))
        written.append(name)
    # The spinner's colours: white and the blue faded in 15 steps.
    palette = [tuple(int(BLUE[k] + (255 - BLUE[k]) * t / 15.0 + 0.5) for k in range(3)) for t in range(16)]
    save_gif([spinner_frame(s) for s in range(12)], palette, os.path.join(OUT, "loadingContent.gif"))
    written.append("loadingContent.gif")
    with open(os.path.join(SKIN, "conversation.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
        for name in written:
            f.write("    <file alias=\"%s\">conversation/%s</file>\n" % (name, name))
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
