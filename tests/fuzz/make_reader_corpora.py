#!/usr/bin/env python3
"""Writes the seed inputs of the reader fuzz targets into tests/fixtures/: xml-corpus (the safe parser),
blob-corpus (the state-blob reader), settings-corpus ("Settings.txt") and size-corpus ("GUISize.txt"):
what the product writes, and markup on which JUCE's parser loops, recurses or slows down. Inputs that
once made a target fail are kept there beside them (named crash-*, timeout-*, oom-*) and never removed;
this script only rewrites its own seeds."""

import os
import struct

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")

HEADER = '<?xml version="1.0" encoding="UTF-8"?>'
SEQ = '<SeqPreset Version="2" Seq="" Speed="0.0" Steps="16" ArpMode="0" Name="---" Human="0"/>'
STATE = (HEADER + ' <PluginState preset="Init" bank="Arps" PresetVersion="0" drive="0.0" bypass="0.0" '
         'type="0.0416666679084301" UIWidth="591" UIHeight="436">' + SEQ + '</PluginState>')
SETTINGS = HEADER + "\r\n\r\n<Settings/>\r\n"
SETTINGS_NAMED = HEADER + '\r\n\r\n<Settings SkinName="Dark &amp; &quot;wide&quot; &lt;&#233;&gt;"/>\r\n'
SIZE = HEADER + '\r\n\r\n<GUISize width="394" height="291"/>\r\n'
SIZE_SCALE = HEADER + '\r\n\r\n<GUISize scale="0.75"/>\r\n'

# Markup around which JUCE's parser misbehaves, each inside the content of a document.
HOSTILE = {
    "pi-then-text": "<?x?>a",
    "pi-comment-text": "<?x?><!-- c -->a",
    "pi-then-entity": "<?x?>&amp;",
    "pi-then-cdata": "<?x?><![CDATA[x]]>",
    "comment-then-text": "<!-- c -->a",
    "cdata": "<![CDATA[<x/>]]>a",
    "entities": "&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&unknown;",
    "ampersands": "&" * 200,
    "end-tags-without-bracket": "<a><a></a</a",
    "doctype-in-content": "<!DOCTYPE r>",
}
BEFORE_THE_ROOT = {
    "doctype-recursive-entity": '<!DOCTYPE r [<!ENTITY e "&e;&e;">]>',
    "doctype-system": '<!DOCTYPE r SYSTEM "/etc/passwd">',
    "comment-and-pi": "<!-- c --><?x y?>",
}


def blob(text: str) -> bytes:
    body = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(body)) + body + b"\0"


def documents(root: str, attributes: str):
    """(name, text) for each hostile construct in a document of the reader."""
    for name, markup in HOSTILE.items():
        yield name, "<%s %s>text%s<c/></%s>" % (root, attributes, markup, root)
    for name, markup in BEFORE_THE_ROOT.items():
        yield name, "%s<%s %s/>" % (markup, root, attributes)
    yield "nested", "<%s %s>%s%s</%s>" % (root, attributes, "<a>" * 70, "</a>" * 70, root)


def write(corpus: str, name: str, data: bytes):
    folder = os.path.join(FIXTURES, corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    # The 42-byte text on which JUCE 7.0.5's parser never returned, in every reader's corpus.
    hang = '<PluginState drive="0.5"><?x?>a</PluginState>'

    write("state-corpus", "timeout-pi-then-text", blob(hang))

    write("xml-corpus", "product-state", STATE.encode())
    write("xml-corpus", "product-settings", SETTINGS_NAMED.encode())
    write("xml-corpus", "product-size", SIZE.encode())
    write("xml-corpus", "timeout-pi-then-text", hang.encode())
    for name, text in documents("r", 'a="1"'):
        write("xml-corpus", name, text.encode())

    write("blob-corpus", "product-state", blob(STATE))
    write("blob-corpus", "truncated-length", blob(STATE)[:8] + STATE.encode()[:40])
    write("blob-corpus", "timeout-pi-then-text", blob(hang))
    for name, text in documents("PluginState", 'drive="0.5"'):
        write("blob-corpus", name, blob(text))

    write("settings-corpus", "product-new", SETTINGS.encode())
    write("settings-corpus", "product-named", SETTINGS_NAMED.encode())
    write("settings-corpus", "utf8-byte-order-mark", b"\xef\xbb\xbf" + SETTINGS_NAMED.encode())
    write("settings-corpus", "utf16-byte-order-mark", b"\xff\xfe" + '<Settings SkinName="A"/>'.encode("utf-16-le"))
    write("settings-corpus", "timeout-pi-then-text", '<Settings SkinName="A"><?x?>a</Settings>'.encode())
    for name, text in documents("Settings", 'SkinName="A"'):
        write("settings-corpus", name, text.encode())

    write("size-corpus", "product-size", SIZE.encode())
    write("size-corpus", "product-scale", SIZE_SCALE.encode())
    write("size-corpus", "timeout-pi-then-text", '<GUISize width="591" height="436"><?x?>a</GUISize>'.encode())
    for name, text in documents("GUISize", 'width="591" height="436"'):
        write("size-corpus", name, text.encode())


if __name__ == "__main__":
    main()
