#!/usr/bin/env python3
"""Draw the reference portal's pictures into tools/devportal/assets/.

Three truck side views, their number plates and the light company logo. Standard library only;
hard edges and few colours keep every file at a few KB.
"""

import os
import struct
import zlib

# A 5x7 block font with just the characters the plates and the logo need.
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    " ": ["00000"] * 7,
}

CLEAR = (0, 0, 0, 0)
WHITE = (0xFF, 0xFF, 0xFF, 0xFF)
INK = (0x1A, 0x1A, 0x1A, 0xFF)
EU_BLUE = (0x00, 0x33, 0x99, 0xFF)
EU_YELLOW = (0xFF, 0xCC, 0x00, 0xFF)
TYRE = (0x22, 0x22, 0x22, 0xFF)
RIM = (0xB0, 0xB4, 0xB8, 0xFF)
GLASS = (0x9C, 0xC8, 0xE8, 0xFF)
CHASSIS = (0x3A, 0x3A, 0x3A, 0xFF)
LAMP = (0xFF, 0xD2, 0x4A, 0xFF)


class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.w, self.h = width, height
        self.px = [fill] * (width * height)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            row = y * self.w
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[row + x] = colour

    def circle(self, cx, cy, r, colour):
        for y in range(max(0, cy - r), min(self.h, cy + r + 1)):
            for x in range(max(0, cx - r), min(self.w, cx + r + 1)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.px[y * self.w + x] = colour

    def text(self, x, y, text, sx, sy, colour):
        """Block letters, `sx` by `sy` pixels per font dot, one dot of space between letters."""
        for ch in text:
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + col * sx, y + row * sy, x + (col + 1) * sx, y + (row + 1) * sy, colour)
            x += 6 * sx

    def png(self):
        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for r, g, b, a in self.px[y * self.w:(y + 1) * self.w]:
                raw += bytes((r, g, b, a))
        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def text_width(text, sx):
    return len(text) * 6 * sx - sx


def truck(body, stripe):
    """Side view facing right: box trailer, cab, chassis and three axles on 300x200."""
    c = Canvas(300, 200)
    c.rect(14, 40, 196, 140, body)             # box body
    c.rect(14, 112, 196, 120, stripe)          # company stripe
    c.rect(14, 140, 284, 150, CHASSIS)         # frame rail
    c.rect(204, 62, 276, 144, body)            # cab
    c.rect(204, 46, 262, 62, body)             # roof spoiler
    c.rect(236, 70, 270, 98, GLASS)            # side window
    c.rect(208, 70, 230, 120, stripe)          # door edge
    c.rect(276, 118, 288, 140, CHASSIS)        # bumper
    c.rect(278, 106, 286, 114, LAMP)           # headlamp
    for wx in (56, 96, 244):
        c.circle(wx, 152, 22, TYRE)
        c.circle(wx, 152, 10, RIM)
    return c


def plate(text):
    """A white plate with the blue country strip, 400x100."""
    c = Canvas(400, 100, INK)
    c.rect(4, 4, 396, 96, WHITE)
    c.rect(4, 4, 44, 96, EU_BLUE)
    for dx, dy in ((0, -16), (8, -14), (14, -8), (16, 0), (14, 8), (8, 14),
                   (0, 16), (-8, 14), (-14, 8), (-16, 0), (-14, -8), (-8, -14)):
        c.circle(24 + dx, 34 + dy, 2, EU_YELLOW)
    c.text(19, 64, "D", 2, 3, WHITE)
    sx, sy = 6, 9
    x = 44 + (352 - text_width(text, sx)) // 2
    c.text(x, 50 - 7 * sy // 2, text, sx, sy, INK)
    return c


def logo():
    """Light wordmark with a small truck above it, for dark backgrounds, 316x190."""
    light = (0xF4, 0xF6, 0xF8, 0xFF)
    accent = (0xF2, 0x9B, 0x1D, 0xFF)
    c = Canvas(316, 190)
    c.rect(98, 20, 178, 76, light)             # trailer
    c.rect(184, 38, 218, 84, light)            # cab
    c.rect(200, 44, 214, 58, CLEAR)            # window
    c.rect(98, 78, 222, 84, light)             # frame
    for wx in (118, 146, 204):
        c.circle(wx, 88, 10, accent)
    c.rect(106, 44, 170, 52, accent)           # stripe on the trailer
    word = "TRELVIK"
    c.text((316 - text_width(word, 6)) // 2, 116, word, 6, 6, light)
    c.rect((316 - text_width(word, 6)) // 2, 170, (316 + text_width(word, 6)) // 2, 174, accent)
    return c


ASSETS = {
    "truck_scania.png": lambda: truck((0xC8, 0x1E, 0x1E, 0xFF), (0xF2, 0xF2, 0xF2, 0xFF)),
    "truck_volvo.png": lambda: truck((0x1F, 0x4E, 0x8C, 0xFF), (0xE8, 0xB0, 0x20, 0xFF)),
    "truck_man.png": lambda: truck((0xDD, 0xDF, 0xE2, 0xFF), (0x2A, 0x5C, 0x3A, 0xFF)),
    "plate_hamburg.png": lambda: plate("HH TV 450"),
    "plate_muenchen.png": lambda: plate("M TV 160"),
    "plate_frankfurt.png": lambda: plate("F TV 480"),
    "logohell.png": logo,
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "assets")
    os.makedirs(out, exist_ok=True)
    for name, draw in ASSETS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
