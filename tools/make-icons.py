#!/usr/bin/env python3
"""Draws the bell icons of the client: tray icons (.ico, 16 and 32 px) and SVGs.

Standard library only. Run from anywhere; writes into resources/images/.
The same bell geometry (a 32-unit square) feeds both the pixel and the vector
pictures, so they stay alike.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "resources", "images")

UNITS = 32.0
ICO_SIZES = (16, 32)
SUPERSAMPLE = 6

ONLINE = (0x2F, 0x6D, 0x9E)
ONLINE_DOT = (0x3F, 0xB0, 0x7F)
OFFLINE = (0x8A, 0x90, 0x99)
WHITE = (0xFF, 0xFF, 0xFF)

# Bell geometry in units.
DOME_CY, DOME_R = 13.5, 7.5
BODY_BOTTOM, BODY_FLARE = 21.0, 2.0
RIM_LEFT, RIM_RIGHT, RIM_TOP, RIM_BOTTOM = 4.5, 27.5, 21.0, 23.5
CLAPPER_CY, CLAPPER_R = 25.0, 2.6
KNOB_CY, KNOB_R = 5.4, 1.9
DOT_CX, DOT_CY, DOT_R, DOT_RING = 25.5, 7.5, 5.0, 1.6


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_bell(x, y):
    c = UNITS / 2
    if y <= DOME_CY and in_circle(x, y, c, DOME_CY, DOME_R):
        return True
    if DOME_CY <= y <= BODY_BOTTOM:
        half = DOME_R + (y - DOME_CY) / (BODY_BOTTOM - DOME_CY) * BODY_FLARE
        if abs(x - c) <= half:
            return True
    rim_r = (RIM_BOTTOM - RIM_TOP) / 2
    if RIM_TOP <= y <= RIM_BOTTOM:
        if RIM_LEFT + rim_r <= x <= RIM_RIGHT - rim_r:
            return True
        if in_circle(x, y, RIM_LEFT + rim_r, RIM_TOP + rim_r, rim_r):
            return True
        if in_circle(x, y, RIM_RIGHT - rim_r, RIM_TOP + rim_r, rim_r):
            return True
    return in_circle(x, y, c, CLAPPER_CY, CLAPPER_R) or in_circle(x, y, c, KNOB_CY, KNOB_R)


def colour_at(x, y, online):
    """RGBA of one point, or None where the icon is transparent."""
    if online and in_circle(x, y, DOT_CX, DOT_CY, DOT_R - DOT_RING):
        return ONLINE_DOT
    if online and in_circle(x, y, DOT_CX, DOT_CY, DOT_R):
        return WHITE
    if in_bell(x, y):
        return ONLINE if online else OFFLINE
    return None


def render(size, online):
    """Rows of (r, g, b, a) pixels, top row first, with supersampled edges."""
    rows = []
    step = UNITS / size / SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    ux = (px * SUPERSAMPLE + sx + 0.5) * step
                    uy = (py * SUPERSAMPLE + sy + 0.5) * step
                    c = colour_at(ux, uy, online)
                    if c:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            total = SUPERSAMPLE * SUPERSAMPLE
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                rgb = tuple(round(v / hits) for v in acc)
                row.append(rgb + (round(255 * hits / total),))
        rows.append(row)
    return rows


def dib(size, rows):
    """One icon image as a 32-bit bottom-up DIB with its AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def write_ico(path, online):
    images = [(size, dib(size, render(size, online))) for size in ICO_SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def bell_svg(fill):
    c = UNITS / 2
    top_left = c - DOME_R
    top_right = c + DOME_R
    rim_r = (RIM_BOTTOM - RIM_TOP) / 2
    return (
        f'<path fill="{fill}" d="M{top_left} {DOME_CY} A{DOME_R} {DOME_R} 0 0 1 {top_right} {DOME_CY} '
        f'L{top_right + BODY_FLARE} {BODY_BOTTOM} L{top_left - BODY_FLARE} {BODY_BOTTOM} Z"/>'
        f'<rect fill="{fill}" x="{RIM_LEFT}" y="{RIM_TOP}" width="{RIM_RIGHT - RIM_LEFT}" '
        f'height="{RIM_BOTTOM - RIM_TOP}" rx="{rim_r}"/>'
        f'<circle fill="{fill}" cx="{c}" cy="{CLAPPER_CY}" r="{CLAPPER_R}"/>'
        f'<circle fill="{fill}" cx="{c}" cy="{KNOB_CY}" r="{KNOB_R}"/>'
    )


def svg(body, title):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
        f"<title>{title}</title>{body}</svg>\n"
    )


def write_svgs():
    online = bell_svg(hex_colour(ONLINE)) + (
        f'<circle fill="#ffffff" cx="{DOT_CX}" cy="{DOT_CY}" r="{DOT_R}"/>'
        f'<circle fill="{hex_colour(ONLINE_DOT)}" cx="{DOT_CX}" cy="{DOT_CY}" r="{DOT_R - DOT_RING}"/>'
    )
    offline = bell_svg(hex_colour(OFFLINE))
    app = (
        f'<rect width="32" height="32" rx="7" fill="{hex_colour(ONLINE)}"/>'
        f'<g transform="translate(3.2 3.6) scale(0.8)">{bell_svg("#ffffff")}</g>'
    )
    for name, body, title in (
        ("nuvik-online.svg", online, "누리보 (로그인됨)"),
        ("nuvik-offline.svg", offline, "누리보 (로그아웃됨)"),
        ("nuvik.svg", app, "누리보"),
    ):
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
            f.write(svg(body, title))


def main():
    os.makedirs(OUT, exist_ok=True)
    write_ico(os.path.join(OUT, "nuvikOnline16.ico"), True)
    write_ico(os.path.join(OUT, "nuvikOffline16.ico"), False)
    write_svgs()


if __name__ == "__main__":
    main()
