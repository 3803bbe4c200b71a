#!/usr/bin/env bash
# The main job's listing of the built VST3 says what each of its two bypass parameters is.
# Usage: smoke-labels.sh SMOKE_TOOL VST3_BUNDLE
set -euo pipefail
listing=$("$1" "$2")
fail() { echo "FAILED: $*" >&2; echo "$listing" >&2; exit 1; }
grep -Eq '^    [0-9]+  Bypass = .*<- the plug-in.s own Bypass button' <<<"$listing" || fail "the plug-in's Bypass is not labelled"
grep -Eq "^    [0-9]+  Host Bypass = .*<- the host's bypass switch" <<<"$listing" || fail "the host's bypass is not labelled"
[ "$(grep -c '<-' <<<"$listing")" -eq 2 ] || fail "labels on other parameters"
echo "both bypass parameters labelled"
