#!/usr/bin/env python3
"""Checks ombrix2-plist against a model of the phone's own property-list reader.

Random files (fixed seed) of the kinds where that reader is lenient: declared encoding names,
blanks before numbers, dates with fields out of range, base64 with stray characters, tags with
quotes and stray '>', DOCTYPEs with a quoted '>', UTF-16 with an odd last byte, binary lists with lone surrogates, 16-byte
integers and other headers, and files in the old text form (escapes, comments, the strings-file
form) built from a value that the model knows. For each, the model here says whether the phone reads the file and
to what; ombrix2-plist must read every such file to that value. The model is written from the
phone's rules, apart from the reader it checks.
"""
import argparse
import base64
import datetime
import os
import plistlib
import random
import struct
import subprocess
import sys

EPOCH = datetime.datetime(2001, 1, 1)

# --- Encoding names ---------------------------------------------------------------------------

# Names of the encodings the reader takes, by Python codec; the phone's converters' aliases.
ALIASES = {
    "utf-8": ["UTF-8", "ibm-1208", "windows-65001", "cp1208", "unicode-1-1-utf-8"],
    "ascii": ["US-ASCII", "ASCII", "ANSI_X3.4-1968", "ISO646-US", "us", "csASCII", "iso-ir-6",
              "cp367", "646", "windows-20127", "IBM367"],
    "latin-1": ["ISO-8859-1", "ibm-819", "IBM819", "cp819", "latin1", "8859_1", "csISOLatin1",
                "iso-ir-100", "ISO_8859-1:1987", "l1", "819"],
    "cp1252": ["windows-1252", "ibm-5348", "cp1252", "ibm-1252"],
}
CODE_PAGES = {65001: "utf-8", 20127: "ascii", 28591: "latin-1", 1252: "cp1252"}
SEPARATORS = "-_ .:/"


def loose(name):
    return "".join(c.lower() for c in name if c.isascii() and c.isalnum())


def strtol16(rest):
    """strtol's reading of `rest`, kept to 16 bits as a code page."""
    i = 0
    while i < len(rest) and rest[i] in " \t\n\v\f\r":
        i += 1
    sign = 1
    if i < len(rest) and rest[i] in "+-":
        sign = -1 if rest[i] == "-" else 1
        i += 1
    v = 0
    while i < len(rest) and rest[i].isdigit():
        v = v * 10 + int(rest[i])
        i += 1
    return (sign * v) & 0xFFFF


def phone_encoding(name):
    """The Python codec the phone reads a declared name as, or None when it refuses it."""
    low = name.lower()
    if low == "utf-8":
        return "utf-8"
    if low.startswith("iso-8859-"):
        if strtol16(name[9:]) == 1:
            return "latin-1"
    elif low.startswith("cp"):
        if strtol16(name[2:]) in CODE_PAGES:
            return CODE_PAGES[strtol16(name[2:])]
    elif low.startswith("windows-"):
        if strtol16(name[8:]) in CODE_PAGES:
            return CODE_PAGES[strtol16(name[8:])]
    elif low.startswith("macintosh"):
        return None
    else:
        table = low[6:] if low.startswith("x-mac-") else low
        if table in ("utf-8", "us-ascii"):
            return "utf-8" if table == "utf-8" else "ascii"
    for codec, names in ALIASES.items():
        if any(loose(name) == loose(n) for n in names):
            return codec
    return None


def mangle(rng, name):
    out = []
    for c in name:
        if c in SEPARATORS and rng.random() < 0.3:
            c = rng.choice(list(SEPARATORS) + ["", "--"])
        elif c.isalpha() and rng.random() < 0.3:
            c = c.swapcase()
        out.append(c)
    if rng.random() < 0.2:
        out.insert(rng.randrange(len(out) + 1), rng.choice(SEPARATORS))
    return "".join(out)


def encoding_case(rng):
    codec = rng.choice(list(ALIASES))
    name = rng.choice(ALIASES[codec] + [f"cp{p}" for p in CODE_PAGES] + ["iso-8859-1", "utf-8"])
    if rng.random() < 0.7:
        name = mangle(rng, name)
    if rng.random() < 0.1:
        name = rng.choice(["cp", "iso-8859-", "windows-"]) + rng.choice(["+", " ", "0", "-"]) + \
            str(rng.choice(list(CODE_PAGES) + [1]))
    codec = phone_encoding(name)
    text = "".join(rng.choice("abc é€ÿ\u0152") for _ in range(6))
    if codec is None:
        return None
    try:
        body = text.encode(codec)
    except UnicodeEncodeError:
        text = "plain"
        body = text.encode(codec)
    quote = rng.choice("\"'")
    equals = "="
    if rng.random() < 0.15:
        # Blanks around '=' hide the declaration: the phone reads the file as UTF-8.
        equals, codec = rng.choice([" =", "= ", " = "]), "utf-8"
        body = text.encode(codec)
    head = f"<?xml version=\"1.0\" encoding{equals}{quote}{name}{quote}?>\n".encode("latin-1")
    return (head + b"<plist><dict><key>v</key><string>" + body + b"</string></dict></plist>",
            {"v": text}, f"encoding {name!r}")


