#!/usr/bin/env python3
"""Writes the seed inputs of tarvo_state_fuzzer into tests/fixtures/state-corpus: state blobs as hosts
hand them over, from a fresh product's to damaged and hostile ones. Inputs that once made the fuzzer fail
are kept there beside them (named crash-*) and are never removed."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fixtures", "state-corpus")
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data: bytes) -> str:
    """JUCE's MemoryBlock::toBase64Encoding: byte count, '.', six bits per character, low bits first."""
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(chars)))


def blob(text: str, length=None) -> bytes:
    body = text.encode("utf-8")
    size = len(body) if length is None else length
    return b"VC2!" + struct.pack("<I", size & 0xFFFFFFFF) + body + b"\0"


def wav(samples, channels=2, extra_chunks=b"") -> bytes:
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, channels, 48000, 48000 * 4 * channels, 4 * channels, 32)
    body = b"WAVE" + extra_chunks + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


HEADER = '<?xml version="1.0" encoding="UTF-8"?> '
SEQ = '<SeqPreset Version="2" Seq="" Speed="0.0" Steps="16" ArpMode="0" Name="---" Human="0"/>'
FRESH = (HEADER + '<PluginState preset="Init" bank="Arps" PresetVersion="0" drive="0.0" bypass="0.0" '
         'type="0.0416666679084301">' + SEQ + '</PluginState>')


def full_document(sample_wav: bytes) -> str:
    table = juce_base64(struct.pack("<4f", 0.0, 0.5, -0.5, 1.0))
    return (HEADER +
            '<PluginState preset="Warm" bank="Mine" PresetVersion="0" drive="0.625" bypass="1.0" type="0.25" '
            'UIWidth="600" UIHeight="443" Rack="3,1,0,2" Osc="Basic\\Saw.wav" Lfo="Shapes/Tri.wav" '
            'Coarse="25,-50,100,0,1,2,3,4" Fine="0.5,-0.25,1e-3,0,0,0,0,7">'
            '<Sample FileName="kick.wav" LoopStart="1" LoopEnd="3" Length="4" AudioBuffer="%s"/>'
            '<Env LoopStart="0" LoopEnd="2" SustainOn="1" Polarity="0" Mode="2" Grid="4" Trigger="1" '
            'PresetName="Pluck" times="0,0.25,1" amps="0,1,0.5" curveTypes="1,2" curves="0.5,0.2" Source="3"/>'
            '<Table size="4" name="Saw" wavetable="%s"/>'
            '<Matrix Row0source="1" Row0sourceName="LFO" Row0dest="2" Row0destName="Cutoff" Row0enabled="1" '
            'Row0modAmt="0.5" Row0index="0" Row3source="4" Row3modAmt="-1.0"/>'
            '<SeqPreset Version="2" Seq="1,2,0.50000,1,3,4,0.25000,0" Speed="0.125" Steps="8" ArpMode="1" '
            'Name="Run" Human="1"/>'
            '<Wave size="2" Wave0="0.5,0.25" Wave1="1"/>'
            '</PluginState>' % (juce_base64(sample_wav), table))


def main():
    os.makedirs(OUT, exist_ok=True)
    plain_wav = wav([0.1, -0.1, 0.2, -0.2, 0.3, -0.3, 0.4, -0.4])
    # A metadata chunk whose header claims 4 GB: JUCE's reader would allocate that much.
    huge_bext = wav([0.5] * 8, extra_chunks=b"bext" + struct.pack("<I", 0xFFFFFFF0))
    seeds = {
        "fresh-product": blob(FRESH),
        "every-section": blob(full_document(plain_wav)),
        "old-version": blob('<PluginState drive="0.5" type="0.3"/>'),
        "not-finite": blob('<PluginState PresetVersion="1" drive="nan" bypass="1e999" type="-7"/>'),
        "deep-nesting": blob("<PluginState>" + "<a>" * 5000 + "</a>" * 5000 + "</PluginState>"),
        "entity-recursion": blob('<!DOCTYPE r [<!ENTITY a "&xa;">]><PluginState drive="&a;"/>'),
        "huge-metadata-chunk": blob(full_document(huge_bext)),
        "length-beyond-data": blob(FRESH, length=0x7FFFFFF0),
        "split-utf8-at-end": blob(FRESH)[:-1] + b"\xc3",
        "hostile-counts": blob('<PluginState><Wave size="2000000000"/><Table size="99999999" wavetable="4.AAAAAA"/>'
                               '<Sample Length="-5" AudioBuffer="1000000000.AAAA"/>'
                               '<SeqPreset Seq="1,2,0.5,1,3"/></PluginState>'),
        "paths-outside": blob('<PluginState Osc="/etc/passwd" Lfo="..\\..\\..\\etc\\passwd"/>'),
        "empty": b"",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
