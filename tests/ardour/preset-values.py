#!/usr/bin/env python3
"""Prints the port values a factory preset of the LV2 bundle holds, as its presets.ttl writes them: one
line "drive=V bypass=V type=V" (each value as written). Exits 1 when the bundle has no preset of that
label or the preset lacks one of the three ports."""
import re
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: preset-values.py BUNDLE_DIR LABEL")
    text = open(f"{sys.argv[1]}/presets.ttl", encoding="utf-8").read()
    # Each subject ends with " ." at the end of a line; the preset is the one that carries this label.
    for subject in re.split(r" \.\n", text):
        if f'rdfs:label "{sys.argv[2]}"' not in subject:
            continue
        values = dict(re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value ([-+0-9.eE]+)', subject))
        if not all(symbol in values for symbol in ("drive", "bypass", "type")):
            print(f"preset {sys.argv[2]!r} lacks a port value: {values}", file=sys.stderr)
            return 1
        print(" ".join(f"{symbol}={values[symbol]}" for symbol in ("drive", "bypass", "type")))
        return 0
    print(f"no preset {sys.argv[2]!r} in {sys.argv[1]}/presets.ttl", file=sys.stderr)
    return 1


sys.exit(main())
