#!/usr/bin/env bash
# Builds the Debian package and tries it on a minimal Debian 12 root (run as root): apt installs it with
# its dependencies, a player in group audio uses the installed renderer (which writes the shared settings
# folder), the host tests load the installed VST3 and LV2 and run the installed Standalone (on JACK too), and
# `apt-get remove --purge` must leave nothing behind in /usr, /opt and /etc.
# Usage: package-test.sh [--root DIR]      (default /tmp/root-app; see scripts/debian-root.sh)
# TARVO_PACKAGE_TEST_FILTER overrides the gtest filter of the host tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=/tmp/root-app
if [ "${1:-}" = --root ]; then root="${2:?--root needs a folder}"; fi
SECONDS=0

bash scripts/package.sh
deb=$(ls build/package/morvish-tarvo-x_*.deb)
desktop-file-validate build/package/resources/morvish-tarvo-x.desktop

# The host tests built against the installed paths: the plug-in under test is the package's.
installed=/tmp/tarvo-installed
tests_build=build/package-test
cmake -S . -B "$tests_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_PLUGIN=OFF \
    -DTARVO_BUILD_TOOLS=ON -DTARVO_BUILD_BENCHMARKS=OFF -DTARVO_HOST_BUNDLE_DIR=$installed \
    -DTARVO_HOST_STANDALONE=/usr/bin/morvish-tarvo-x >/dev/null
cmake --build "$tests_build" --target tarvo_tests --parallel "$(nproc)"

# The Debian packages of the libraries the test binary links, for the root (the package brings its own).
test_packages=$(ldd "$tests_build/tests/tarvo_tests" | awk '$3 ~ /^\// { print $3 }' | while read -r lib; do
    dpkg -S "$lib" 2>/dev/null || dpkg -S "$(realpath "$lib")" 2>/dev/null || true
done | cut -d: -f1 | sort -u | tr '\n' ' ')

filter=${TARVO_PACKAGE_TEST_FILTER:-"BuiltBundles/*:HostLoadVst3.*:HostLoadLv2.*:StateVst3Host.*:StateLv2Host.*:Vst3Conformance.*:HostedLv2Conformance.*:EditorHost.*:Every/Vst3Automation.*:Signals/StandaloneQuit.*:StandaloneJack.*:StandaloneWindow.*"}
fixtures="$PWD/tests/fixtures"

cat >"$tests_build/in-root.sh" <<SCRIPT
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
step() { echo "== \$*"; }
fail() { echo "FAILED: \$*" >&2; exit 1; }

step "test tools: xvfb, jackd2 and the test binary's libraries"
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends xvfb xauth jackd2 $test_packages >/dev/null
useradd -m -G audio player
snapshot() { find /usr /opt /etc -xdev -path /etc/ld.so.cache -prune -o -print | sort; }
snapshot >/root/before.txt

step "apt-get install $(basename "$deb")"
apt-get install -y -q --no-install-recommends "/mnt/package/$(basename "$deb")" | tail -n 3
for f in "/usr/lib/vst3/Morvish Tarvo X.vst3/Contents/x86_64-linux/Morvish Tarvo X.so" \\
         "/usr/lib/lv2/Morvish Tarvo X.lv2/manifest.ttl" /usr/bin/morvish-tarvo-x /usr/bin/tarvo-render \\
         /usr/share/applications/morvish-tarvo-x.desktop /usr/share/icons/hicolor/256x256/apps/morvish-tarvo-x.png; do
    [ -e "\$f" ] || fail "not installed: \$f"
done
folder="/opt/Application Support/Morvish Audio/TarvoX"
[ "\$(stat -c '%G %a' "\$folder")" = "audio 2775" ] || fail "settings folder: \$(stat -c '%G %a' "\$folder")"
ls /usr/share/vst3/presets/*/* 2>/dev/null | sed 's/^/preset: /' || true

step "a player in group audio renders; the shared settings folder takes their settings"
runuser -u player -- tarvo-render --demo -d /tmp/player-demo --seconds 0.1 >/dev/null
[ -f /tmp/player-demo/dry.wav ] || fail "the installed renderer wrote no demo"
[ "\$(stat -c %G "\$folder/Settings.txt")" = audio ] || fail "Settings.txt not written into the shared folder"

step "host tests on the installed VST3, LV2 and Standalone"
# JUCE's LV2 host always scans /usr/lib/lv2, and the tests take as theirs the plug-in that their bundle
# folder adds. In a mount namespace of their own the installed folders appear at the tests' bundle
# folder and /usr/lib/lv2 looks empty, so the installed files are loaded, and only once.
mkdir -p $installed/VST3 $installed/LV2
unshare -m sh -c 'mount --bind /usr/lib/vst3 $installed/VST3 && mount --bind /usr/lib/lv2 $installed/LV2 &&
    mount -t tmpfs empty /usr/lib/lv2 &&
    exec runuser -u player -- xvfb-run -a -s "-screen 0 1280x1024x24" /mnt/tests/tarvo_tests --gtest_brief=1 \\
        --gtest_filter="$filter"'
rmdir $installed/VST3 $installed/LV2 $installed

step "apt-get remove --purge"
apt-get remove --purge -y -q morvish-tarvo-x >/dev/null
apt-get autoremove --purge -y -q >/dev/null
dpkg-query -W morvish-tarvo-x 2>/dev/null && fail "the package is still known to dpkg"
snapshot >/root/after.txt
if ! diff /root/before.txt /root/after.txt; then fail "the removal left changes behind"; fi
echo "removed cleanly"
SCRIPT

bash scripts/debian-root.sh --root "$root" \
    --bind "$PWD/build/package:/mnt/package" --bind "$PWD/$tests_build/tests:/mnt/tests" \
    --bind "$PWD/$tests_build:/mnt/script" --bind "$fixtures:$fixtures" \
    - "bash /mnt/script/in-root.sh"
echo "package test passed after ${SECONDS}s"