# --- Values in one dictionary -------------------------------------------------------------------

INTEGER_BLANKS = [chr(c) for c in range(1, 0x21)] + ["\x7f", "\u00a0", "\u3000", "\u00e9", "\u2003"]
REAL_BLANKS = [chr(c) for c in range(1, 0x21)] + [chr(c) for c in range(0x7F, 0xA1)] + \
    [chr(c) for c in range(0x2000, 0x200C)] + ["\u3000"]
XML_UNSAFE = "<&\r"


def blanks(rng, pool):
    return "".join(rng.choice([c for c in pool if c not in XML_UNSAFE])
                   for _ in range(rng.randrange(0, 3)))


def integer_case(rng):
    v = rng.choice([rng.randrange(-1000, 1000), rng.randrange(-(1 << 63), 1 << 64)])
    digits = (f"0x{abs(v):x}" if rng.random() < 0.3 else str(abs(v)))
    sign = "-" if v < 0 else rng.choice(["", "+"])
    text = (blanks(rng, INTEGER_BLANKS) + sign + blanks(rng, INTEGER_BLANKS)).encode()
    if rng.random() < 0.2:
        text += bytes([rng.choice([0x80, 0xA0, 0xBF, 0xC3, 0xFF])])  # a byte that is not UTF-8
    return b"<integer>" + text + digits.encode() + b"</integer>", v


def real_case(rng):
    v = rng.choice([rng.uniform(-1e6, 1e6), float(rng.randrange(-50, 50)), 1e300, -2.5e-300])
    text = repr(v)
    if rng.random() < 0.2:  # the phone reads a real from its text, entities read
        text = text.replace("1", "&#49;").replace(".", "&#x2E;")
    return f"<real>{blanks(rng, REAL_BLANKS)}{text}</real>".encode(), v


def days_from_civil(y, m, d):
    """Days from 2001-01-01 to the given date, proleptic Gregorian (any year)."""
    def ordinal(y, m, d):
        y -= m <= 2
        era = y // 400
        yoe = y - era * 400
        doy = (153 * (m - 3 if m > 2 else m + 9) + 2) // 5 + d - 1
        return era * 146097 + yoe * 365 + yoe // 4 - yoe // 100 + doy
    return ordinal(y, m, d) - ordinal(2001, 1, 1)


def date_case(rng):
    year = rng.randrange(100, 9000)
    f = [rng.randrange(0, 100) for _ in range(5)]
    ydigits = str(year).rjust(rng.choice([3, 4]), "0")
    text = f"{ydigits}-{f[0]:02d}-{f[1]:02d}T{f[2]:02d}:{f[3]:02d}:{f[4]:02d}Z"
    month, y = f[0], year
    if month == 13:
        month, y = 1, year + 1
    elif month < 1 or month > 13:
        month = 1
    seconds = (days_from_civil(y, month, 1) + f[1] - 1) * 86400 + f[2] * 3600 + f[3] * 60 + f[4]
    return f"<date>{text}</date>".encode(), EPOCH + datetime.timedelta(seconds=seconds)


ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
STRAY = "".join(chr(c) for c in range(0x21, 0x7F) if chr(c) not in ALPHABET + "=<&")


def phone_base64(text):
    out, acc, count, equals = bytearray(), 0, 0, 0
    for c in text:
        if c == "=":
            equals += 1
        elif c not in " \t\n\v\f\r":
            equals = 0
        if c == "=":
            digit = 0
        elif c in ALPHABET:
            digit = ALPHABET.index(c)
        else:
            continue
        acc = (acc << 6) | digit
        count += 1
        if count % 4 == 0:
            out.append((acc >> 16) & 0xFF)
            if equals < 2:
                out.append((acc >> 8) & 0xFF)
            if equals < 1:
                out.append(acc & 0xFF)
            acc = 0
    return bytes(out)


