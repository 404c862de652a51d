#!/usr/bin/env python3
"""Draw the Trelvik Telemetrie icon and write resources/logo.ico and logo.png.

Standard library only so the icon can be regenerated on any build machine.
"""

import math
import os
import struct
import zlib

BLUE = (0x1F, 0x6A, 0xA5)
LIGHT = (0xDC, 0xE4, 0xEE)
ICO_SIZES = (16, 24, 32, 48, 64, 256)

# Coordinates below are in units of one icon edge (0..1), y pointing down.


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0, y0, x1, y1)


def circle(cx, cy, r):
    def inside(x, y):
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (cx - r, cy - r, cx + r, cy + r)


def polyline(points, half_width):
    segs = list(zip(points, points[1:]))

    def inside(x, y):
        for (ax, ay), (bx, by) in segs:
            dx, dy = bx - ax, by - ay
            t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
            t = min(max(t, 0.0), 1.0)
            if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half_width ** 2:
                return True
        return False
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs) - half_width, min(ys) - half_width,
                    max(xs) + half_width, max(ys) + half_width)


def cab(x0, y0, x1, y1, r, slant):
    # Raked windscreen: the front edge leans back by `slant` at the roof.
    body, _ = rounded_rect(x0, y0, x1, y1, r)

    def inside(x, y):
        if not body(x, y):
            return False
        front = x1 - slant * (1.0 - (y - y0) / (y1 - y0))
        return x <= front
    return inside, (x0, y0, x1, y1)


def layers_for(size):
    """Return [(colour, shape)] painted in order; small sizes get fewer details."""
    px = 1.0 / size
    if size <= 16:
        # Hand-fitted to the 16 px grid so edges land on pixel boundaries.
        g = 1.0 / 16
        return [
            (BLUE, rounded_rect(0, 0, 1, 1, 3 * g)),
            (LIGHT, rounded_rect(2 * g, 2 * g, 9 * g, 9 * g, 0.5 * g)),
            (LIGHT, cab(10 * g, 4 * g, 14 * g, 9 * g, 0.5 * g, 1 * g)),
            (BLUE, rounded_rect(11 * g, 5 * g, 13 * g, 7 * g, 0)),
            (LIGHT, circle(5 * g, 12 * g, 2 * g)),
            (LIGHT, circle(12 * g, 12 * g, 2 * g)),
        ]

    detailed = size >= 48
    m = 0.0 if size <= 32 else 0.03
    out = [(BLUE, rounded_rect(m, m, 1 - m, 1 - m, 0.2))]
    # Trailer box, cab and the chassis rail that ties them together.
    out.append((LIGHT, rounded_rect(0.12, 0.24, 0.58, 0.64, 0.035)))
    out.append((LIGHT, cab(0.63, 0.36, 0.88, 0.64, 0.04, 0.07)))
    out.append((LIGHT, rounded_rect(0.12, 0.60, 0.88, 0.66, 0.0)))
    if detailed:
        # Telemetry trace on the trailer side: the "Telemetrie" half of the name.
        out.append((BLUE, polyline(
            [(0.17, 0.46), (0.27, 0.46), (0.32, 0.35), (0.39, 0.54),
             (0.44, 0.42), (0.48, 0.46), (0.53, 0.46)], 0.022)))
    # Side window; kept at every size above 16 px as it reads as "cab".
    out.append((BLUE, cab(0.68, 0.41, 0.82, 0.41 + max(0.09, 2.5 * px),
                          0.015, 0.035)))
    wheels = (0.25, 0.45, 0.75) if detailed else (0.27, 0.75)
    ring = 0.115 if detailed else 0.13
    tyre = 0.08 if detailed else 0.085
    for wx in wheels:
        out.append((BLUE, circle(wx, 0.72, ring)))
    for wx in wheels:
        out.append((LIGHT, circle(wx, 0.72, tyre)))
        if detailed:
            out.append((BLUE, circle(wx, 0.72, 0.03)))
    return out


def render(size):
    """Rasterise with supersampling; returns straight-alpha RGBA bytes."""
    ss = 16 if size <= 32 else (8 if size <= 64 else 4)
    n = size * size
    # Premultiplied accumulation keeps edge blending correct between layers.
    acc = [[0.0, 0.0, 0.0, 0.0] for _ in range(n)]
    offs = [(i + 0.5) / ss for i in range(ss)]
    for colour, (inside, (bx0, by0, bx1, by1)) in layers_for(size):
        c = [v / 255.0 for v in colour]
        px0 = max(0, int(math.floor(bx0 * size)))
        py0 = max(0, int(math.floor(by0 * size)))
        px1 = min(size, int(math.ceil(bx1 * size)))
        py1 = min(size, int(math.ceil(by1 * size)))
        for py in range(py0, py1):
            for px in range(px0, px1):
                hits = 0
                for oy in offs:
                    y = (py + oy) / size
                    for ox in offs:
                        if inside((px + ox) / size, y):
                            hits += 1
                if not hits:
                    continue
                a = hits / (ss * ss)
                p = acc[py * size + px]
                k = 1.0 - a
                p[0] = c[0] * a + p[0] * k
                p[1] = c[1] * a + p[1] * k
                p[2] = c[2] * a + p[2] * k
                p[3] = a + p[3] * k
    out = bytearray()
    for r, g, b, a in acc:
        if a <= 0.0:
            out += b"\0\0\0\0"
            continue
        out += bytes((round(r / a * 255), round(g / a * 255),
                      round(b / a * 255), round(a * 255)))
    return bytes(out)


def png_bytes(size, rgba):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride]
                   for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bytes(pngs):
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size  # 0 means 256 in the ICO directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32,
                               len(data), offset)
        offset += len(data)
        blobs += data
    return header + entries + blobs


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    res = os.path.join(root, "resources")
    os.makedirs(res, exist_ok=True)
    pngs = [(s, png_bytes(s, render(s))) for s in ICO_SIZES]
    with open(os.path.join(res, "logo.ico"), "wb") as f:
        f.write(ico_bytes(pngs))
    with open(os.path.join(res, "logo.png"), "wb") as f:
        f.write(dict(pngs)[256])


if __name__ == "__main__":
    main()
