#!/usr/bin/env bash
# An install that fails, is interrupted or cannot use sudo strands nothing: every file it made is already in
# the manifest, the install says how to take it back, and uninstall.sh then leaves the home as it was.
# Without working sudo the install goes on without the shared settings folder and prints the commands that
# make it. The note about ~/.local/bin on PATH promises a login only where ~/.profile adds it.
# Usage: install-interrupted.sh SOURCE_FOLDER
set -euo pipefail
source_dir="$1"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-install-stop-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
fail() { echo "FAILED: $*" >&2; [ ! -f "$scratch/log" ] || cat "$scratch/log" >&2; exit 1; }

# The scripts and the desktop entry's template, readable by any user; a build folder of stand-in artefacts.
project="$scratch/project"
mkdir -p "$project/resources"
cp -r "$source_dir/scripts" "$project/"
cp -r "$source_dir/resources/linux" "$project/resources/"
build="$scratch/build"
artefacts="$build/MorvishTarvoX_artefacts/Release"
mkdir -p "$artefacts/VST3/Morvish Tarvo X.vst3/Contents" "$artefacts/LV2/Morvish Tarvo X.lv2" \
         "$artefacts/Standalone" "$build/presets/VST3" "$build/resources/icons/hicolor/48x48/apps"
echo so >"$artefacts/VST3/Morvish Tarvo X.vst3/Contents/plugin.so"
echo ttl >"$artefacts/LV2/Morvish Tarvo X.lv2/manifest.ttl"
echo exe >"$artefacts/Standalone/Morvish Tarvo X"
echo png >"$build/resources/icons/hicolor/48x48/apps/morvish-tarvo-x.png"
echo preset >"$build/presets/VST3/Warm Tube.vstpreset"
chmod -R a+rX "$scratch"

# as_user COMMAND...: runs as an ordinary user: this one, or nobody when the tests run as root (CI).
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}

