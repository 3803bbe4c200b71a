#!/usr/bin/env bash
# Builds the Debian package (Release) with CPack: build/package/morvish-tarvo-x_<version>_<arch>.deb.
# Install it with `sudo apt-get install ./build/package/morvish-tarvo-x_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/lib/setup.sh

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/morvish-tarvo-x_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/morvish-tarvo-x_*.deb
