#!/usr/bin/env python3
"""Writes the small damaged files of tests/data/bad (run from anywhere; the
files are committed, this script says how each was made). The SDTS transfer
in sdts/ is written by the tests' own ISO 8211 writer, not by this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- ASCII grids
def ascii_grids():
    put("ascii", "nan-nodata.asc",
        "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value nan\nnan 4 nan\n-2 nan 9\n")
    put("ascii", "ncols-decimal.asc", "ncols 3.5\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n")
    put("ascii", "ncols-decimal-zero.asc", "ncols 3.0\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n")
    put("ascii", "crlf.asc",
        "NCOLS 3\r\nNROWS 2\r\nXLLCENTER 10\r\nYLLCENTER 20\r\nCELLSIZE 5\r\nNODATA_VALUE -9999\r\n"
        "1 2 3\r\n4 -9999 6\r\nPROJECTION utm 17\r\nNOTES dem\r\n")
    put("ascii", "crlf-no-final-line-end.asc",
        "NCOLS 2\r\nNROWS 1\r\nXLLCENTER 0\r\nYLLCENTER 0\r\nCELLSIZE 1\r\n7 8")
    put("ascii", "cr-only.asc", "NCOLS 2\rNROWS 1\rXLLCENTER 0\rYLLCENTER 0\rCELLSIZE 1\r7 8\r")
    put("ascii", "too-few-values.asc", "NCOLS 3\nNROWS 2\nXLLCENTER 0\nYLLCENTER 0\nCELLSIZE 1\n1 2 3\n4 5\n")
    put("ascii", "too-many-values.asc",
        "NCOLS 3\nNROWS 2\nXLLCENTER 0\nYLLCENTER 0\nCELLSIZE 1\n1 2 3\n4 5 6\n7 8 9\n")
    put("ascii", "nodata-text.asc", "NCOLS 2\nNROWS 1\nXLLCENTER 0\nYLLCENTER 0\nCELLSIZE 1\nNODATA_VALUE none\n1 2\n")
    put("ascii", "huge-header.asc", "NCOLS 60000\nNROWS 60000\nXLLCENTER 0\nYLLCENTER 0\nCELLSIZE 1\n1 2 3\n")


# ---------------------------------------------------------------- dBase
DBF_FIELDS = [(b"NAME", b"C", 10, 0), (b"COUNT", b"N", 6, 0), (b"VALUE", b"N", 10, 3), (b"WHEN", b"D", 8, 0)]
DBF_ROWS = [[b"alpha", b"1", b"1.500", b"20130102"], [b"beta", b"-20", b"2.250", b"19991231"],
            [b"gamma", b"300", b"-3.125", b"20000229"]]


def cell(value, ftype, width):
    if ftype in (b"N", b"F"):
        return value.rjust(width, b" ")[:width]
    return value.ljust(width, b" ")[:width]


def dbf(fields=DBF_FIELDS, rows=DBF_ROWS, lang=0, header_len=None, record_len=None, count=None,
        header_pad=b"", record_pad=b"", raw_cells=None):
    natural_record = 1 + sum(f[2] for f in fields)
    natural_header = 32 + 32 * len(fields) + 1 + len(header_pad)
    head = struct.pack("<BBBBIHH", 3, 125, 1, 2, len(rows) if count is None else count,
                       natural_header if header_len is None else header_len,
                       natural_record + len(record_pad) if record_len is None else record_len)
    head += b"\0" * 17 + bytes([lang]) + b"\0\0"
    for name, ftype, width, dec in fields:
        head += name.ljust(11, b"\0")[:11] + ftype + b"\0" * 4 + bytes([width, dec]) + b"\0" * 14
    head += b"\r" + header_pad
    body = b""
    for r, row in enumerate(rows):
        body += b" "
        for c, (value, field) in enumerate(zip(row, fields)):
            if raw_cells and (r, c) in raw_cells:
                body += raw_cells[(r, c)]
            else:
                body += cell(value, field[1], field[2])
        body += record_pad
    return head + body + b"\x1a"


def dbase():
    good = dbf()
    put("dbf", "good.dbf", good)
    put("dbf", "header-length-short.dbf", dbf(header_len=64))
    put("dbf", "header-length-beyond-file.dbf", dbf(header_len=4000))
    # Visual FoxPro leaves 263 bytes after the field descriptors.
    put("dbf", "header-length-backlink.dbf", dbf(header_pad=b"\0" * 263))
    put("dbf", "record-length-short.dbf", dbf(record_len=20))
    put("dbf", "record-length-long.dbf", dbf(record_pad=b"#####"))
    put("dbf", "record-count-beyond-file.dbf", dbf(count=1000))
    put("dbf", "record-count-negative.dbf", dbf(count=0x80000000))
    put("dbf", "record-count-short.dbf", dbf(count=2))
    put("dbf", "truncated-record.dbf", good[: len(good) - 20])
    put("dbf", "no-end-marker.dbf", good[:-1])
    put("dbf", "nul-padded-numbers.dbf",
        dbf(raw_cells={(0, 1): b"12\0\0\0\0", (1, 2): b"\0\0\0\x002.250"}))
    put("dbf", "star-filled-numbers.dbf", dbf(raw_cells={(0, 1): b"******", (2, 2): b"**********"}))
    put("dbf", "empty-dates.dbf", dbf(raw_cells={(0, 3): b" " * 8, (1, 3): b"\0" * 8}))
    fields11 = [(b"ELEVENCHARS", b"C", 10, 0), (b"COUNT", b"N", 6, 0), (b"VALUE", b"N", 10, 3),
                (b"WHEN", b"D", 8, 0)]
    put("dbf", "eleven-character-name.dbf", dbf(fields=fields11))
    put("dbf", "field-width-zero.dbf",
        dbf(fields=[(b"NAME", b"C", 0, 0)] + DBF_FIELDS[1:], rows=[r[:] for r in DBF_ROWS]))
    # Text in other code pages: "Zürich" and "Ærø" in Latin-1 bytes.
    latin = [[b"Z\xfcrich", b"1", b"1.500", b"20130102"], [b"\xc6r\xf8", b"2", b"2.000", b"20130103"]]
    put("dbf", "latin1-language-byte.dbf", dbf(rows=latin, lang=0x57))
    put("dbf", "latin1-cpg.dbf", dbf(rows=latin))
    put("dbf", "latin1-cpg.cpg", "ISO-8859-1")
    put("dbf", "latin1-no-hint.dbf", dbf(rows=latin))
    utf8 = [[b"Z\xc3\xbcrich", b"1", b"1.500", b"20130102"], [b"\xc3\x86r\xc3\xb8", b"2", b"2.000", b"20130103"]]
    put("dbf", "utf8-cpg.dbf", dbf(rows=utf8))
    put("dbf", "utf8-cpg.cpg", "UTF-8")
    put("dbf", "utf8-no-hint.dbf", dbf(rows=utf8))
    put("dbf", "cpg-unknown.dbf", dbf(rows=utf8))
    put("dbf", "cpg-unknown.cpg", "NO-SUCH-CODEPAGE")


# ---------------------------------------------------------------- shapefiles
def shp_header(length_words, shape_type, bbox=(0, 0, 10, 10)):
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_words) + struct.pack("<2i", 1000, shape_type)
            + struct.pack("<8d", bbox[0], bbox[1], bbox[2], bbox[3], 0, 0, 0, 0))


def point_content(x, y):
    return struct.pack("<idd", 1, x, y)


def polygon_content(rings):
    points = [p for ring in rings for p in ring]
    xs = [p[0] for p in points] or [0]
    ys = [p[1] for p in points] or [0]
    data = struct.pack("<i4d2i", 5, min(xs), min(ys), max(xs), max(ys), len(rings), len(points))
    start = 0
    for ring in rings:
        data += struct.pack("<i", start)
        start += len(ring)
    for x, y in points:
        data += struct.pack("<2d", x, y)
    return data


def shapefile(contents, shape_type, shp_length=None, shx_length=None, lengths=None, offsets_extra=None,
              junk_after=None, record_types=None):
    """contents: record contents; lengths: content lengths (words) written
    instead of the real ones, by record index; junk_after: bytes put after
    record i in the main file."""
    body = b""
    index = b""
    for i, content in enumerate(contents):
        words = len(content) // 2 if not lengths or i not in lengths else lengths[i]
        offset = (100 + len(body)) // 2
        body += struct.pack(">2i", i + 1, words) + content
        index += struct.pack(">2i", offset, words)
        if junk_after and i in junk_after:
            body += junk_after[i]
    shp = shp_header((100 + len(body)) // 2 if shp_length is None else shp_length, shape_type) + body
    shx = shp_header((100 + len(index)) // 2 if shx_length is None else shx_length, shape_type) + index
    return shp, shx


def table_of(rows):
    return dbf(fields=[(b"ID", b"N", 4, 0)], rows=[[str(i).encode()] for i in range(rows)])


def put_shapefile(name, shp, shx, rows, with_shx=True):
    put("shp", name + ".shp", shp)
    if with_shx:
        put("shp", name + ".shx", shx)
    put("shp", name + ".dbf", table_of(rows))


def shapefiles():
    points = [point_content(1, 2), point_content(3, 4), point_content(5, 6)]
    put_shapefile("good", *shapefile(points, 1), 3)
    put_shapefile("shp-length-short", *shapefile(points, 1, shp_length=60), 3)
    put_shapefile("shp-length-long", *shapefile(points, 1, shp_length=100000), 3)
    put_shapefile("shx-length-long", *shapefile(points, 1, shx_length=50 + 4 * 10), 3)
    put_shapefile("shx-length-short", *shapefile(points, 1, shx_length=50 + 4 * 1), 3)
    put_shapefile("record-length-negative", *shapefile(points, 1, lengths={1: -1}), 3)
    put_shapefile("record-length-huge", *shapefile(points, 1, lengths={1: 0x7FFFFFFF}), 3)
    put_shapefile("junk-between-records", *shapefile(points, 1, junk_after={0: b"\xde\xad" * 7}), 3)
    put_shapefile("missing-shx", *shapefile(points, 1), 3, with_shx=False)
    nulls = [point_content(1, 2), struct.pack("<i", 0) + b"\0" * 16, point_content(5, 6)]
    put_shapefile("null-shape-bogus-length", *shapefile(nulls, 1), 3)
    put_shapefile("null-shape-length-beyond-file", *shapefile(
        [point_content(1, 2), struct.pack("<i", 0)], 1, lengths={1: 5000}), 2)
    put_shapefile("zero-records", *shapefile([], 1), 0)
    shp, shx = shapefile(points, 1)
    put_shapefile("truncated-record", shp[:-6], shx, 3)
    put_shapefile("record-of-other-type", *shapefile(
        [point_content(1, 2), polygon_content([[(0, 0), (0, 1), (1, 1), (0, 0)]]), point_content(5, 6)], 1), 3)
    square = [(0, 0), (0, 1), (1, 1), (1, 0), (0, 0)]
    bad_part = bytearray(polygon_content([square]))
    struct.pack_into("<i", bad_part, 44, 9)  # the only part starts beyond the five points
    put_shapefile("part-beyond-points", *shapefile([bytes(bad_part)], 5), 1)
    many = bytearray(polygon_content([square]))
    struct.pack_into("<i", many, 40, 0x10000000)  # point count far beyond the record
    put_shapefile("point-count-huge", *shapefile([bytes(many)], 5), 1)


# ---------------------------------------------------------------- geometry
GEOMETRY_RINGS = [
    ("clockwise square", [[(0, 0), (0, 2), (2, 2), (2, 0), (0, 0)]]),
    ("counter-clockwise square", [[(0, 0), (2, 0), (2, 2), (0, 2), (0, 0)]]),
    ("bow-tie", [[(0, 0), (2, 2), (2, 0), (0, 2), (0, 0)]]),
    ("repeated points", [[(0, 0), (0, 0), (0, 2), (0, 2), (2, 2), (2, 2), (2, 0), (0, 0), (0, 0)]]),
    ("square across y = 0", [[(0, -1), (0, 1), (2, 1), (2, -1), (0, -1)]]),
    ("square below y = 0", [[(0, -3), (0, -1), (2, -1), (2, -3), (0, -3)]]),
    ("all points equal", [[(1, 1), (1, 1), (1, 1), (1, 1)]]),
    ("two points", [[(0, 0), (2, 2)]]),
]


def geometry():
    shp, shx = shapefile([polygon_content(rings) for _, rings in GEOMETRY_RINGS], 5)
    put("geometry", "polygons.shp", shp)
    put("geometry", "polygons.shx", shx)
    put("geometry", "polygons.dbf", table_of(len(GEOMETRY_RINGS)))


# ---------------------------------------------------------------- images
def bmp(width, height, bits, pixel_data, header_size=40, compression=0, palette=b"", masks=b"",
        data_offset=None, size_fields=None):
    info = struct.pack("<iiHHII", width, height, 1, bits, compression, len(pixel_data)) + struct.pack("<iiII", 2835, 2835, 0, 0)
    info = struct.pack("<I", header_size) + info
    if header_size > 40:
        extra = masks.ljust(16, b"\0") if masks else b"\0" * 16
        extra += b"BGRs" + b"\0" * 36 + b"\0" * 12  # colour space, endpoints, gamma
        if header_size == 124:
            extra += struct.pack("<4I", 4, 0, 0, 0)  # intent, profile data, size, reserved
        info += extra[: header_size - 40]
    offset = 14 + header_size + len(palette) if data_offset is None else data_offset
    total = offset + len(pixel_data)
    head = b"BM" + struct.pack("<IHHI", total, 0, 0, offset)
    return head + info + palette + pixel_data


def rows24(width, height):
    """Bottom-up rows of a test picture, padded to four bytes."""
    out = b""
    for r in range(height):
        row = b"".join(bytes([(10 * c + r) & 255, (20 * r + 5) & 255, (30 * c + 7) & 255]) for c in range(width))
        out += row + b"\0" * ((4 - len(row) % 4) % 4)
    return out


def gif(screen, image, lzw_size=2, data=b"\x44\x01", palette_bits=1):
    table = b"".join(bytes([i * 60, 255 - i * 60, i * 30]) for i in range(2 ** palette_bits))
    packed = 0x80 | (palette_bits - 1)
    head = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], packed, 0, 0) + table
    desc = b"\x2c" + struct.pack("<HHHHB", 0, 0, image[0], image[1], 0)
    return head + desc + bytes([lzw_size]) + bytes([len(data)]) + data + b"\0;"


def lzw_codes(indices, min_size=2):
    """Plain LZW stream: clear, one code per pixel (table never used), end; a
    clear code before the code size would grow."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    bits, nbits = 0, 0
    out = bytearray()
    size = min_size + 1
    codes = [clear]
    assigned = end + 1
    for i, v in enumerate(indices):
        codes.append(v)
        if i > 0:
            assigned += 1
        if assigned >= (1 << size) - 1:
            codes.append(clear)
            assigned = end + 1
    codes.append(end)
    first = True
    for code in codes:
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 255)
    return bytes(out)