def data_case(rng):
    text = list(base64.b64encode(bytes(rng.randrange(256) for _ in range(rng.randrange(0, 12))))
                .decode())
    for _ in range(rng.randrange(0, 4)):
        text.insert(rng.randrange(len(text) + 1), rng.choice(STRAY + "= \n\t" + ALPHABET))
    text = "".join(text).encode()
    if rng.random() < 0.2:
        text += bytes([rng.randrange(0x80, 0x100)])  # passed over like any other stray byte
    return b"<data>" + text + b"</data>", phone_base64(text.decode("latin-1"))


def tag_case(rng):
    attrs = "".join(rng.choice("ab =\"'/>") for _ in range(rng.randrange(1, 8)))
    content = "".join(rng.choice("xyz \"'") for _ in range(rng.randrange(0, 5)))
    tag = f"<string {attrs}>"
    first = tag.index(">")
    if tag[first - 1] == "/":
        return None  # an empty element, then text where a key belongs: the phone refuses it
    return f"{tag}{content}</string>".encode(), tag[first + 1:] + content


def values_file(rng):
    entries, expected = [], {}
    for i in range(40):
        kind = rng.choice([integer_case, real_case, date_case, data_case, tag_case])
        case = kind(rng)
        if case is None:
            continue
        element, value = case
        entries.append(f"<key>k{i}</key>".encode() + element)
        expected[f"k{i}"] = value
    xml = b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict>" + b"".join(entries) + \
        b"</dict></plist>"
    return xml, expected, "values"


# --- UTF-16 and binary ----------------------------------------------------------------------------

def utf16_case(rng):
    text = "".join(rng.choice("ab é€\U0001F600") for _ in range(5))
    xml = f"<plist><dict><key>v</key><string>{text}</string></dict></plist>"
    big = rng.random() < 0.5
    body = (b"\xfe\xff" + xml.encode("utf-16-be")) if big else (b"\xff\xfe" + xml.encode("utf-16-le"))
    return body + b"x", {"v": text}, "UTF-16 with an odd byte"


def binary(objects, magic=b"bplist00"):
    out = bytearray(magic)
    offsets = []
    for o in objects:
        offsets.append(len(out))
        out += o
    table = len(out)
    for off in offsets:
        out += struct.pack(">H", off)
    out += bytes(6) + bytes([2, 1]) + struct.pack(">QQQ", len(objects), 0, table)
    return bytes(out)


def phone_utf16(units):
    out, i = [], 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u < 0xDC00 and i + 1 < len(units) and 0xDC00 <= units[i + 1] < 0xE000:
            out.append(chr(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)))
            i += 2
            continue
        out.append("\ufffd" if 0xD800 <= u < 0xE000 else chr(u))
        i += 1
    return "".join(out)


def binary_case(rng):
    units = [rng.choice([0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDBFF, 0xDC00]) for _ in range(6)]
    string = bytes([0x66]) + b"".join(struct.pack(">H", u) for u in units)
    wide = bytes(rng.randrange(256) for _ in range(16))
    magic = b"bplist0" + bytes([rng.choice([0x30, rng.randrange(0x20, 0x7F)])])
    objects = [bytes([0xD2, 1, 2, 3, 4]), b"\x51s", b"\x51i", string, b"\x14" + wide]
    expected = {"s": phone_utf16(units), "i": int.from_bytes(wide[8:], "big")}
    return binary(objects, magic), expected, "binary"


def doctype_case(rng):
    """A DOCTYPE ends at its first '>', even inside quotes."""
    first, second = rng.choice(["a", "b", "c"]), rng.choice(["x", "y", "z"])
    xml = (f"<!DOCTYPE plist \"{rng.choice(['', 'u'])}><plist><dict><key>v</key>"
           f"<string>{first}</string></dict></plist><!--\"><plist><dict><key>v</key>"
           f"<string>{second}</string></dict></plist>-->")
    return xml.encode(), {"v": first}, "DOCTYPE"


# --- The old text form ----------------------------------------------------------------------------

BARE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$:.-"
# Characters by their byte in the NeXTSTEP set, which octal escapes are read in.
NEXTSTEP = {0x80: "\u00a0", 0x81: "\u00c0", 0xa4: "\u2044", 0xb1: "\u2013", 0xd0: "\u2014",
            0xe9: "\u00d8", 0xfb: "\u00df", 0xfd: "\u00ff", 0xf5: "\u0131", 0xa9: "\u2019"}


def old_blank(rng):
    """Blanks and comments, as may stand between the tokens. A comment has a blank before it: '/'
    is one of the unquoted characters, so "a//" is a string."""
    return "".join(rng.choice([" ", "\n", "\t", "\r\n", "\u2028", " /* c */", " // c\n", "\f"])
                   for _ in range(rng.randrange(0, 3)))


