#!/usr/bin/env python3
"""Writes a copy of a TrueType font that keeps only what the game draws: the outlines of the
printable ASCII characters (32..126, and any parts they are built from) and the tables
stb_truetype reads (cmap, glyf, loca, head, hhea, hmtx, maxp). Glyph numbers, advances and
metrics stay as they were, so text lays out exactly as with the whole font; every other
glyph is left empty. The web build ships the copy, a small part of the whole font's size.

    python3 tools/subset_font.py IN.ttf OUT.ttf
"""
import struct
import sys

FIRST, LAST = 32, 126
KEEP_TABLES = ("cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp")


def fail(message):
    sys.exit("subset_font: " + message)


def read_tables(data):
    if len(data) < 12 or data[:4] not in (b"\x00\x01\x00\x00", b"true"):
        fail("not a TrueType font with outlines")
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i: 28 + 16 * i])
        if offset + length > len(data):
            fail("table %s runs past the end of the file" % tag.decode("latin1"))
        tables[tag.decode("latin1")] = data[offset:offset + length]
    for tag in KEEP_TABLES:
        if tag not in tables:
            fail("the font has no %s table" % tag)
    return tables


def glyph_offsets(tables, glyph_count):
    long_format = struct.unpack(">h", tables["head"][50:52])[0] == 1
    loca = tables["loca"]
    if long_format:
        return list(struct.unpack(">%dI" % (glyph_count + 1), loca[:4 * (glyph_count + 1)]))
    return [2 * o for o in struct.unpack(">%dH" % (glyph_count + 1), loca[:2 * (glyph_count + 1)])]


def ascii_glyphs(cmap):
    """Glyph numbers of FIRST..LAST from the Windows Unicode (3,1) format 4 subtable."""
    count = struct.unpack(">H", cmap[2:4])[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i: 12 + 8 * i])
        if (platform, encoding) in ((3, 1), (0, 3)) and struct.unpack(">H", cmap[offset:offset + 2])[0] == 4:
            break
    else:
        fail("the font has no Unicode format 4 character map")
    t = cmap[offset:]
    segments = struct.unpack(">H", t[6:8])[0] // 2
    ends = struct.unpack(">%dH" % segments, t[14:14 + 2 * segments])
    base = 16 + 2 * segments
    starts = struct.unpack(">%dH" % segments, t[base:base + 2 * segments])
    deltas = struct.unpack(">%dh" % segments, t[base + 2 * segments:base + 4 * segments])
    range_at = base + 4 * segments
    ranges = struct.unpack(">%dH" % segments, t[range_at:range_at + 2 * segments])
    glyphs = {}
    for c in range(FIRST, LAST + 1):
        for s in range(segments):
            if starts[s] <= c <= ends[s]:
                if ranges[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    at = range_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", t[at:at + 2])[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                if g:
                    glyphs[c] = g
                break
    return glyphs


def components(glyph):
    """Glyph numbers a composite glyph is built from."""
    if len(glyph) < 10 or struct.unpack(">h", glyph[:2])[0] >= 0:
        return []
    found, at = [], 10
    while True:
        flags, index = struct.unpack(">HH", glyph[at:at + 4])
        found.append(index)
        at += 4 + (4 if flags & 0x1 else 2)
        at += 8 if flags & 0x80 else 4 if flags & 0x40 else 2 if flags & 0x8 else 0
        if not flags & 0x20:
            return found


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def ascii_cmap(glyphs):
    """A format 4 character map of one segment per character, plus the closing one."""
    chars = sorted(glyphs)
    count = len(chars) + 1
    ends = chars + [0xFFFF]
    starts = chars + [0xFFFF]
    deltas = [(glyphs[c] - c) & 0xFFFF for c in chars] + [1]
    search = 2 ** (count.bit_length() - 1)
    body = struct.pack(">HHHH", 2 * count, 2 * search, search.bit_length() - 1, 2 * count - 2 * search)
    body += struct.pack(">%dH" % count, *ends) + b"\0\0" + struct.pack(">%dH" % count, *starts)
    body += struct.pack(">%dH" % count, *deltas) + struct.pack(">%dH" % count, *([0] * count))
    subtable = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + subtable


def subset(data):
    tables = read_tables(data)
    glyph_count = struct.unpack(">H", tables["maxp"][4:6])[0]
    offsets = glyph_offsets(tables, glyph_count)
    glyf = tables["glyf"]
    glyphs = ascii_glyphs(tables["cmap"])
    keep, todo = {0}, list(glyphs.values())
    while todo:
        g = todo.pop()
        if g in keep or g >= glyph_count:
            continue
        keep.add(g)
        todo.extend(components(glyf[offsets[g]:offsets[g + 1]]))

    new_glyf, new_loca = b"", []
    for g in range(glyph_count):
        new_loca.append(len(new_glyf))
        if g in keep:
            outline = glyf[offsets[g]:offsets[g + 1]]
            new_glyf += outline + b"\0" * (-len(outline) % 4)
    new_loca.append(len(new_glyf))

    head = bytearray(tables["head"])
    head[8:12] = b"\0\0\0\0"               # checkSumAdjustment, set below
    head[50:52] = struct.pack(">h", 1)     # long loca offsets
    out_tables = dict(tables)
    out_tables.update({"glyf": new_glyf, "loca": struct.pack(">%dI" % len(new_loca), *new_loca),
                       "head": bytes(head), "cmap": ascii_cmap(glyphs)})

    tags = sorted(KEEP_TABLES)
    count = len(tags)
    search = 2 ** (count.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, count, 16 * search, search.bit_length() - 1, 16 * count - 16 * search)
    directory, body = b"", b""
    offset = 12 + 16 * count
    for tag in tags:
        t = out_tables[tag]
        directory += struct.pack(">4sIII", tag.encode("latin1"), checksum(t), offset + len(body), len(t))
        body += t + b"\0" * (-len(t) % 4)
    font = bytearray(header + directory + body)
    head_at = 12 + 16 * count + sum(len(out_tables[t]) + (-len(out_tables[t]) % 4) for t in tags[:tags.index("head")])
    font[head_at + 8:head_at + 12] = struct.pack(">I", (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font), len(keep)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: python3 tools/subset_font.py IN.ttf OUT.ttf")
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
    except OSError as e:
        fail("cannot read %s: %s" % (sys.argv[1], e.strerror))
    font, kept = subset(data)
    with open(sys.argv[2] + ".part", "wb") as f:
        f.write(font)
    import os
    os.replace(sys.argv[2] + ".part", sys.argv[2])
    print("subset_font: %s: %d of its glyphs, %d bytes (from %d)" % (sys.argv[2], kept, len(font), len(data)))


if __name__ == "__main__":
    main()
