#!/usr/bin/env python3
"""Writes zip archives that lie or overreach, for the tests of link unpacking.

    hostile_zip.py KIND OUTPUT

KIND is one of:
  lying        one 200 MB entry of zeros inside "demo.vorlen/" whose local and central headers
               both declare 1,000 bytes uncompressed
  ratio        an honest entry of 20 MB of zeros (about 1000:1)
  small-ratio  an honest entry of 900 KB of zeros: highly compressed, but small
  entries      100,001 empty files
  names        a project with a symbolic link, an absolute name and ".." names beside its
               ordinary files
  partial      an ordinary file, then a 20 MB entry of zeros
  random       300 KB of bytes that do not compress, in a project
  many-zeros   2,000 honest entries of 1 MiB of zeros each (2.29 MB in all): every entry stays
               within the ratio an entry may have below a megabyte, the whole expands 900 times
  many-zeros-lying
               the same, with every entry declaring 1,000 bytes uncompressed
  many-images  an ordinary project with many images: 1,500 images of 2 to 16 KB that do not
               compress (as PNG and JPEG files do not), text and layer descriptions that do
"""
import os
import random
import stat
import struct
import sys
import zipfile
import zlib


def lie_about_sizes(path, declared):
    """Sets the uncompressed size of every entry over a megabyte, in its local and its central
    header, to `declared`."""
    with zipfile.ZipFile(path) as archive:
        offsets = [info.header_offset for info in archive.infolist() if info.file_size > 1 << 20]
    data = bytearray(open(path, "rb").read())
    for offset in offsets:
        assert data[offset:offset + 4] == b"PK\x03\x04"
        struct.pack_into("<I", data, offset + 22, declared)
    end = data.rfind(b"PK\x05\x06")
    count, = struct.unpack_from("<H", data, end + 10)
    position, = struct.unpack_from("<I", data, end + 16)
    for _ in range(count):
        assert data[position:position + 4] == b"PK\x01\x02"
        name, extra, comment = struct.unpack_from("<HHH", data, position + 28)
        local, = struct.unpack_from("<I", data, position + 42)
        if local in offsets:
            struct.pack_into("<I", data, position + 24, declared)
        position += 46 + name + extra + comment
    open(path, "wb").write(bytes(data))


def zeros(archive, name, size):
    info = zipfile.ZipInfo(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    with archive.open(info, "w") as entry:
        block = bytes(1 << 20)
        while size > 0:
            entry.write(block[:min(size, len(block))])
            size -= len(block)


def many_empty_files(path, count):
    """An archive of `count` empty stored files, written directly: zipfile takes far longer."""
    local, central = bytearray(), bytearray()
    for n in range(count):
        name = b"demo.vorlen/%d" % n
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, 0, 0, 0, len(name), 0) + name
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, 0, 0, 0, len(name), 0, 0, 0, 0, 0,
                               offset) + name
    with open(path, "wb") as out:
        out.write(local)
        out.write(central)
        # More than 65,535 entries need the zip64 end records.
        zip64_end = len(local) + len(central)
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central), len(local)))
        out.write(struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1))
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


def many_zeros(path, count, declared=None):
    """An archive of `count` deflated entries of 1 MiB of zeros, written directly from one
    compressed copy: zipfile would compress 2 GiB. With `declared`, every header gives that
    uncompressed size instead of the real one."""
    size = 1 << 20
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = packer.compress(bytes(size)) + packer.flush()
    crc = zlib.crc32(bytes(size))
    stated = size if declared is None else declared
    local, central = bytearray(), bytearray()
    for n in range(count):
        name = b"demo.vorlen/images/zeros-%04d.bin" % n
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), stated, len(name), 0) + name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data), stated, len(name), 0, 0, 0, 0,
                               0, offset) + name
    with open(path, "wb") as out:
        out.write(local)
        out.write(central)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local), 0))


def many_images(archive):
    chance = random.Random(35)
    archive.writestr("demo.vorlen/app.coffee", "".join(f"layer{n} = new Layer image: 'images/picture-{n}.png'\n" for n in range(1500)))
    for n in range(1500):
        archive.writestr(f"demo.vorlen/images/picture-{n}.png", chance.randbytes(chance.randint(2 << 10, 16 << 10)))
    for group in range(40):
        layers = [{"name": f"Layer {group}-{n}", "frame": {"x": n, "y": 2 * n, "width": 100, "height": 40}, "visible": True}
                  for n in range(200)]
        archive.writestr(f"demo.vorlen/imported/design-{group}/layers.json.js", repr(layers))


def main():
    kind, output = sys.argv[1], sys.argv[2]
    if kind == "entries":
        many_empty_files(output, 100001)
        return
    if kind == "many-zeros":
        many_zeros(output, 2000)
        return
    if kind == "many-zeros-lying":
        many_zeros(output, 2000, declared=1000)
        return
    deflated = zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(output, "w", deflated) as archive:
        if kind == "lying":
            archive.writestr("demo.vorlen/app.coffee", "x = 1\n")
            info = zipfile.ZipInfo("demo.vorlen/images/huge.png")
            info.compress_type = deflated
            with archive.open(info, "w") as entry:
                block = bytes(1 << 20)
                for _ in range(200):
                    entry.write(block)
        elif kind == "ratio":
            zeros(archive, "demo.vorlen/zeros.bin", 20 << 20)
        elif kind == "small-ratio":
            zeros(archive, "demo.vorlen/zeros.bin", 900 << 10)
        elif kind == "names":
            archive.writestr("demo.vorlen/app.coffee", "x = 1\n")
            link = zipfile.ZipInfo("demo.vorlen/passwd")
            link.create_system = 3
            link.external_attr = (stat.S_IFLNK | 0o777) << 16
            archive.writestr(link, "/etc/passwd")
            archive.writestr("/tmp/absolute-entry", "absolute")
            archive.writestr("../climbed-entry", "climbed")
            archive.writestr("demo.vorlen/../../climbed-again", "climbed")
            archive.writestr("./demo.vorlen/./kept.txt", "kept")
        elif kind == "partial":
            archive.writestr("demo.vorlen/app.coffee", "x = 1\n")
            zeros(archive, "demo.vorlen/zeros.bin", 20 << 20)
        elif kind == "many-images":
            many_images(archive)
        elif kind == "random":
            archive.writestr("demo.vorlen/noise.bin", os.urandom(300 << 10))
        else:
            sys.exit("unknown kind " + kind)
    if kind == "lying":
        lie_about_sizes(output, 1000)


if __name__ == "__main__":
    main()
