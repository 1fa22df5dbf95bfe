#!/usr/bin/env python3
"""Checks a linked armv7 Mach-O image of the phone build, reading the file itself.

Usage: macho-check.py --symbols LIST --minimum VERSION
                      (--deliverable engine|bundle | --kind dylib|bundle [--install-name NAME]
                       [--export SYMBOL]...) [--no-path TEXT]... IMAGE

--deliverable names what the image is: the engine (an MH_DYLIB installed as
/Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib, exporting _Ombrix2Initialize only) or
the pane's bundle (an MH_BUNDLE exporting nothing).

LIST is device/phone-symbols.txt: "[/install/name]" sections of the phone's libraries, "[host]"
for what the host process supplies, "[linker]" for what the linker makes. The image must be
an armv7 MH_DYLIB (with NAME as its install name) or MH_BUNDLE with a two-level namespace,
declare iPhoneOS VERSION as its minimum, load only the list's libraries (by the install names
the list gives, asking for no higher compatibility version than 1.0), bind every symbol (binds,
lazy binds, weak binds) to the library whose section lists it and look up by name only the
[host] symbols, export exactly the --export symbols, have no text relocations, carry a code
signature whose SHA-1 page hashes match the file, and hold none of the --no-path texts.
Prints one line per fault found and exits 1 if there is any."""
import argparse
import hashlib
import struct
import sys

MH_MAGIC = 0xFEEDFACE
CPU_TYPE_ARM, CPU_SUBTYPE_ARM_V7 = 12, 9
MH_DYLIB, MH_BUNDLE = 6, 8
MH_TWOLEVEL = 0x80
LC_SEGMENT, LC_SYMTAB, LC_DYSYMTAB = 0x1, 0x2, 0xB
LC_LOAD_DYLIB, LC_ID_DYLIB, LC_CODE_SIGNATURE = 0xC, 0xD, 0x1D
LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB = 0x80000018, 0x8000001F, 0x20
LC_LOAD_UPWARD_DYLIB, LC_RPATH = 0x80000023, 0x8000001C
LC_DYLD_INFO, LC_DYLD_INFO_ONLY, LC_VERSION_MIN_IPHONEOS = 0x22, 0x80000022, 0x25
LOADS = {LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB,
         LC_LOAD_UPWARD_DYLIB}
VM_PROT_WRITE = 2
FLAT_LOOKUP = -2
CSMAGIC_EMBEDDED_SIGNATURE, CSMAGIC_CODEDIRECTORY = 0xFADE0CC0, 0xFADE0C02
CS_HASHTYPE_SHA1 = 1
MAX_COMPATIBILITY = 0x10000  # 1.0.0
# What each deliverable is: its kind, install name and exports.
DELIVERABLES = {
    "engine": ("dylib", "/Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib",
               ["_Ombrix2Initialize"]),
    "bundle": ("bundle", None, []),
}


class Fault(Exception):
    pass


def read_list(path):
    """{symbol: section} of the phone's symbol list."""
    where = {}
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section is not None:
                where[line] = section
    return where


def uleb(data, i):
    value = shift = 0
    while True:
        if i >= len(data):
            raise Fault("a number in the link edit runs past its end")
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, i


def sleb(data, i):
    value = shift = 0
    while True:
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value - (1 << shift) if byte & 0x40 else value, i


def cstring(data, i):
    end = data.index(b"\0", i)
    return data[i:end].decode("utf-8", "replace"), end + 1


