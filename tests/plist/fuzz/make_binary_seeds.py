#!/usr/bin/env python3
"""Writes the seed corpus of the binary reader's fuzz target with Python's plistlib.

The seeds come from a writer other than ours, so the fuzzer starts from the binary layouts
another implementation produces: every kind of value, one- and two-byte object references,
long counts, shared objects, deep nesting, and a settings file as the pane and engine keep it.
Usage: make_binary_seeds.py FOLDER   (the committed seeds live in binary-corpus/)
"""
import datetime
import os
import plistlib
import sys


def seeds():
    settings = {
        "enabled": True,
        "dndOverride": False,
        "sigEnabled": True,
        "delayValue": "900",
        "signature": "-- Sam",
        "currentReply": "Sorry, I'm busy right now.",
        "replies": {"Busy": "Sorry, I'm busy right now.", "Driving": "On the road.",
                    "Caf\u00e9": "\u00c0 plus tard \U0001F600"},
        "whitelist": {"Mum": "+15550100009", "Work": "boss@example.com"},
        "recentNumbers": {"+1555010%04d" % i: str(819277200 + i) for i in range(12)},
        "unreadCount": "3",
    }
    yield "settings", settings
    yield "integers", [0, 1, -1, 127, 128, 255, 256, 65535, 65536, 2**31 - 1, -2**31, 2**32,
                       2**63 - 1, -2**63, 2**63, 2**64 - 1]
    yield "reals", [0.0, -0.0, 0.5, 1e300, 5e-324, float("inf"), float("-inf"), 3.141592653589793]
    yield "dates", [datetime.datetime(2001, 1, 1), datetime.datetime(1970, 1, 1, 0, 0, 1),
                    datetime.datetime(2026, 12, 18, 21, 0, 0), datetime.datetime(1, 1, 1),
                    datetime.datetime(9999, 12, 31, 23, 59, 59)]
    yield "data", [b"", b"\x00", b"\x00\xff" * 8, bytes(range(256))]
    yield "strings", ["", "a", "x" * 15, "y" * 16, "z" * 300, "caf\u00e9", "\u20ac\uff21",
                      "\U0001F600\U00010000", "line\r\nbreak\ttab", "&<>"]
    yield "booleans", {"yes": True, "no": False}
    nested = "bottom"
    for level in range(40):
        nested = [nested] if level % 2 else {"k": nested}
    yield "nested", nested
    # More than 255 objects: object references two bytes wide.
    yield "wide-refs", list(range(300))
    # Equal values written once and referenced many times.
    shared = {"s": "shared text"}
    yield "shared", [shared, shared, "shared text", "shared text", 7, 7, [shared, shared]]
    yield "empty-dict", {}
    yield "empty-array", []
    yield "top-string", "not a dictionary"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, value in seeds():
        data = plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=True)
        with open(os.path.join(folder, name + ".bplist"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