# new_home NAME: a home with another program's files and Debian's ~/.profile for new users.
new_home() {
    home="$scratch/$1"
    mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin"
    touch "$home/.vst3/Other.vst3/keep" "$home/.local/bin/other-tool"
    printf 'if [ -d "$HOME/.local/bin" ] ; then\n    PATH="$HOME/.local/bin:$PATH"\nfi\n' >"$home/.profile"
    [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$home"
    manifest="$home/.local/share/morvish-tarvo-x/install-manifest"
}
snapshot() { (cd "$home" && find . | sort); }

# install_as_user HOME_NAME SETTINGS_FOLDER ARGS...: install-files.sh as an ordinary user whose sudo asks
# for a password nobody gives.
install_as_user() {
    local settings="$1"; shift
    as_user env HOME="$home" PATH="$scratch/sudo-bin:/usr/bin:/bin" TARVO_SETTINGS_FOLDER="$settings" \
        bash "$project/scripts/lib/install-files.sh" "$@"
}
uninstall_as_user() {
    as_user env HOME="$home" PATH="$scratch/sudo-bin:/usr/bin:/bin" bash "$project/scripts/uninstall.sh" "$@"
}
mkdir -p "$scratch/sudo-bin"
printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$scratch/sudo-bin/sudo"
chmod 755 "$scratch/sudo-bin/sudo"

# 1. Failed half-way: the Standalone is missing from the build.
new_home failed
before=$(snapshot)
mv "$artefacts/Standalone/Morvish Tarvo X" "$scratch/standalone"
if install_as_user "$home/opt/TarvoX" "$build" >"$scratch/log" 2>&1; then fail "an install without the Standalone passed"; fi
mv "$scratch/standalone" "$artefacts/Standalone/Morvish Tarvo X"
grep -q "bash scripts/uninstall.sh removes it" "$scratch/log" || fail "a failed install does not say how to undo it"
grep -q "$home/.vst3/Morvish Tarvo X.vst3" "$manifest" || fail "the manifest misses the installed VST3"
[ -d "$home/.vst3/Morvish Tarvo X.vst3" ] || fail "the install failed before the VST3"
# The settings folder the install made at the start goes with --purge.
uninstall_as_user --purge >"$scratch/log" 2>&1 || fail "uninstall after a failed install"
[ "$(snapshot)" = "$before" ] || fail "a failed install left: $(diff <(echo "$before") <(snapshot))"

# 2. Interrupted while copying a preset (a FIFO blocks the copy), as Ctrl-C stops the terminal's group.
new_home interrupted
before=$(snapshot)
mv "$build/presets/VST3/Warm Tube.vstpreset" "$scratch/preset"
mkfifo "$build/presets/VST3/Warm Tube.vstpreset"
chmod a+r "$build/presets/VST3/Warm Tube.vstpreset"
# Its own process group (job control on for this one job), so the signal reaches the copy too.
set -m
install_as_user "$home/opt/TarvoX" "$build" >"$scratch/log" 2>&1 &
installer=$!
set +m
deadline=$((SECONDS + 60))
until grep -qs "Warm Tube.vstpreset" "$manifest"; do
    [ "$SECONDS" -lt "$deadline" ] || { kill -TERM -- "-$installer"; fail "the install never reached the preset"; }
    sleep 0.05
done
kill -TERM -- "-$installer"
status=0
wait "$installer" || status=$?
rm "$build/presets/VST3/Warm Tube.vstpreset"
mv "$scratch/preset" "$build/presets/VST3/Warm Tube.vstpreset"
[ "$status" -ne 0 ] || fail "the interrupted install reported success"
grep -q "bash scripts/uninstall.sh removes it" "$scratch/log" || fail "an interrupted install does not say how to undo it"
uninstall_as_user --purge >"$scratch/log" 2>&1 || fail "uninstall after an interrupted install"
[ "$(snapshot)" = "$before" ] || fail "an interrupted install left: $(diff <(echo "$before") <(snapshot))"

# 3. No working sudo and a settings folder only root may create: the rest installs, the commands are shown.
new_home nosudo
before=$(snapshot)
mkdir -p "$scratch/opt"
# Like /opt, a folder the installing user may not write to, also where that user made it (tests not run as root).
chmod 555 "$scratch/opt"
settings="$scratch/opt/Application Support/Morvish Audio/TarvoX"
install_as_user "$settings" "$build" >"$scratch/log" 2>&1 || fail "the install without sudo failed"
grep -q "sudo asks for your password once, now" "$scratch/log" || fail "the install did not say what sudo is for"
grep -qF "sudo mkdir -p '$settings' && sudo chown" "$scratch/log" || fail "no command to create the settings folder"
[ ! -e "$scratch/opt/Application Support" ] || fail "a settings folder appeared without sudo"
[ -x "$home/.local/bin/morvish-tarvo-x" ] || fail "the Standalone is not installed"
grep -q "it is after a new login" "$scratch/log" || fail "no PATH note for a ~/.profile that adds ~/.local/bin"
if grep -q "settings" "$manifest"; then fail "the manifest lists a settings folder that was never made"; fi
uninstall_as_user >"$scratch/log" 2>&1 || fail "uninstall after an install without sudo"
[ "$(snapshot)" = "$before" ] || fail "uninstall left: $(diff <(echo "$before") <(snapshot))"

# The full install after install.sh took the settings step up front: sudo is not asked a second time, and
# the last lines still say what to run.
printf '#!/bin/sh\necho "sudo asked again" >&2\nexit 1\n' >"$scratch/sudo-bin/sudo"
install_as_user "$settings" "$build" --settings-only >"$scratch/log" 2>&1 || fail "the settings step alone"
as_user env HOME="$home" PATH="$scratch/sudo-bin:/usr/bin:/bin" TARVO_SETTINGS_FOLDER="$settings" TARVO_SETTINGS_ASKED=1 \
    bash "$project/scripts/lib/install-files.sh" "$build" >"$scratch/log" 2>&1 || fail "the install after the settings step"
if grep -q "sudo asked again" "$scratch/log"; then fail "sudo was asked a second time"; fi
grep -qF "sudo mkdir -p '$settings'" "$scratch/log" || fail "the install's end does not repeat the command"
uninstall_as_user >"$scratch/log" 2>&1 || fail "uninstall after the two-step install"
[ "$(snapshot)" = "$before" ] || fail "uninstall left: $(diff <(echo "$before") <(snapshot))"

# 4. A ~/.profile that does not add ~/.local/bin (root's): no promise about the next login.
new_home plainprofile
echo ': nothing' >"$home/.profile"
install_as_user "$home/opt/TarvoX" "$build" >"$scratch/log" 2>&1 || fail "install with a plain ~/.profile"
if grep -q "after a new login" "$scratch/log"; then fail "promises PATH after a login that will not set it"; fi
grep -q "your ~/.profile does not add it" "$scratch/log" || fail "no PATH advice for a plain ~/.profile"
echo "failed, interrupted and sudo-less installs leave nothing behind after uninstall"
