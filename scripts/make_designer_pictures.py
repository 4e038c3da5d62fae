#!/usr/bin/env python3
"""Writes the designer's small pictures (structure tree node pictures and the inspector's check
glyphs, the status bar pictures) as PNG files into app/designer/pictures. Run it again after changing a picture here;
the PNG files are kept in the tree and built into the program as Qt resources."""
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "designer", "pictures")


def png(path, w, h, px):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *px[y][x]) for x in range(w)) for y in range(h))

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def canvas(w=16, h=16):
    return [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]


def rect(c, x0, y0, x1, y1, col, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                c[y][x] = col
            elif fill:
                c[y][x] = fill


def line(c, x0, y0, x1, y1, col):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        c[round(y0 + (y1 - y0) * i / n)][round(x0 + (x1 - x0) * i / n)] = col


BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)
GREY, DARK = (128, 128, 128, 255), (64, 64, 64, 255)
BLUE, NAVY = (40, 90, 200, 255), (0, 0, 128, 255)
GREEN, RED = (30, 140, 60, 255), (200, 40, 40, 255)
YELLOW, PAPER = (230, 190, 40, 255), (250, 250, 240, 255)


def sheet(col):
    c = canvas()
    rect(c, 3, 1, 12, 14, DARK, PAPER)
    for y in (4, 6, 8, 10):
        line(c, 5, y, 10, y, col)
    return c


def text_lines(col, marker=None):
    c = canvas()
    for y in (4, 7, 10):
        line(c, 2, y, 13, y, col)
    line(c, 2, 13, 8, 13, col)
    if marker:
        rect(c, 11, 11, 14, 14, marker, marker)
    return c


