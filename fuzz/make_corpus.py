#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the edge cases of the number syntax, the line and field rules,
small drawings and screen programs. Each fuzz target reads its first bytes as
control bytes (block size, order of reads, screen shape); the seeds carry them.
Run it again after changing a seed; the files are committed.
"""
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"


def lines(*ls, end=CRLF):
    return b"".join(l.encode("latin-1") + end for l in ls)


NUMBERS = [
    "2382077.186421631", "0.0", "-0.0", "", "5000000.000", "5.", ".5", "-.5", "+5",
    "-12.5e-1", "1.5D3", "1.0E-3", "99.99", "65536.1", "1.2.3", "12abc", "abc", "1E", "1E+",
    "1E306", "1E307", "1E-307", "0.1E-305", "123456789012345678", "1234567890123456789",
    "2382077.186421631000", "0.000000000000000001", "5500000.000000000000", "&H1F", "&HFFFF",
    "&h8000", "&777", "&H10000", "&B101", "&O17", "&Q17", "&", "&H", "1000E306", "1E324",
    "1E325", "6699425.908421", "926461.677604726", "-", "+.", ".", "9" * 40, "0" * 30 + "1.5",
    "1." + "0" * 320, "1e-306", "\t5", "5\t",
]

# Drawings: (name, bytes).
HEADER = lines("  0", "SECTION", "  2", "HEADER", "  9", "$EXTMIN", " 10", "5500000.0", " 20",
               "5000000.0", " 30", "0.0", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES")
ENTITY_PAIRS = lines("  0", "LINE", "  8", "0", " 10", "5500000", " 20", "5000000", " 30", "0",
                     " 11", "6500000.25", " 21", "-1000", " 31", "0")
TAIL = lines("  0", "ENDSEC", "  0", "EOF")
DRAWINGS = [
    ("minimal", lines("ENTITIES", " 10", "5500000", " 20", "5000000")),
    ("header_entities", HEADER + ENTITY_PAIRS + TAIL),
    ("no_entities", lines("  0", "SECTION", "  2", "HEADER", "  0", "ENDSEC", "  0", "EOF")),
    ("empty", b""),
    ("lf_only", HEADER.replace(CRLF, b"\n") + ENTITY_PAIRS.replace(CRLF, b"\n")),
    ("ctrl_z_inside", HEADER + lines(" 10", "5500000") + b"\x1a" + lines(" 20", "5000000")),
    ("ctrl_z_before", lines("  0", "SECTION") + b"\x1a" + lines("ENTITIES")),
    ("cut_in_pair", HEADER + lines(" 10", "5650000", " 20")),
    ("cut_after_code", HEADER + lines(" 11")),
    ("absurd_easting", HEADER + lines(" 10", "1E300", " 20", "5000000")),
    ("absurd_northing", HEADER + lines(" 10", "5500000", " 20", "1E300")),
    ("huge_field", HEADER + lines(" 10", "1000E306", " 20", "0")),
    ("long_line", HEADER + lines("  1", "x" * 300, " 10", "5500000", " 20", "y" * 300 + "5")),
    ("long_middle", HEADER + lines(" 10", "5500000", "m" * 600, "5000000")),
    ("line_255", lines("a" * 255, "ENTITIES", "b" * 255, " 10", "1", " 20", "2")),
    ("zone4_after_5", HEADER + lines(" 10", "5500000", " 20", "5000000", " 10", "4600000",
                                     " 20", "5000000", " 10", "0", " 20", "5000000")),
    ("two_fields", HEADER + lines(" 10", "5500000 5000000", " 20", "4900000,junk", " 30", "0")),
    ("lone_cr", (HEADER + ENTITY_PAIRS).replace(CRLF, b"\r")),
    ("cr_lf_lf", (HEADER + ENTITY_PAIRS).replace(CRLF, b"\r\n\n")),
    ("near_misses", HEADER + lines("10", "  10", " 10 ", "entities", " 11", "&H1F", " 21", ".5")),
    ("last_line_open", HEADER + lines(" 10", "5500000") + b" 20\r\n5000000"),
    ("binary", bytes(range(256)) + HEADER + bytes(range(255, -1, -1))),
    ("zone_edges", HEADER + lines(" 10", "5999999.9", " 20", "5000000", " 10", "6000000",
                                  " 20", "5000000", " 10", "-5", " 20", "-1E-300")),
    # For --entities: points under 10-18, vectors, codes without blanks, a
    # HATCH's edges, an unnamed entity, points after ENDSEC.
    ("entities_mix", HEADER + lines("  0", "SOLID", "10", "5500000", "20", "5000000", "  12",
                                    "5500001", "  22", "5000001", "  0", "ELLIPSE", " 10",
                                    "6500000", " 20", "5000000", " 11", "3", " 21", "4", "  0",
                                    "HATCH", " 72", "3", " 10", "5500000", " 20", "5000000",
                                    " 11", "1", " 21", "0", "  0", "", " 13", "1", "  0",
                                    "DIMENSION", " 16", "5500000", " 26", "5000000", "  0",
                                    "ENDSEC", " 10", "5500000", " 20", "5000000")),
    # For --lf: every kind of line end, in and around pairs.
    ("mixed_ends", HEADER.replace(CRLF, b"\n") + b" 10\r5500000\n 20\r\n5000000\r"
     + b"\n\n 11\n5500000,\n 21\n5000000  \r\n"),
]

LINE_FILES = [
    b"A\r\n\n\nB", b"A\r\n\r\nB", b"A\rB\r", b"A\nB\r\n", b"A\n\rB\r\n", b"",
    b"x" * 300 + CRLF + b"y", b"x" * 255 + CRLF + b"z", b"q" * 126 + CRLF, b"ab\x1acd\r\n",
    b"\r\r\r", b"\n\n\n", b"x" * 255 + b"\r" + b"\n" * 5 + b"w", b"x" * 510,
]

FIELD_FILES = [
    b"2382077.186421631\r\n5000094.269625946\r\n", b"1.5 x\r\nrest\r\n", b"  \t5,6\r\n",
    b"5", b"   \r\n7\r\n", b"\t5\r\n", b"1,2,3, 4 ,\r\n", b"9\n\r\n\n8\n\n", b"1 \t \r\n\n2",
    b"x" * 300 + b" 1\r\n", b"1E400\r\n2\r\n", b"&HFFFF &777\r\n",
]


def screen_programs():
    progs = []
    title = b"              TRANSFORMACIJA DXF DATOTEKA            "
    # op 3 clear, op 0 printLine, op 4 inputLine (prompt, keys), op 2 locate, op 9 clock
    p = bytes([0, 3, 0, 0, 0, len(title)]) + title
    prompt = b"Upisi DXF datoteku za ulaz "
    keys = b"crte\xc5\xbe.dxf\x7f\x7fxf\r"
    p += bytes([4, len(prompt)]) + prompt + bytes([len(keys)]) + keys
    p += bytes([2, 12, 46]) + bytes([9, 0, 0, 0, 0x0b, 0xe0, 0xb8, 0x0a, 0x00])
    progs.append(p)
    text = b"\x07\x09a\x0a\x0b\x0c\x0db\x1c\x1d\x1e\x1f\xf8" * 3
    progs.append(bytes([1]) + bytes([1, len(text)]) + text + bytes([6, 6, 6, 0, 79]) + b"z" * 79)
    esc = b"\x1b[D\x1bOD\x1b[[A\x1b[1;5C\x1b\x1bx\xe2\x82\xac\xff\xc3\x03"
    progs.append(bytes([2, 5, 0, 200]) + b"A" * 200 + bytes([4, 0, len(esc)]) + esc)
    progs.append(bytes([0]) + (bytes([0, 81]) + b"r" * 81) * 30)
    progs.append(bytes([0, 8, 10, 30, 0, 10]) + b"0123456789" + bytes([8, 39, 119, 7, 4]) + b"\x1b[A\r")
    return progs


def extended(sign, exponent, significand):
    """The 10 bytes of an extended number: significand (integer bit included), then sign and
    biased exponent."""
    return significand.to_bytes(8, "little") + ((sign << 15) | exponent).to_bytes(2, "little")


def extended_hex(text):
    """The 10 bytes of an extended number written as a hexadecimal float such as
    0xc.90fdaa22168c235p-2 (at most 64 significant bits, normal range)."""
    sign = 1 if text.startswith("-") else 0
    mantissa, power = text.lstrip("-")[2:].split("p")
    whole, _, frac = mantissa.partition(".")
    m = int(whole + frac, 16)
    e = int(power) - 4 * len(frac)
    shift = 63 - (m.bit_length() - 1)
    return extended(sign, 16383 + e - shift + 63, m << shift)


TOP = 1 << 63
TRIG_VALUES = [
    ("zero", extended(0, 0, 0)), ("minus_zero", extended(1, 0, 0)),
    ("one", extended(0, 16383, TOP)), ("pi", extended_hex("0xc.90fdaa22168c235p-2")),
    ("half_pi", extended_hex("0xc.90fdaa22168c235p-3")),
    ("minus_three_half_pi", extended_hex("-0x9.6cbe3f9990e91a8p-1")),
    ("near_multiple", extended_hex("0x9.2ebc57f85963e64p+59")),
    ("below_2p63", extended(0, 16383 + 62, (1 << 64) - 1)), ("2p63", extended(0, 16383 + 63, TOP)),
    ("minus_2p63", extended(1, 16383 + 63, TOP)), ("largest", extended(0, 0x7ffe, (1 << 64) - 1)),
    ("inf", extended(0, 0x7fff, TOP)), ("minus_inf", extended(1, 0x7fff, TOP)),
    ("quiet_nan", extended(0, 0x7fff, TOP | (1 << 62))),
    ("signalling_nan", extended(1, 0x7fff, TOP | 1)),
    ("pseudo_infinity", extended(0, 0x7fff, 0)), ("unnormal", extended(0, 16383, 1 << 40)),
    ("pseudo_denormal", extended(0, 0, TOP | 5)), ("tiniest", extended(0, 0, 1)),
    ("smallest_normal", extended(0, 1, TOP)), ("2m33", extended(0, 16383 - 33, TOP)),
    ("2m32", extended(0, 16383 - 32, TOP)), ("latitude", extended_hex("0xc.6a8e1c1b2e0a8p-4")),
    ("four_latitudes", extended_hex("0xc.6a8e1c1b2e0a8p-2")),
    ("hard_sin", extended_hex("0xc.7d0fd482c3436f2p-29")),
    ("hard_cos", extended_hex("0xd.1ecb8bbdae92913p-3")),
    ("hard_tan", extended_hex("0xf.0c4533caeabe635p-7")),
    ("hard_atan", extended_hex("0xf.2071c6d72f37138p-6")),
]


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    for i, n in enumerate(NUMBERS):
        put("parse_number", "n%02d" % i, n.encode("latin-1"))
    for i, f in enumerate(LINE_FILES):
        for control in (0x7f, 0xc0 | 0x0f):  # block 128 / never tested; block 16, end test often
            put("read_line", "l%02d_%02x" % (i, control), bytes([control]) + f)
    for i, f in enumerate(FIELD_FILES):
        for pattern in (0x00, 0x02, 0x55):
            put("number_field", "f%02d_%02x" % (i, pattern), bytes([7, pattern]) + f)
    for name, d in DRAWINGS:
        put("dxf_stream", name, bytes([0x37]) + d)
    for i, p in enumerate(screen_programs()):
        put("screen", "s%02d" % i, p)
    for name, value in TRIG_VALUES:
        put("trig", name, value)
    put("trig", "all_edges", b"".join(v for _, v in TRIG_VALUES[:8]))


if __name__ == "__main__":
    sys.exit(main())
