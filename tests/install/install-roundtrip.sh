#!/usr/bin/env bash
# install-files.sh then uninstall.sh in a temporary home: every file lands where the desktop and the hosts
# look, a second install changes nothing, uninstall removes exactly what was installed and keeps the
# settings, uninstall --purge leaves the home as it was. Files of other programs survive throughout.
# Usage: install-roundtrip.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
source_dir="$1" build="$2"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-install-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A build folder with the real artefacts and icons and one factory preset.
fake_build="$scratch/build"
mkdir -p "$fake_build/presets/VST3"
ln -s "$(realpath "$build/MorvishTarvoX_artefacts")" "$fake_build/MorvishTarvoX_artefacts"
ln -s "$(realpath "$build/resources")" "$fake_build/resources"
echo preset >"$fake_build/presets/VST3/Warm Tube.vstpreset"

home="$scratch/home"
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin" "$home/.config"
touch "$home/.vst3/Other.vst3/keep" "$home/.local/bin/other-tool"
snapshot() { (cd "$home" && find . | sort); }
before=$(snapshot)

export HOME="$home" TARVO_SETTINGS_FOLDER="$home/opt/Application Support/Morvish Audio/TarvoX"
unset XDG_DATA_HOME
run() { "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "$*"; }; }

run bash "$source_dir/scripts/lib/install-files.sh" "$fake_build"
first=$(snapshot)
manifest="$home/.local/share/morvish-tarvo-x/install-manifest"
first_manifest=$(cat "$manifest")
run bash "$source_dir/scripts/lib/install-files.sh" "$fake_build"
[ "$(snapshot)" = "$first" ] || fail "a second install changed the files"
[ "$(cat "$manifest")" = "$first_manifest" ] || fail "a second install changed the manifest: $(diff <(echo "$first_manifest") "$manifest")"

for f in ".vst3/Morvish Tarvo X.vst3/Contents/x86_64-linux/Morvish Tarvo X.so" \
         ".lv2/Morvish Tarvo X.lv2/manifest.ttl" \
         ".vst3/presets/Morvish Audio/Morvish Tarvo X/Warm Tube.vstpreset" \
         ".local/share/icons/hicolor/48x48/apps/morvish-tarvo-x.png" \
         ".local/share/icons/hicolor/256x256/apps/morvish-tarvo-x.png"; do
    [ -f "$home/$f" ] || fail "not installed: $f"
done
[ -x "$home/.local/bin/morvish-tarvo-x" ] || fail "the Standalone is not an executable in ~/.local/bin"
desktop="$home/.local/share/applications/morvish-tarvo-x.desktop"
grep -qx "Exec=\"$home/.local/bin/morvish-tarvo-x\"" "$desktop" || fail "desktop entry: $(grep ^Exec "$desktop")"
grep -qx "Icon=morvish-tarvo-x" "$desktop" || fail "desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >&2 || fail "the desktop entry does not validate"
fi
[ -d "$TARVO_SETTINGS_FOLDER" ] && [ -w "$TARVO_SETTINGS_FOLDER" ] || fail "no writable settings folder"

# Settings written by the plug-in and the Standalone, and a file another program adds beside ours.
echo "<Settings/>" >"$TARVO_SETTINGS_FOLDER/Settings.txt"
echo "<PROPERTIES/>" >"$home/.config/Morvish Tarvo X.settings"
touch "$home/.local/share/applications/other.desktop"
with_settings=$(printf '%s\n' "$before" "./.config/Morvish Tarvo X.settings" | sort)

run bash "$source_dir/scripts/uninstall.sh"
# Left aside here: the kept settings folder, the list of what purge still removes, other.desktop.
outside() { grep -v -e '^\./opt' -e '^\./\.local/share' || true; }
left=$(snapshot | outside)
with_settings=$(echo "$with_settings" | outside)
[ "$left" = "$with_settings" ] || fail "uninstall left or removed: $(diff <(echo "$with_settings") <(echo "$left"))"
[ -f "$TARVO_SETTINGS_FOLDER/Settings.txt" ] || fail "uninstall removed the settings"
[ -f "$home/.local/share/applications/other.desktop" ] || fail "uninstall removed another program's file"

rm "$home/.local/share/applications/other.desktop"
run bash "$source_dir/scripts/uninstall.sh" --purge
[ "$(snapshot)" = "$before" ] || fail "purge left: $(diff <(echo "$before") <(snapshot))"
echo "install, reinstall, uninstall and purge leave the home as it was"
