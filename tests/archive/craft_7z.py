#!/usr/bin/env python3
"""Writes a hand-made 7z archive that no 7z writer would make: craft_7z.py CASE OUT.

Each case is one block shape or declared size that the library must refuse before it decodes (and before
it allocates what the header asks for). The headers are plain (not packed), so what is stored is what the
reader sees."""
import lzma
import struct
import sys
import zlib

LZMA = b"\x03\x01\x01"
BCJ2 = b"\x03\x03\x01\x1b"
DELTA = b"\x03"
COPY = b"\x00"
TEBIBYTE = 1 << 40


def number(value):
    """The 7z variable-length number."""
    for extra in range(9):
        if extra == 8 or value < 1 << (7 * (extra + 1)):
            head = ((0xFF << (8 - extra)) & 0xFF) | (value >> (8 * extra) if extra < 8 else 0)
            return bytes([head]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")
    raise ValueError(value)


def lzma_props(dictionary):
    return bytes([0x5D]) + struct.pack("<I", dictionary)


def coder(method, props=b"", in_streams=1):
    flags = len(method) | (0x20 if props else 0) | (0x10 if in_streams != 1 else 0)
    out = bytes([flags]) + method
    if in_streams != 1:
        out += number(in_streams) + number(1)
    if props:
        out += number(len(props)) + props
    return out


def folder(coders, bonds, pack_streams):
    """coders: (method, props, in_streams); bonds: (in stream, coder whose output feeds it)."""
    out = number(len(coders)) + b"".join(coder(*c) for c in coders)
    for in_index, out_index in bonds:
        out += number(in_index) + number(out_index)
    if len(pack_streams) > 1:
        out += b"".join(number(s) for s in pack_streams)
    return out


def archive(folders, packed, names):
    """folders: (folder bytes, unpack sizes of its coders in order, number of pack streams); packed: the
    pack streams' bytes in order; names: one file per folder."""
    header = b"\x01\x04"
    header += b"\x06" + number(0) + number(len(packed)) + b"\x09" + b"".join(number(len(p)) for p in packed)
    header += b"\x00"
    header += b"\x07\x0B" + number(len(folders)) + b"\x00" + b"".join(f[0] for f in folders)
    header += b"\x0C" + b"".join(number(size) for f in folders for size in f[1]) + b"\x00"
    header += b"\x08\x00\x00"
    encoded = b"".join(name.encode("utf-16-le") + b"\x00\x00" for name in names)
    header += b"\x05" + number(len(names)) + b"\x11" + number(len(encoded) + 1) + b"\x00" + encoded + b"\x00"
    header += b"\x00"
    data = b"".join(packed)
    tail = struct.pack("<QQI", len(data), len(header), zlib.crc32(header))
    return b"7z\xBC\xAF\x27\x1C\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + data + header


def raw_lzma(data, dictionary):
    return lzma.compress(data, format=lzma.FORMAT_RAW,
                         filters=[{"id": lzma.FILTER_LZMA1, "dict_size": dictionary, "lc": 3, "lp": 0, "pb": 2}])


def text(size):
    line = b"a line of text that the crafted archives carry, %06d\r\n"
    out = b"".join(line % i for i in range(size // len(line % 0) + 1))
    return out[:size]


def chain(coders, sizes, packed, name="a.bin"):
    """Coders one after another, each decoding the next one's output; the last reads the packed stream."""
    bonds = [(i, i + 1) for i in range(len(coders) - 1)]
    return archive([(folder(coders, bonds, [len(coders) - 1]), sizes, 1)], [packed], [name])


def lzma_chain_of_eight():
    # Eight LZMA coders of 256 MiB dictionaries, each claiming a tebibyte: a few hundred bytes in all.
    coders = [(LZMA, lzma_props(256 << 20))] * 8
    return chain(coders, [TEBIBYTE] * 8, b"\x00" * 16)


def lzma_feeding_lzma():
    # Real data, packed twice over: decodes to the right bytes, but no writer chains two compressors.
    data = text(64 << 10)
    inner = raw_lzma(data, 1 << 16)
    outer = raw_lzma(inner, 1 << 16)
    coders = [(LZMA, lzma_props(1 << 16)), (LZMA, lzma_props(1 << 16))]
    return chain(coders, [len(data), len(inner)], outer)


def five_filters():
    # Four Delta filters over a Copy: every byte decodes, but no writer makes a chain of five.
    data = text(4000)
    coders = [(DELTA, b"\x00")] * 4 + [(COPY,)]
    return chain(coders, [len(data)] * 5, data)


def bcj2_over_budget():
    # A BCJ2 chain whose three LZMA coders each ask for 256 MiB: each alone is allowed, not all three.
    coders = [(BCJ2, b"", 4), (LZMA, lzma_props(256 << 20)), (LZMA, lzma_props(256 << 20)),
              (LZMA, lzma_props(256 << 20))]
    bonds = [(0, 1), (1, 2), (2, 3)]
    shape = folder(coders, bonds, [4, 5, 6, 3])
    gigabyte = 1 << 30
    return archive([(shape, [gigabyte] * 4, 4)], [b"\x00" * 16] * 4, ["tool.exe"])


def size_of_2_63():
    # One file of 2^63 bytes: negative wherever sizes are signed.
    return chain([(COPY,)], [1 << 63], b"\x00" * 16)


def sizes_summing_past_2_63():
    # Two files of 2^62 + 1 bytes: each fits a signed size, their total does not.
    size = (1 << 62) + 1
    shape = folder([(COPY,)], [], [0])
    return archive([(shape, [size], 1), (shape, [size], 1)], [b"\x00" * 16, b"\x00" * 16], ["a.bin", "b.bin"])


CASES = {
    "lzma-chain-of-eight": lzma_chain_of_eight,
    "lzma-feeding-lzma": lzma_feeding_lzma,
    "five-filters": five_filters,
    "bcj2-over-budget": bcj2_over_budget,
    "size-of-2-63": size_of_2_63,
    "sizes-summing-past-2-63": sizes_summing_past_2_63,
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        sys.stderr.write("usage: craft_7z.py %s OUT\n" % "|".join(CASES))
        return 2
    with open(sys.argv[2], "wb") as out:
        out.write(CASES[sys.argv[1]]())
    return 0


if __name__ == "__main__":
    sys.exit(main())