def binds(data):
    """(segment, offset, symbol, ordinal) of every bind in a bind opcode stream."""
    out = []
    i = segment = offset = ordinal = 0
    symbol = None
    while i < len(data):
        op, imm = data[i] & 0xF0, data[i] & 0x0F
        i += 1
        if op == 0x00:  # done (lazy binds: the end of one entry)
            continue
        if op == 0x10:
            ordinal = imm
        elif op == 0x20:
            ordinal, i = uleb(data, i)
        elif op == 0x30:
            ordinal = imm - 16 if imm else 0
        elif op == 0x40:
            symbol, i = cstring(data, i)
        elif op == 0x50:
            pass
        elif op == 0x60:
            _, i = sleb(data, i)
        elif op == 0x70:
            segment = imm
            offset, i = uleb(data, i)
        elif op == 0x80:
            step, i = uleb(data, i)
            offset += step
        elif op == 0x90:
            out.append((segment, offset, symbol, ordinal))
            offset += 4
        elif op == 0xA0:
            out.append((segment, offset, symbol, ordinal))
            step, i = uleb(data, i)
            offset += 4 + step
        elif op == 0xB0:
            out.append((segment, offset, symbol, ordinal))
            offset += 4 + imm * 4
        elif op == 0xC0:
            count, i = uleb(data, i)
            skip, i = uleb(data, i)
            for _ in range(count):
                out.append((segment, offset, symbol, ordinal))
                offset += 4 + skip
        else:
            raise Fault(f"unknown bind opcode 0x{op:02x}")
        offset &= 0xFFFFFFFF
    return out


def rebases(data):
    """(segment, offset) of every rebase."""
    out = []
    i = segment = offset = 0
    while i < len(data):
        op, imm = data[i] & 0xF0, data[i] & 0x0F
        i += 1
        if op == 0x00:
            break
        if op == 0x10:
            pass
        elif op == 0x20:
            segment = imm
            offset, i = uleb(data, i)
        elif op == 0x30:
            step, i = uleb(data, i)
            offset += step
        elif op == 0x40:
            offset += imm * 4
        elif op in (0x50, 0x60):
            count = imm
            if op == 0x60:
                count, i = uleb(data, i)
            for _ in range(count):
                out.append((segment, offset))
                offset += 4
        elif op == 0x70:
            out.append((segment, offset))
            step, i = uleb(data, i)
            offset += 4 + step
        elif op == 0x80:
            count, i = uleb(data, i)
            skip, i = uleb(data, i)
            for _ in range(count):
                out.append((segment, offset))
                offset += 4 + skip
        else:
            raise Fault(f"unknown rebase opcode 0x{op:02x}")
    return out


def export_names(data):
    """The names in an export trie."""
    names = []
    pending = [(0, "")] if data else []
    seen = set()
    while pending:
        node, prefix = pending.pop()
        if node in seen or node >= len(data):
            raise Fault("the export trie is malformed")
        seen.add(node)
        size, i = uleb(data, node)
        if size:
            names.append(prefix)
        i += size
        count = data[i]
        i += 1
        for _ in range(count):
            edge, i = cstring(data, i)
            child, i = uleb(data, i)
            pending.append((child, prefix + edge))
    return sorted(names)


def version_text(v):
    return f"{v >> 16}.{(v >> 8) & 0xFF}" + (f".{v & 0xFF}" if v & 0xFF else "")


