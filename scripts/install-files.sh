#!/usr/bin/env bash
# Installs a built plug-in for the current user: the VST3 and LV2 into ~/.vst3 and ~/.lv2, the factory
# VST3 presets, the Standalone as ~/.local/bin/morvish-tarvo-x with its desktop entry and icon, and the
# shared settings folder. Everything it puts in place is listed in a manifest, which uninstall.sh reads.
# Usage: install-files.sh BUILD_FOLDER      (scripts/install.sh builds build/release and calls this)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?build folder}"

# Puts files in place and records each in a manifest, one "kind<TAB>path" a line,
# so that uninstall.sh removes exactly those. Kinds: file, tree (a bundle folder), dir (a folder the
# install made, removed when empty), settings (the shared settings folder it made, removed only on
# purge) and sysdir (a parent of it that the install made, removed on purge when empty).

manifest="${XDG_DATA_HOME:-$HOME/.local/share}/morvish-tarvo-x/install-manifest"
manifest_entries=()

manifest_add() { manifest_entries+=("$1"$'\t'"$2"); }

# Folders made by an earlier install are still ours: they stay in the list.
manifest_open() {
    local kind path
    if [ -f "$manifest" ]; then
        while IFS=$'\t' read -r kind path; do
            case "$kind" in dir | settings | sysdir) manifest_add "$kind" "$path" ;; esac
        done <"$manifest"
    fi
}

# make_dir FOLDER [KIND [COMMAND...]]: makes the folder and its missing parents (with COMMAND, e.g. sudo),
# recording the folder as KIND (default dir) and each parent it made as dir, or sysdir beside settings.
make_dir() {
    local folder="$1" kind="${2:-dir}"
    shift $(($# < 2 ? $# : 2))
    local missing=() d="$folder"
    while [ ! -d "$d" ]; do missing+=("$d"); d=$(dirname "$d"); done
    [ "${#missing[@]}" -eq 0 ] && return 0
    "$@" mkdir -p "$folder"
    local parent_kind=dir
    [ "$kind" = settings ] && parent_kind=sysdir
    manifest_add "$kind" "${missing[0]}"
    for d in "${missing[@]:1}"; do manifest_add "$parent_kind" "$d"; done
}

# install_file SOURCE TARGET MODE
install_file() {
    make_dir "$(dirname "$2")"
    install -m "$3" "$1" "$2"
    manifest_add file "$2"
}

# install_tree SOURCE_FOLDER PARENT: replaces PARENT/<name of SOURCE_FOLDER> with a copy.
install_tree() {
    local target
    target="$2/$(basename "$1")"
    make_dir "$2"
    rm -rf "$target"
    cp -r "$1" "$target"
    manifest_add tree "$target"
}

manifest_close() {
    make_dir "$(dirname "$manifest")"
    printf '%s\n' "${manifest_entries[@]}" | sort -u >"$manifest"
}

manifest_open

artefacts=$build/MorvishTarvoX_artefacts/Release
[ -d "$artefacts" ] || { echo "no built plug-in in $artefacts" >&2; exit 1; }
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
vst3_presets="$HOME/.vst3/presets/Morvish Audio/Morvish Tarvo X"

install_tree "$artefacts/VST3/Morvish Tarvo X.vst3" "$HOME/.vst3"
install_tree "$artefacts/LV2/Morvish Tarvo X.lv2" "$HOME/.lv2"
echo "Installed the VST3 into $HOME/.vst3 and the LV2 into $HOME/.lv2"
if [ -d "$build/presets/VST3" ]; then
    for preset in "$build"/presets/VST3/*.vstpreset; do
        [ -e "$preset" ] && install_file "$preset" "$vst3_presets/$(basename "$preset")" 644
    done
    echo "Factory presets: $vst3_presets"
fi

standalone="$HOME/.local/bin/morvish-tarvo-x"
install_file "$artefacts/Standalone/Morvish Tarvo X" "$standalone" 755
desktop_entry="$data_home/applications/morvish-tarvo-x.desktop"
make_dir "$(dirname "$desktop_entry")"
sed "s|@TARVO_STANDALONE_EXEC@|\"$standalone\"|" resources/linux/morvish-tarvo-x.desktop.in >"$desktop_entry"
manifest_add file "$desktop_entry"
for icon in "$build"/resources/icons/hicolor/*/apps/morvish-tarvo-x.png; do
    install_file "$icon" "$data_home/icons/${icon#"$build"/resources/icons/}" 644
done
echo "Installed the Standalone as $standalone, with a desktop entry (Morvish Tarvo X)"
case ":$PATH:" in *":$HOME/.local/bin:"*) ;; *) echo "Note: $HOME/.local/bin is not on your PATH yet; it is after a new login." ;; esac

# The plug-in keeps "Settings.txt" and its window size in the common application-data folder, which on
# Linux is /opt; it never creates that folder itself. A folder that is already writable (the Debian
# package's, shared by group audio) is left as it is. TARVO_SETTINGS_FOLDER moves it, for tests.
product_folder="${TARVO_SETTINGS_FOLDER:-/opt/Application Support/Morvish Audio/TarvoX}"
if [ ! -d "$product_folder" ]; then
    existing="$product_folder"
    while [ ! -d "$existing" ]; do existing=$(dirname "$existing"); done
    sudo_cmd=()
    if [ ! -w "$existing" ] && [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    make_dir "$product_folder" settings "${sudo_cmd[@]}"
    "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$product_folder"
elif [ ! -w "$product_folder" ]; then
    echo "The settings folder $product_folder is not writable for you." >&2
    if [ "$(stat -c %G "$product_folder")" = audio ]; then
        echo "It belongs to group audio: join it (sudo adduser $(id -un) audio) and log in again." >&2
    fi
fi
echo "Settings folder: $product_folder"

manifest_close
echo "Installed files are listed in $manifest; bash scripts/uninstall.sh removes them."