def images():
    put("image", "tiny.bmp", bmp(3, 2, 24, rows24(3, 2)))
    put("image", "v4-header.bmp", bmp(3, 2, 24, rows24(3, 2), header_size=108))
    put("image", "v5-header.bmp", bmp(3, 2, 24, rows24(3, 2), header_size=124))
    put("image", "v5-bitfields-32.bmp", bmp(3, 2, 32, b"\x01\x02\x03\x00" * 6, header_size=124, compression=3,
                                             masks=struct.pack("<4I", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
    palette = b"".join(bytes([b, g, r, 0]) for r, g, b in [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)])
    # RLE8: a run of 3 of index 1 then 1 literal... rows bottom up, each ended.
    rle8 = b"\x03\x01\x00\x00" + b"\x00\x03\x02\x00\x01\x00" + b"\x00\x00" + b"\x00\x01"
    put("image", "rle8.bmp", bmp(3, 2, 8, rle8, compression=1, palette=palette))
    rle4 = b"\x03\x12\x00\x00" + b"\x03\x30\x00\x01"
    put("image", "rle4.bmp", bmp(3, 2, 4, rle4, compression=2, palette=palette))
    # A run far past the end of the row and the picture, and a delta jump out of it.
    put("image", "rle8-overrun.bmp", bmp(3, 2, 8, b"\xff\x01\x00\x02\x7f\x7f\xff\x02\x00\x01", compression=1,
                                          palette=palette))
    put("image", "rle8-truncated.bmp", bmp(3, 2, 8, b"\x03\x01\x00", compression=1, palette=palette))
    put("image", "rle8-top-down.bmp", bmp(3, -2, 8, rle8, compression=1, palette=palette))
    put("image", "huge-dimensions.bmp", bmp(100000, 100000, 24, rows24(3, 2)))
    put("image", "data-offset-beyond-file.bmp", bmp(3, 2, 24, rows24(3, 2), data_offset=5000))
    put("image", "indexed-without-palette.bmp", bmp(3, 2, 8, b"\0" * 8))
    # GIF frames: a 3 x 2 image on a 2 x 1 screen; one far larger than any screen and its data.
    put("image", "frame-larger-than-screen.gif", gif((2, 1), (3, 2), data=lzw_codes([0, 1, 0, 1, 1, 0])))
    put("image", "frame-huge.gif", gif((2, 1), (65535, 65535), data=lzw_codes([0, 1, 0, 1])))
    put("image", "frame-no-data.gif", gif((4, 4), (4, 4), data=b"")[:-3])


# ---------------------------------------------------------------- world files
def world_files():
    put("world", "good.bpw", "30.0\n0.0\n0.0\n-30.0\n1000.0\n2030.0\n")
    put("world", "crlf.bpw", "30.0\r\n0.0\r\n0.0\r\n-30.0\r\n1000.0\r\n2030.0\r\n")
    put("world", "five-lines.bpw", "30.0\n0.0\n0.0\n-30.0\n1000.0\n")
    put("world", "empty.bpw", "")
    put("world", "non-number-pixel-size.bpw", "abc\n0.0\n0.0\n-30.0\n1000.0\n2030.0\n")
    put("world", "non-number-rotation.bpw", "30.0\nabc\n0.0\n-30.0\n1000.0\n2030.0\n")
    put("world", "non-number-origin.bpw", "30.0\n0.0\n0.0\n-30.0\neast\n2030.0\n")
    put("world", "zero-pixel-width.bpw", "0.0\n0.0\n0.0\n-30.0\n1000.0\n2030.0\n")
    put("world", "zero-pixel-height.bpw", "30.0\n0.0\n0.0\n0\n1000.0\n2030.0\n")
    put("world", "nan-origin.bpw", "30.0\n0.0\n0.0\n-30.0\nnan\n2030.0\n")
    put("world", "section-after-numbers.bpw", "30.0\n0.0\n0.0\n-30.0\n1000.0\n2030.0\n[gvImageCom]\nImageFile x.bmp\n")


if __name__ == "__main__":
    ascii_grids()
    dbase()
    shapefiles()
    geometry()
    images()
    world_files()
