#!/usr/bin/env python3
"""Draws the tick that marks the current choice in the mail page's layout
and language submenus (resources/skin/menus/) and writes
resources/skin/menus.qrc listing it. Standard library only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, segment, union  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")


def tick(path):
    c = Canvas(16, 16)
    c.fill(union(segment(3, 8.5, 6.5, 12, 2.2), segment(6.5, 12, 13, 4, 2.2)), (38, 132, 224, 255))
    c.save(path)


def main():
    folder = os.path.join(SKIN, "menus")
    os.makedirs(folder, exist_ok=True)
    name = "brelmond_tck_gouxuan.png"
    tick(os.path.join(folder, name))
    with open(os.path.join(SKIN, "menus.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
        f.write('    <file alias="%s">menus/%s</file>\n' % (name, name))
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
