#!/usr/bin/env bash
# Sets up the machine, builds the plug-in (Release), installs it for the current user (scripts/lib/install-files.sh:
# the VST3 and LV2 into ~/.vst3 and ~/.lv2, the factory VST3 presets, the Standalone as
# ~/.local/bin/morvish-tarvo-x with its desktop entry and icon, the shared settings folder) and runs the
# main job. scripts/uninstall.sh removes what was installed.
set -euo pipefail
cd "$(dirname "$0")/.."

# The steps that may need root come first, together, so that sudo asks (at most) once and before anything
# is built or installed: the Debian packages, then the shared settings folder in /opt.
bash scripts/lib/setup.sh
bash scripts/lib/install-files.sh --settings-only

jobs=$(nproc)
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$jobs"

TARVO_SETTINGS_ASKED=1 bash scripts/lib/install-files.sh "$build"

bash scripts/lib/main-job.sh
