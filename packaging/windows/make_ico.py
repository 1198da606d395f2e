#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes the program's Windows icon from the window's own picture: one 32x32 picture in 16 colours
# (the standard 16-colour palette, 4 bits a pixel, with its transparency mask), the same picture
# the window shows.
#
#     make_ico.py PICTURE.xpm ICON.ico
import struct
import sys

# The 16 standard colours in their usual order; the picture uses only these.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        strings = [part.split('"')[1] for part in f.read().split("\n") if part.count('"') >= 2]
    width, height, count, per_pixel = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            colours[key] = None
        elif value.startswith("#") and len(value) == 7:
            rgb = int(value[1:], 16)
            if rgb not in PALETTE:
                sys.exit(f"{path}: colour {value} is none of the 16 standard colours")
            colours[key] = PALETTE.index(rgb)
        else:
            sys.exit(f"{path}: colour {value!r} is not #RRGGBB or None")
    rows = []
    for line in strings[1 + count:1 + count + height]:
        rows.append([colours[line[i:i + per_pixel]] for i in range(0, width * per_pixel, per_pixel)])
    if len(rows) != height or any(len(r) != width for r in rows):
        sys.exit(f"{path}: the picture is not {width}x{height}")
    return width, height, rows


def row_bytes(bits, width):
    return (bits * width + 31) // 32 * 4  # each row fills whole 32-bit words


def ico(width, height, rows):
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # a DIB stores its bottom row first
        line = bytearray(row_bytes(4, width))
        bits = bytearray(row_bytes(1, width))
        for x, index in enumerate(row):
            if index is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                index = 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        colour += line
        mask += bits
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in PALETTE)
    # The icon's bitmap header counts the colour picture and the mask together: twice the height.
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(colour) + len(mask),
                         0, 0, 16, 0)
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_ico.py PICTURE.xpm ICON.ico")
    data = ico(*read_xpm(sys.argv[1]))
    with open(sys.argv[2], "wb") as f:
        f.write(data)


main()
