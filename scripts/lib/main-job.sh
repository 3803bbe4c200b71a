#!/usr/bin/env bash
# The main job after installing (the last step of scripts/install.sh): load the installed VST3 like a host and show what it offers, then run
# the renderer's demo, which renders a synthesised signal through every Type into ./tarvo-demo.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/release/tools/smoke/tarvo_smoke "$HOME/.vst3/Morvish Tarvo X.vst3"
echo
build/release/tools/render/tarvo-render
