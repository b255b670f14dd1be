#!/usr/bin/env python3
"""Draws the Vantrel icon (a receipt on an orange rounded square) and writes icon.ico: one
128x128 image, 32-bit BGRA in BMP form with its AND mask, so that no image library is needed to
read it back. Run: icons/make-icon.py [OUT]"""
import math
import struct
import sys

SIZE = 128


def pixel(x, y):
    cx, cy = x + 0.5, y + 0.5
    # Rounded square with 8 px margin and 22 px corner radius.
    m, r = 8, 22
    dx = max(m + r - cx, cx - (SIZE - m - r), 0)
    dy = max(m + r - cy, cy - (SIZE - m - r), 0)
    dist = math.hypot(dx, dy) - r
    alpha = max(0.0, min(1.0, 0.5 - dist))
    if alpha == 0:
        return (0, 0, 0, 0)
    color = (232, 89, 12)  # orange
    # The receipt: a white slip with a zigzag tear at the bottom.
    left, right, top, bottom = 38, 90, 26, 100
    if left <= cx <= right and top <= cy <= bottom + 6:
        tooth = 6.5
        phase = ((cx - left) % (2 * tooth)) / tooth
        edge = bottom + 6 * (phase if phase <= 1 else 2 - phase)
        if cy <= edge:
            color = (255, 255, 255)
            # Printed lines: a bold header and four item lines.
            for i, (y0, x1) in enumerate([(36, 82), (50, 80), (60, 72), (70, 80), (84, 64)]):
                thick = 5 if i == 0 else 3
                if y0 <= cy <= y0 + thick and 46 <= cx <= x1:
                    color = (60, 60, 60) if i == 0 else (150, 150, 150)
    return color + (int(round(alpha * 255)),)


def ico_bytes():
    rows = []
    for y in range(SIZE - 1, -1, -1):  # BMP rows go bottom-up
        row = bytearray()
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    xor = b"".join(rows)
    and_mask = bytes(SIZE * SIZE // 8)  # all zero: alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    image = header + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return icondir + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "icon.ico"
    with open(out, "wb") as f:
        f.write(ico_bytes())
