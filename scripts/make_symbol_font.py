#!/usr/bin/python3
"""Write resources/TrelvikSymbole.ttf: outline glyphs for the two marks of the status texts.

On Windows the marks come from Segoe UI Emoji. Where that font is missing, Qt's font fallback
looks through every installed font and may reach a bitmap-only colour font such as Noto Color
Emoji, whose GDI font engine Qt builds from outline metrics the font does not have. This small
TrueType font is named after Segoe UI Emoji in the program's font list, so the fallback ends here.

Needs fontTools (Debian: python3-fonttools). Run from anywhere; the font is committed.
"""

import math
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Trelvik Symbole"
UNITS = 1000
ASCENT, DESCENT = 800, -200
ADVANCE = 1000


def clockwise(points):
    # TrueType fills clockwise contours (y up): the shoelace sum is negative for them.
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    return points if area < 0 else list(reversed(points))


def bar(start, end, half_width):
    (x0, y0), (x1, y1) = start, end
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length * half_width, (x1 - x0) / length * half_width
    return [(round(x0 + nx), round(y0 + ny)), (round(x1 + nx), round(y1 + ny)),
            (round(x1 - nx), round(y1 - ny)), (round(x0 - nx), round(y0 - ny))]


def glyph(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        points = clockwise(contour)
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def empty_glyph():
    return TTGlyphPen(None).glyph()


def main():
    # U+2705 heavy check mark, U+274C cross mark.
    check = [(110, 360), (230, 480), (390, 320), (780, 710), (900, 590), (390, 80)]
    cross = [bar((160, 40), (840, 720), 85), bar((160, 720), (840, 40), 85)]
    glyphs = {".notdef": empty_glyph(), "space": empty_glyph(), "check": glyph([check]),
              "cross": glyph(cross)}
    order = list(glyphs)

    builder = FontBuilder(UNITS, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x20: "space", 0x2705: "check", 0x274C: "cross"})
    builder.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        glyf = builder.font["glyf"][name]
        glyf.recalcBounds(builder.font["glyf"])
        metrics[name] = (ADVANCE, getattr(glyf, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT,
                     usWinDescent=-DESCENT, ulUnicodeRange1=0, ulCodePageRange1=1)
    builder.setupPost()

    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources",
                          "TrelvikSymbole.ttf")
    builder.save(os.path.normpath(target))


if __name__ == "__main__":
    main()