def check_signature(image, dataoff, datasize, say):
    if dataoff + datasize > len(image) or datasize < 12:
        return say("its code signature runs past the end of the file")
    blob = image[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        return say("its code signature is not an embedded signature")
    slots = {}
    for k in range(count):
        kind, offset = struct.unpack_from(">II", blob, 12 + 8 * k)
        slots[kind] = offset
    if 0 not in slots:
        return say("its code signature has no code directory")
    cd = slots[0]
    (magic, length, version, _, hash_offset, _, special, code_slots, code_limit, hash_size,
     hash_type, _, page_log) = struct.unpack_from(">IIIIIIIIIBBBB", blob, cd)
    if magic != CSMAGIC_CODEDIRECTORY:
        return say("its code signature's first slot is not a code directory")
    if hash_type != CS_HASHTYPE_SHA1 or hash_size != 20:
        return say(f"its code directory hashes with type {hash_type}, not SHA-1")
    if code_limit != dataoff:
        say(f"its code directory covers {code_limit} bytes, not the {dataoff} before the signature")
    page = 1 << page_log if page_log else code_limit
    wanted = (code_limit + page - 1) // page
    if code_slots != wanted:
        say(f"its code directory has {code_slots} page hashes for {wanted} pages")
    for n in range(min(code_slots, wanted)):
        start = cd + hash_offset + n * 20
        stored = blob[start:start + 20]
        actual = hashlib.sha1(image[n * page:min((n + 1) * page, code_limit)]).digest()
        if stored != actual:
            say(f"page {n} of its code does not match its SHA-1 hash in the signature")
            break
    # Special slots: requirements (2), entitlements (5), ... hash their blobs.
    for kind, offset in slots.items():
        if kind == 0 or kind >= 0x1000 or kind > special:
            continue
        _, size = struct.unpack_from(">II", blob, offset)
        start = cd + hash_offset - kind * 20
        if blob[start:start + 20] != hashlib.sha1(blob[offset:offset + size]).digest():
            say(f"the hash of its signature's blob {kind} does not match")


def check(args):
    faults = []
    say = faults.append
    with open(args.image, "rb") as f:
        image = f.read()
    if len(image) < 28:
        raise Fault("is not a Mach-O image")
    magic, cputype, cpusubtype, filetype, ncmds, sizeofcmds, flags = struct.unpack_from("<7I", image)
    if magic != MH_MAGIC:
        raise Fault("is not a thin 32-bit Mach-O image")
    if (cputype, cpusubtype) != (CPU_TYPE_ARM, CPU_SUBTYPE_ARM_V7):
        say(f"is not armv7 (cpu {cputype}, subtype {cpusubtype})")
    want_type = MH_DYLIB if args.kind == "dylib" else MH_BUNDLE
    if filetype != want_type:
        say(f"is of file type {filetype}, not MH_{args.kind.upper()}")
    if not flags & MH_TWOLEVEL:
        say("has no two-level namespace")

    listed = read_list(args.symbols)
    libraries = {s for s in listed.values() if s.startswith("/")}
    segments, loads, minimum, signature = [], [], None, None
    install_name, dyld_info, symtab, dysymtab = None, None, None, None
    offset = 28
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", image, offset)
        if size < 8 or offset + size > 28 + sizeofcmds:
            raise Fault("has a malformed load command")
        body = image[offset:offset + size]
        if cmd == LC_SEGMENT:
            name = body[8:24].rstrip(b"\0").decode()
            initprot = struct.unpack_from("<I", body, 44)[0]
            nsects = struct.unpack_from("<I", body, 48)[0]
            segments.append((name, initprot))
            for s in range(nsects):
                nreloc = struct.unpack_from("<I", body, 56 + 68 * s + 52)[0]
                if nreloc:
                    sect = body[56 + 68 * s:56 + 68 * s + 16].rstrip(b"\0").decode()
                    say(f"has {nreloc} relocations left in {name},{sect}")
        elif cmd in LOADS or cmd == LC_ID_DYLIB:
            name_at, _, current, compatibility = struct.unpack_from("<IIII", body, 8)
            name = cstring(body, name_at)[0]
            if cmd == LC_ID_DYLIB:
                install_name = name
            else:
                loads.append((name, compatibility))
        elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
            dyld_info = struct.unpack_from("<10I", body, 8)
        elif cmd == LC_SYMTAB:
            symtab = struct.unpack_from("<4I", body, 8)
        elif cmd == LC_DYSYMTAB:
            dysymtab = struct.unpack_from("<18I", body, 8)
        elif cmd == LC_VERSION_MIN_IPHONEOS:
            minimum = struct.unpack_from("<I", body, 8)[0]
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", body, 8)
        elif cmd == LC_RPATH:
            say(f"has a run path {cstring(body, struct.unpack_from('<I', body, 8)[0])[0]}")
        offset += size

    if args.kind == "dylib" and install_name != args.install_name:
        say(f"has the install name {install_name}, not {args.install_name}")
    if args.kind == "bundle" and install_name is not None:
        say(f"has an install name ({install_name}), which a bundle has not")
    if minimum is None:
        say("declares no minimum iPhoneOS")
    elif version_text(minimum) != args.minimum:
        say(f"declares iPhoneOS {version_text(minimum)} as its minimum, not {args.minimum}")
    for name, compatibility in loads:
        if name not in libraries:
            say(f"loads {name}, which is not a library of the list")
        if compatibility > MAX_COMPATIBILITY:
            say(f"asks {name} for compatibility version {version_text(compatibility)}, above 1.0")

    if dyld_info is None:
        say("has no compressed binding information")
    else:
        rebase_off, rebase_size, bind_off, bind_size, weak_off, weak_size, lazy_off, lazy_size, \
            export_off, export_size = dyld_info
        for kind, start, size in (("bind", bind_off, bind_size), ("weak bind", weak_off, weak_size),
                                  ("lazy bind", lazy_off, lazy_size)):
            for segment, _, symbol, ordinal in binds(image[start:start + size]):
                if segment < len(segments) and not segments[segment][1] & VM_PROT_WRITE:
                    say(f"has a text relocation: {symbol} is bound in {segments[segment][0]}")
                if kind == "weak bind":
                    if symbol not in listed:
                        say(f"needs {symbol} (weak bind), which the phone does not supply")
                    continue
                check_bound(symbol, ordinal, loads, listed, kind, say)
        for segment, _ in rebases(image[rebase_off:rebase_off + rebase_size]):
            if segment < len(segments) and not segments[segment][1] & VM_PROT_WRITE:
                say(f"has a text relocation: a pointer is rebased in {segments[segment][0]}")
                break
        got = export_names(image[export_off:export_off + export_size])
        if got != sorted(args.export):
            extra = sorted(set(got) - set(args.export))
            missing = sorted(set(args.export) - set(got))
            say("exports " + ", ".join(
                ([f"{', '.join(extra)}, which it must not"] if extra else []) +
                ([f"not {', '.join(missing)}"] if missing else [])))
    if dysymtab is not None and (dysymtab[15] or dysymtab[17]):
        say(f"has {dysymtab[15] + dysymtab[17]} classic relocations")
    if symtab is not None:
        symoff, nsyms, stroff, _ = symtab
        for n in range(nsyms):
            strx, ntype, _, desc, _ = struct.unpack_from("<IBBhI", image, symoff + 12 * n)
            if ntype & 0xE0 == 0 and ntype & 0x0E == 0 and ntype & 0x01:  # undefined, external
                symbol = cstring(image, stroff + strx)[0]
                ordinal = (desc >> 8) & 0xFF
                check_bound(symbol, FLAT_LOOKUP if ordinal == 0xFE else ordinal, loads, listed,
                            "symbol table", say)

    if signature is None:
        say("has no code signature")
    else:
        check_signature(image, signature[0], signature[1], say)
    for text in args.no_path:
        if text.encode() in image:
            say(f"holds the build path {text}")
    return sorted(set(faults), key=faults.index)


def check_bound(symbol, ordinal, loads, listed, kind, say):
    section = listed.get(symbol)
    if section is None or section == "linker":
        say(f"needs {symbol}, which the phone does not supply")
    elif ordinal == FLAT_LOOKUP:
        if section != "host":
            say(f"looks {symbol} up by name ({kind}), but the list has it under [{section}]")
    elif 1 <= ordinal <= len(loads):
        library = loads[ordinal - 1][0]
        if library != section:
            say(f"binds {symbol} to {library} ({kind}), but the list has it under [{section}]")
    else:
        say(f"binds {symbol} to library ordinal {ordinal} ({kind}), which it does not load")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--symbols", required=True)
    parser.add_argument("--deliverable", choices=sorted(DELIVERABLES))
    parser.add_argument("--kind", choices=("dylib", "bundle"))
    parser.add_argument("--minimum", required=True)
    parser.add_argument("--install-name")
    parser.add_argument("--export", action="append", default=[])
    parser.add_argument("--no-path", action="append", default=[])
    parser.add_argument("image")
    args = parser.parse_args()
    if args.deliverable:
        args.kind, args.install_name, args.export = DELIVERABLES[args.deliverable]
    elif not args.kind:
        parser.error("give --deliverable or --kind")
    try:
        faults = check(args)
    except (Fault, struct.error, ValueError, IndexError) as e:
        faults = [str(e) if isinstance(e, Fault) else f"cannot be read ({e})"]
    except OSError as e:
        faults = [f"cannot be read ({e.strerror})"]
    for fault in faults:
        print(f"{args.image}: {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
