#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools use, and nothing else. Idempotent: does
# nothing when all are present. The first step of scripts/install.sh, test.sh and package.sh.
set -euo pipefail

packages=(
  # the build
  juce-modules-source cmake ninja-build g++ pkg-config
  # what the JUCE modules compile against (X11 and its extensions, ALSA, FreeType, zlib) and the system codec
  # and image libraries Debian's JUCE links
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libasound2-dev libfreetype-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  # the Standalone's JACK support (JUCE loads libjack at run time; the build needs its headers)
  libjack-jackd2-dev
  # the tests: GoogleTest and GoogleMock, a virtual X server for the GUI and hosting tests
  libgtest-dev libgmock-dev xvfb xauth
  # the Standalone's JACK test (a dummy jackd) and the install test's check of the desktop entry
  jackd2 desktop-file-utils
  # the LV2 tests: lilv hosts the bundle, lv2_validate (with sordi's sord_validate) checks its Turtle
  liblilv-dev lv2-dev sordi
  # the renderer's tests: files as ffmpeg writes them, and sox, ffprobe and metaflac as independent readers
  sox ffmpeg flac
  # the formatting check
  clang-format
  # the fuzzers and sanitizer builds: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

source "$(dirname "${BASH_SOURCE[0]}")/sudo.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "Installing ${#missing[@]} Debian packages the build and the tests need (root: sudo asks once): ${missing[*]}"
fi
export DEBIAN_FRONTEND=noninteractive
if ! { as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
       as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; }; then
  echo "Could not install the Debian packages. Run as root (or with sudo), then this command again:" >&2
  echo "    apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
