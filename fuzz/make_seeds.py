#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz programs into fuzz/corpus/<target>/ (run once; the seeds are kept in
the repository). Archives are made with the 7z program of p7zip-full; tables, records and messages here."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(ROOT, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def archive_prefix(options, password=b""):
    return bytes([options, len(password)]) + password


def archive_seeds():
    text = b"".join(b"line %d of a small text file for the seed archives\r\n" % i for i in range(12))
    # Machine code-like bytes so that the branch filters have calls and jumps to convert.
    code = bytes((0xE8, i & 0xFF, 0, 0, 0, 0xEB, 2, 0x90, 0x90) [j % 9] for i in range(60) for j in range(9))
    methods = {
        "copy": ["-m0=Copy"],
        "lzma": ["-m0=LZMA:d=64k"],
        "lzma2": ["-m0=LZMA2:d=64k"],
        "ppmd": ["-m0=PPMd:mem=1m:o=4"],
        "bcj": ["-m0=BCJ", "-m1=LZMA:d=64k"],
        "bcj2": ["-m0=BCJ2", "-m1=LZMA:d=64k", "-m2=LZMA:d=64k", "-m3=LZMA:d=64k",
                 "-mb0s0:1", "-mb0s1:2", "-mb0s2:3"],
        "arm": ["-m0=ARM", "-m1=LZMA:d=64k"],
        "armt": ["-m0=ARMT", "-m1=Copy"],
        "arm64": ["-m0=ARM64", "-m1=Copy"],
        "ppc": ["-m0=PPC", "-m1=Copy"],
        "sparc": ["-m0=SPARC", "-m1=Copy"],
        "ia64": ["-m0=IA64", "-m1=Copy"],
        "delta": ["-m0=Delta:4", "-m1=LZMA:d=64k"],
    }
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        os.makedirs(os.path.join(src, "folder", "inner"))
        with open(os.path.join(src, "readme.txt"), "wb") as f:
            f.write(text)
        with open(os.path.join(src, "folder", "code.bin"), "wb") as f:
            f.write(code)
        open(os.path.join(src, "folder", "inner", "empty.txt"), "wb").close()

        def make(name, args, files=("readme.txt", "folder")):
            out = os.path.join(tmp, name + ".7z")
            subprocess.run(["7z", "a", "-bd", "-y", out] + list(args) + list(files), cwd=src, check=True,
                           stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                return f.read()

        for name, args in methods.items():
            # Plain headers, so that mutations reach the header reader; checksums repaired by the target.
            data = make(name, args + ["-mhc=off"])
            for target in ("archive_list", "archive_extract"):
                put(target, name + ".bin", archive_prefix(0x08) + data)
        packed = make("packed_headers", ["-m0=LZMA:d=64k", "-ms=on"])
        put("archive_list", "packed_headers.bin", archive_prefix(0x00) + packed)
        put("archive_extract", "packed_headers.bin", archive_prefix(0x00) + packed)
        encrypted = make("aes", ["-m0=Copy", "-mhc=off", "-psecret"], files=("readme.txt",))
        put("archive_extract", "aes_argument.bin", archive_prefix(0x09, b"secret") + encrypted)
        put("archive_extract", "aes_callback.bin", archive_prefix(0x0A, b"secret") + encrypted)
        put("archive_extract", "aes_no_password.bin", archive_prefix(0x08) + encrypted)
        headers = make("aes_headers", ["-m0=LZMA:d=64k", "-mhe=on", "-psecret"], files=("readme.txt",))
        put("archive_list", "aes_headers.bin", archive_prefix(0x01, b"secret") + headers)
        put("archive_list", "aes_headers_wrong.bin", archive_prefix(0x02, b"wrong") + headers)
        put("archive_extract", "drop_paths.bin", archive_prefix(0x0C) + make("drop", ["-m0=Copy", "-mhc=off"]))


def archive_ring_seeds():
    """Blocks several times larger than the smallest dictionary (4 KiB), with matches reaching nearly that
    far back, so that the fuzz program's reads through the decoder's ring wrap around it."""
    stanza = b"".join(b"stanza line %d, word %d\r\n" % (i, (i * 7919) % 1000) for i in range(150))[:4000]
    text = b"".join(stanza.replace(b"line %d," % k, b"LINE %d," % k) for k in range(4))
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "repeats.txt"), "wb") as f:
            f.write(text)
        for name, method in (("lzma_ring", "LZMA:d=4k"), ("lzma2_ring", "LZMA2:d=4k")):
            out = os.path.join(tmp, name + ".7z")
            subprocess.run(["7z", "a", "-bd", "-y", out, "-m0=" + method, "-mhc=off", "repeats.txt"], cwd=tmp,
                           check=True, stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                put("archive_extract", name + ".bin", archive_prefix(0x08) + f.read())


def archive_read_ahead_seeds():
    """Blocks that the fuzz build's read-ahead takes (from 1 KiB on, see archive/read_ahead.h): many small
    files in one block, which the decoder's thread sums, larger than its ring, so that the ring wraps; and a
    block of a few larger files, which the writer sums, through a filter that has no ring."""
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(48):
            with open(os.path.join(tmp, "small%02d.txt" % i), "wb") as f:
                f.write(b"".join(b"file %d, line %d of the read-ahead seed\r\n" % (i, k) for k in range(22)))
        for i in range(3):
            with open(os.path.join(tmp, "large%d.txt" % i), "wb") as f:
                f.write(b"".join(b"large file %d, line %d of the read-ahead seed\r\n" % (i, k) for k in range(90)))
        for name, switches, files in (("read_ahead_small_files", ["-m0=LZMA2:d=4k"], "small*.txt"),
                                      ("read_ahead_filtered", ["-m0=Delta:2", "-m1=LZMA:d=4k"], "large*.txt")):
            out = os.path.join(tmp, name + ".7z")
            subprocess.run(["7z", "a", "-bd", "-y", out, "-mhc=off"] + switches + [files], cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                put("archive_extract", name + ".bin", archive_prefix(0x08) + f.read())


def field(name, kind, length):
    return name.ljust(11, b"\0") + kind + b"\0" * 4 + bytes([length, 0]) + b"\0" * 14


def table(file_type, fields, records, flags, vfp):
    record_length = 1 + sum(f[16] for f in fields)
    header_length = 32 + 32 * len(fields) + 1 + (263 if vfp else 1)
    header = struct.pack("<B3sIHH16sB3s", file_type, b"\x7a\x0c\x11", len(records), header_length,
                         record_length, b"\0" * 16, flags, b"\0" * 3)
    body = header + b"".join(fields) + b"\x0d" + b"\0" * (header_length - 32 - 32 * len(fields) - 1)
    for r in records:
        body += b" " + r.ljust(record_length - 1, b" ")[:record_length - 1]
    return body + b"\x1a"


def memo(block_size, blocks):
    header = struct.pack(">IHH", 512 // block_size + blocks, 0, block_size) + b"\0" * 504
    data = b""
    for i in range(blocks):
        data += struct.pack(">II", 1, 5) + b"memo%d" % i
        data = data.ljust((i + 1) * block_size, b"\0")
    return header + data


def dbmend_seeds():
    fields = [field(b"NAME", b"C", 10), field(b"NOTES", b"M", 4), field(b"AMOUNT", b"N", 8)]
    records = [b"first     \0\0\0\x01      12", b"second    \0\0\0\x02     345"]
    vfp = table(0x30, fields, records, 0x02, True)
    fox2 = table(0xF5, fields, records, 0x00, False)
    m = memo(64, 2)

    def seed(options, extension, block_argument, memo_bytes, table_bytes):
        return bytes([options, extension]) + struct.pack("<iH", block_argument, len(memo_bytes)) + memo_bytes + table_bytes

    put("dbmend45_header", "vfp_check.bin", seed(0x0C, 0, 0, m, vfp))
    put("dbmend45_header", "vfp_repair.bin", seed(0x0D, 0, 0, m, vfp))
    put("dbmend45_header", "vfp_report_index.bin", seed(0x1E, 0, 0, m, vfp))
    put("dbmend45_header", "fox2_block_argument.bin", seed(0x29, 0, 1, m, fox2))
    put("dbmend45_header", "container.bin", seed(0x1D, 1, 0, m, vfp))
    put("dbmend45_header", "no_memo.bin", seed(0x00, 0, 0, b"", table(0x03, [field(b"A", b"C", 3)], [b"abc"], 0, False)))


def qvxchart_seeds():
    record = bytearray(7978)
    struct.pack_into("<hh", record, 52, 7, 1)
    record[316:316 + 12] = b"C:\\data.tmp\0"
    record[836:836 + 6] = b"Chart\0"
    struct.pack_into("<hhhh", record, 3146, 1, 1, 1, 3)
    struct.pack_into("<100h", record, 3154, *([1, 2] + [-1] * 98))
    text = b"orders\nregion\norders\nmonth\norders\namount\n"
    struct.pack_into("<H", record, 3878, len(text))
    record[3880:3880 + len(text)] = text

    def host_field(table_name, field_name, display):
        return b"".join(t.ljust(256, b"\0") for t in (table_name, field_name, display))

    fields = host_field(b"orders", b"region", b"Region") + host_field(b"orders", b"amount", b"Amount")
    put("qvxchart_settings", "stored_changed.bin", bytes([0x03]) + struct.pack("<H", 2) + bytes(record) + fields)
    put("qvxchart_settings", "stored_unchanged.bin", bytes([0x01]) + struct.pack("<H", 0) + bytes(record))
    put("qvxchart_settings", "short_block.bin", bytes([0x02]) + struct.pack("<H", 1) + bytes(record[:100]) +
        host_field(b"t" * 256, b"f" * 256, b"d" * 256))


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("<%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def ip(icmp, source=b"\x7f\0\0\x01"):
    return struct.pack(">BBHHHBBH", 0x45, 0, 20 + len(icmp), 0, 0, 64, 1, 0) + source + b"\x7f\0\0\x01" + icmp


def echo(kind, identifier, tick):
    body = struct.pack("<BBHHHI", kind, 0, 0, identifier, 0, tick) + b"\x45" * 32
    return body[:2] + struct.pack("<H", checksum(body)) + body[4:]


def fllping_seeds():
    ours = 0x4321
    head = struct.pack("<H", ours) + b"\x7f\0\0\x01"

    def step(message, source=b"\x7f\0\0\x01"):
        return bytes([len(message)]) + source + message

    reply = ip(echo(0, ours, 0xFFFFFF00))
    request = ip(echo(8, ours, 0xFFFFFF00))
    unreachable = ip(struct.pack("<BBHI", 3, 1, 0, 0) + ip(echo(8, ours, 0))[:28])
    put("fllping_reply", "reply.bin", head + step(request) + step(reply))
    put("fllping_reply", "stranger_then_timeout.bin", head + step(ip(echo(0, 0x1111, 1))) + b"\xfe" + step(reply))
    put("fllping_reply", "unreachable.bin", head + b"\xfd" + step(unreachable))
    put("fllping_reply", "failure.bin", head + b"\xff")


def tree_node(text, children, image=-1):
    raw = text.encode("latin-1")
    return struct.pack("<i", 25 + len(raw)) + struct.pack("<6i", image, image, -1, -1, 0, children) + bytes([len(raw)]) + raw


def tree_nodes_seeds():
    """A tree view's stored nodes: the count of top-level nodes, then every node depth first."""
    put("tree_nodes_data", "feature_tree.bin",
        struct.pack("<i", 2) + tree_node("Tools", 2, 1) + tree_node("Editor", 0, 1) + tree_node("Viewer", 0, 0)
        + tree_node("Documentation", 0, 0))
    put("tree_nodes_data", "empty.bin", struct.pack("<i", 0))
    put("tree_nodes_data", "long_text.bin", struct.pack("<i", 1) + tree_node("x" * 255, 0))


def bmp(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = b"".join(b"".join(struct.pack("<I", pixel(x, y))[:3] for x in range(width)).ljust(stride, b"\0")
                    for y in reversed(range(height)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 54) + info + rows


def image_list_seeds():
    for count, masked in ((3, True), (5, False), (0, False)):
        header = b"IL" + struct.pack("<HHHHHHIH", 0x101, count, count, 4, 16, 16, 0xFFFFFFFF, 0x19 if masked else 0x18)
        header += b"\xff" * 8
        rows = max(1, (count + 3) // 4)
        body = bmp(64, 16 * rows, lambda x, y: (x * 4) << 16 | (y * 8)) if count else b""
        if masked and count:
            body += bmp(64, 16 * rows, lambda x, y: 0xFFFFFF if x % 16 < 4 else 0)
        put("image_list_stream", "list_%d%s" % (count, "_masked" if masked else ""), header + body)


def registry_value_seeds():
    # The first byte is the stored type, the rest the value's bytes.
    put("registry_value_text", "string", b"\x01plain\x00")
    put("registry_value_text", "number", b"\x04\xff\xff\xff\xff")
    put("registry_value_text", "binary", b"\x03\x0a\xff")
    put("registry_value_text", "string_list", b"\x07a\x00b\x00\x00")
    put("registry_value_text", "quad", b"\x0b" + b"\x01" + bytes(7))


def swf_rect(values, nbits=15):
    bits = format(nbits, "05b") + "".join(format(v, "0%db" % nbits) for v in values)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def swf_seeds():
    import zlib
    body = swf_rect((0, 10000, 0, 7500)) + b"\x00\x18\x01\x00" + b"\x00" * 16
    put("swf_header", "plain.swf", b"FWS\x0a" + struct.pack("<I", 8 + len(body)) + body)
    put("swf_header", "compressed.swf", b"CWS\x0a" + struct.pack("<I", 8 + len(body)) + zlib.compress(body))
    put("swf_header", "short.swf", b"FWS\x0a\x20\x00\x00\x00\x78")


def sid(authority, *subs):
    return bytes([1, len(subs)]) + authority.to_bytes(6, "big") + b"".join(struct.pack("<I", v) for v in subs)


def ace(kind, flags, mask, account):
    return struct.pack("<BBHI", kind, flags, 8 + len(account), mask) + account


def acl(*entries):
    body = b"".join(entries)
    return struct.pack("<BBHHH", 2, 0, 8 + len(body), len(entries), 0) + body


def security_seeds():
    everyone, admins, users = sid(1, 0), sid(5, 32, 544), sid(5, 32, 545)
    put("access_lists", "list_file", b"\x01" + acl(ace(0, 3, 0x1F01FF, admins), ace(1, 0, 0x10000, everyone),
                                                   ace(0, 0x13, 0x1200A9, users)))
    put("access_lists", "list_empty", b"\x01" + acl())
    object_ace = struct.pack("<BBHII", 5, 0, 12 + len(everyone), 0x100, 0) + everyone
    put("access_lists", "list_object_entry", b"\x01" + acl(object_ace, ace(0, 0, 0x20008, users)))
    for name, text in (("sid", b"S-1-5-21-1004336348-1177238915-682003330-512"), ("name", b"Administrators"),
                       ("key", b"HKEY_LOCAL_MACHINE\\Software\\Kvt"), ("drive", b"d:")):
        put("access_lists", "text_" + name, b"\x00" + text)
    record = struct.pack("<HHHHHHHHHHIIII8sHH", 48, 0, 2027, 1, 4, 0, 0, 0, 21, 30, 0, 0, 0, 2,
                         struct.pack("<HH", 1, 2), 0, 0)
    put("task_trigger", "weekly", record + b"Every Monday\x009:30 PM")
    put("task_trigger", "daily_texts", b"every day\x0012:00 AM")
    put("task_trigger", "short_record", record[:20])


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    archive_seeds()
    archive_ring_seeds()
    archive_read_ahead_seeds()
    dbmend_seeds()
    qvxchart_seeds()
    fllping_seeds()
    tree_nodes_seeds()
    image_list_seeds()
    registry_value_seeds()
    swf_seeds()
    security_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
