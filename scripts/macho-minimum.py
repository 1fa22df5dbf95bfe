#!/usr/bin/env python3
"""Sets the minimum system stamped in a thin 32-bit Mach-O image back to the one it is built for.

Recent ld64 versions raise an iPhoneOS minimum below 7.0 when they link; the phone build
declares 3.1. Usage: macho-minimum.py IMAGE VERSION (e.g. 3.1). Says what it changed."""
import struct
import sys

LC_VERSION_MIN_IPHONEOS = 0x25
LC_BUILD_VERSION = 0x32
PLATFORM_IOS = 2


def encode(text):
    parts = [int(p) for p in text.split(".")] + [0, 0]
    return parts[0] << 16 | parts[1] << 8 | parts[2]


def decode(v):
    return f"{v >> 16}.{(v >> 8) & 0xFF}" + (f".{v & 0xFF}" if v & 0xFF else "")


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    if len(sys.argv) != 3:
        sys.exit("usage: macho-minimum.py IMAGE VERSION")
    path, wanted = sys.argv[1], encode(sys.argv[2])
    with open(path, "rb") as f:
        image = bytearray(f.read())
    if len(image) < 28 or struct.unpack_from("<I", image, 0)[0] != 0xFEEDFACE:
        sys.exit(f"{path}: not a thin 32-bit little-endian Mach-O image")
    ncmds, sizeofcmds = struct.unpack_from("<II", image, 16)
    offset, end = 28, 28 + sizeofcmds
    found = False
    for _ in range(ncmds):
        if offset + 8 > min(end, len(image)):
            sys.exit(f"{path}: load commands run past the header")
        cmd, size = struct.unpack_from("<II", image, offset)
        if size < 8:
            sys.exit(f"{path}: malformed load command")
        field = None
        if cmd == LC_VERSION_MIN_IPHONEOS:
            field = offset + 8
        elif cmd == LC_BUILD_VERSION and struct.unpack_from("<I", image, offset + 8)[0] == PLATFORM_IOS:
            field = offset + 12
        if field is not None:
            found = True
            current = struct.unpack_from("<I", image, field)[0]
            if current != wanted:
                struct.pack_into("<I", image, field, wanted)
                print(f"{path}: the linker stamped iOS {decode(current)} as the minimum; "
                      f"set back to {decode(wanted)}")
        offset += size
    if not found:
        sys.exit(f"{path}: no iPhoneOS minimum version in the load commands")
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
