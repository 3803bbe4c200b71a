#!/usr/bin/env bash
# The main job after installing: load the installed VST3 like a host and show what it offers.
set -euo pipefail
cd "$(dirname "$0")/.."
build/release/tools/smoke/tarvo_smoke "$HOME/.vst3/Morvish Tarvo X.vst3"