def picture(marker=None):
    c = canvas()
    rect(c, 1, 2, 14, 13, DARK, (180, 220, 250, 255))
    for x in range(2, 14):
        for y in range(9 + abs(x - 7) // 3, 13):
            c[y][x] = GREEN
    rect(c, 9, 4, 11, 6, YELLOW, YELLOW)
    if marker:
        rect(c, 11, 10, 14, 14, marker, marker)
    return c


def checkbox(ticked, frame=DARK, back=WHITE, size=16, off=2):
    c = canvas(size, size)
    rect(c, off, off, off + 11 if size == 16 else 12, off + 11 if size == 16 else 12, frame, back)
    if ticked:
        b = off + 3
        for i, (dx, dy) in enumerate([(0, 3), (1, 4), (2, 5), (3, 4), (4, 3), (5, 2), (6, 1)]):
            c[b + dy][b + dx] = BLACK
            c[b + dy + 1][b + dx] = BLACK
    return c


def nodes():
    n = {}
    c = sheet(NAVY)
    rect(c, 3, 1, 12, 3, NAVY, NAVY)
    n[0] = c                                                   # report
    c = canvas()
    for y0 in (2, 6, 10):
        rect(c, 3, y0, 12, y0 + 3, DARK, (200, 200, 120, 255))
    n[1] = c                                                   # data source
    n[2] = sheet(GREY)                                         # page
    n[3] = sheet(GREEN)                                        # (not used by the tree)
    c = canvas()
    rect(c, 1, 4, 14, 11, DARK, (220, 230, 250, 255))
    line(c, 2, 7, 13, 7, BLUE)
    n[4] = c                                                   # band
    n[5] = text_lines(BLACK)                                   # label
    n[6] = text_lines(BLUE, BLUE)                              # data text
    c = text_lines(BLACK)
    line(c, 10, 10, 14, 14, RED)
    line(c, 14, 10, 10, 14, RED)
    n[7] = c                                                   # expression
    n[8] = picture()                                           # picture
    n[9] = picture(BLUE)                                       # picture from a data field
    c = canvas()
    for y in range(3, 13):
        for x in range(2, 14):
            if ((x - 7.5) / 6) ** 2 + ((y - 7.5) / 5) ** 2 <= 1:
                c[y][x] = (240, 160, 60, 255)
    rect(c, 1, 1, 9, 7, DARK)
    n[10] = c                                                  # shape
    n[11] = checkbox(True)                                     # check box
    c = checkbox(True)
    rect(c, 11, 11, 14, 14, BLUE, BLUE)
    n[12] = c                                                  # data check box
    c = canvas()
    for x in (1, 2, 4, 7, 8, 10, 12, 14):
        line(c, x, 2, x, 13, BLACK)
    n[13] = c                                                  # barcode
    c = text_lines(BLACK)
    rect(c, 10, 9, 14, 14, DARK, YELLOW)
    n[14] = c                                                  # file text
    c = picture()
    rect(c, 10, 9, 14, 14, DARK, YELLOW)
    n[15] = c                                                  # file picture
    c = canvas()
    rect(c, 3, 3, 12, 12, DARK, (250, 220, 120, 255))
    rect(c, 6, 6, 9, 9, RED, RED)
    n[16] = c                                                  # file icon
    return n


def glyph(ticked, hot):
    # 13 x 13: a sunken box; under the mouse the box is lit.
    back = (255, 244, 200, 255) if hot else WHITE
    frame = (0, 90, 200, 255) if hot else (112, 112, 112, 255)
    c = canvas(13, 13)
    rect(c, 0, 0, 12, 12, frame, back)
    if ticked:
        for dx, dy in [(0, 3), (1, 4), (2, 5), (3, 4), (4, 3), (5, 2), (6, 1)]:
            for t in (0, 1, 2):
                y = 3 + dy + t
                if y < 12:
                    c[y][3 + dx] = BLACK
    return c


def status_pictures():
    # The designer's status bar: 17 columns on, 18 columns off, 13 report modified,
    # 6001 data set open, 6002 data set closed.
    n = {}
    for num, on in ((17, True), (18, False)):
        c = canvas()
        for x0 in (2, 9):
            rect(c, x0, 2, x0 + 4, 13, DARK, PAPER)
            for y in (4, 6, 8, 10):
                line(c, x0 + 1, y, x0 + 3, y, BLUE if on else GREY)
        if not on:
            line(c, 1, 14, 14, 1, RED)
        n[num] = c
    c = canvas()
    rect(c, 3, 1, 12, 14, DARK, PAPER)
    for y in (4, 6, 8):
        line(c, 5, y, 10, y, GREY)
    line(c, 6, 12, 13, 5, RED)
    line(c, 7, 12, 14, 5, RED)
    c[12][5] = DARK
    n[13] = c
    for num, open_ in ((6001, True), (6002, False)):
        c = canvas()
        body = (120, 200, 120, 255) if open_ else (190, 190, 190, 255)
        for y in range(4, 14):
            line(c, 3, y, 12, y, body)
        for y in (3, 14):
            line(c, 4, y, 11, y, DARK)
        line(c, 2, 4, 2, 13, DARK)
        line(c, 13, 4, 13, 13, DARK)
        line(c, 4, 6, 11, 6, DARK)
        if open_:
            line(c, 5, 10, 7, 12, GREEN)
            line(c, 7, 12, 11, 8, GREEN)
        else:
            line(c, 5, 8, 10, 13, RED)
            line(c, 10, 8, 5, 13, RED)
        n[num] = c
    return n


def main():
    os.makedirs(OUT, exist_ok=True)
    for i, c in nodes().items():
        png(os.path.join(OUT, "node-%d.png" % i), 16, 16, c)
    for num, (ticked, hot) in {11: (True, False), 14: (False, False), 19: (True, True), 20: (False, True)}.items():
        png(os.path.join(OUT, "%d.png" % num), 13, 13, glyph(ticked, hot))
    for num, c in status_pictures().items():
        png(os.path.join(OUT, "%d.png" % num), 16, 16, c)
    return 0


if __name__ == "__main__":
    sys.exit(main())