def old_string(rng, text):
    if text and all(c in BARE for c in text) and rng.random() < 0.5:
        return text
    quote = rng.choice("\"'")
    out = []
    for c in text:
        octal = [b for b, ch in NEXTSTEP.items() if ch == c]
        if c in (quote, "\\"):
            out.append("\\" + c)
        elif c == "\n":
            out.append(rng.choice(["\\n", "\n", "\\\n"]))
        elif c == "\t":
            out.append(rng.choice(["\\t", "\t"]))
        elif octal and rng.random() < 0.7:
            out.append("\\%03o" % octal[0])
        elif ord(c) > 0xFFFF:
            u = ord(c) - 0x10000
            out.append("\\U%04x\\U%04X" % (0xD800 + (u >> 10), 0xDC00 + (u & 0x3FF)))
        elif ord(c) > 0x7F and rng.random() < 0.5:
            out.append("\\U%04x" % ord(c))
        else:
            out.append(c)
    return quote + "".join(out) + quote


def old_value(rng, depth):
    kind = rng.choice(["string"] * 4 + ["data"] + (["array", "dict"] if depth < 4 else []))
    if kind == "string":
        text = "".join(rng.choice(BARE + " \"'\\\n\té\u2014\u00d8\u00df\u20ac\U0001F600")
                       for _ in range(rng.randrange(0, 8)))
        return old_string(rng, text), text
    if kind == "data":
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 6)))
        hexes = [f"{b:02x}" if rng.random() < 0.5 else f"{b:02X}" for b in data]
        return "<" + "".join(h + rng.choice(["", " ", "\n"]) for h in hexes) + ">", data
    if kind == "array":
        items = [old_value(rng, depth + 1) for _ in range(rng.randrange(0, 4))]
        text = ("," + old_blank(rng)).join(t for t, _ in items)
        if items and rng.random() < 0.5:
            text += ","
        return "(" + old_blank(rng) + text + old_blank(rng) + ")", [v for _, v in items]
    entries, value = old_entries(rng, depth)
    return "{" + old_blank(rng) + entries + "}", value


def old_entries(rng, depth):
    parts, value = [], {}
    for i in range(rng.randrange(0, 5)):
        key = rng.choice([f"k{i}", f"key {i}", f"k\u00e9{i}"])
        if rng.random() < 0.15:
            parts.append(old_string(rng, key) + old_blank(rng) + ";")
            value[key] = key
            continue
        text, v = old_value(rng, depth + 1)
        parts.append(old_string(rng, key) + old_blank(rng) + "=" + old_blank(rng) + text +
                     old_blank(rng) + ";" + old_blank(rng))
        value[key] = v
    return "".join(parts), value


def old_style_case(rng):
    """A settings file in the old text form, read when the text is not XML."""
    entries, value = old_entries(rng, 0)
    entries = "v = x;" + entries
    value = dict(value, v="x")
    text = entries if rng.random() < 0.3 else "{" + entries + "}"
    text = old_blank(rng) + text + old_blank(rng)
    if rng.random() < 0.2:
        return b"\xff\xfe" + text.encode("utf-16-le"), value, "old form, UTF-16"
    return text.encode(), value, "old form"


# --- The check -----------------------------------------------------------------------------------

def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, float):
        return a == b or (a != a and b != b)
    return a == b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--emulator", action="append", default=[],
                    help="a word of the command that runs the tool (a cross build's emulator)")
    ap.add_argument("--work", required=True)
    ap.add_argument("--count", type=int, default=400)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    rng = random.Random(20261219)
    kinds = [encoding_case, values_file, utf16_case, binary_case, doctype_case, old_style_case]
    failures = files = 0
    while files < args.count:
        case = rng.choice(kinds)(rng)
        if case is None:
            continue
        data, expected, what = case
        files += 1
        path = os.path.join(args.work, f"{files}.plist")
        with open(path, "wb") as f:
            f.write(data)
        r = subprocess.run(args.emulator + [args.tool, "--binary", path], capture_output=True)
        problem = None
        if r.returncode != 0:
            problem = f"refused: {r.stderr.decode().strip()}"
        else:
            got = plistlib.loads(r.stdout)
            for k in expected:
                if k not in got or not same(got[k], expected[k]):
                    problem = f"key {k}: {got.get(k)!r}, the phone reads {expected[k]!r}"
                    break
        if problem:
            failures += 1
            print(f"FAIL {path} ({what}): {problem}", file=sys.stderr)
            if failures > 10:
                return 1
        else:
            os.remove(path)
    if failures:
        return 1
    print(f"{files} files read as the phone reads them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
