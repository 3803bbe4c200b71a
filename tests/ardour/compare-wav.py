#!/usr/bin/env python3
"""Compares two 32-bit float WAV files of the same layout sample by sample, from an optional start time on
(up to an optional end time): prints the largest difference and exits 0 when they are identical (--same)
or differ (--differ), 1 otherwise."""
import struct
import sys


def samples(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        elif chunk == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        sys.exit(f"{path}: no fmt or data chunk")
    global channels, rate
    channels, rate = fmt[1], fmt[2]
    kind, bits = fmt[0], fmt[5]
    if kind == 3 and bits == 32:
        return struct.unpack(f"<{len(body) // 4}f", body)
    if kind == 0xFFFE and bits == 32:   # WAVE_FORMAT_EXTENSIBLE: taken as float, as Ardour writes it
        return struct.unpack(f"<{len(body) // 4}f", body)
    sys.exit(f"{path}: not 32-bit float ({kind}, {bits} bits)")


def main():
    if len(sys.argv) not in (4, 5, 6) or sys.argv[1] not in ("--same", "--differ"):
        sys.exit("usage: compare-wav.py --same|--differ A.wav B.wav [FROM_SECONDS [TO_SECONDS]]")
    a, b = samples(sys.argv[2]), samples(sys.argv[3])
    start = int(float(sys.argv[4]) * rate) * channels if len(sys.argv) >= 5 else 0
    end = int(float(sys.argv[5]) * rate) * channels if len(sys.argv) == 6 else None
    if end is not None and (end <= start or end > min(len(a), len(b))):
        sys.exit(f"the range {sys.argv[4]}..{sys.argv[5]} s is not inside both files")
    a, b = a[start:end], b[start:end]
    if len(a) != len(b):
        print(f"lengths differ: {len(a)} and {len(b)} samples")
        return 1 if sys.argv[1] == "--same" else 0
    largest = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    until = " on" if end is None else f" to {end // channels / rate:g} s"
    print(f"{len(a)} samples from {start // channels / rate:g} s{until}, largest difference {largest:.9g}")
    identical = largest == 0.0
    return 0 if identical == (sys.argv[1] == "--same") else 1


sys.exit(main())
