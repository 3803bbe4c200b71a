#!/usr/bin/env bash
# CI's Release build: the plug-in in every format, the tools and the test suite, in build/test (or
# TARVO_RELEASE_BUILD). The later stages load its bundles and link its JUCE library and artwork tool; each
# of them runs this first, which costs a few seconds when nothing changed.
#   TARVO_JOBS=N  caps the parallelism on a shared machine (default: the cores this process may use).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-paths.sh

cmake -S . -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$release_build" --parallel "$jobs"
