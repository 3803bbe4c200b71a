#!/usr/bin/env bash
# Installs a built plug-in for the current user: the VST3 and LV2 into ~/.vst3 and ~/.lv2, the factory
# VST3 presets, the Standalone as ~/.local/bin/morvish-tarvo-x with its desktop entry and icon, and the
# shared settings folder. Everything it puts in place is listed in a manifest, which uninstall.sh reads.
# A step of scripts/install.sh, not a command of its own.
# Usage: install-files.sh BUILD_FOLDER      (scripts/install.sh builds build/release and calls this)
#        install-files.sh --settings-only  only the settings folder, the one step that may need sudo
#                                          (scripts/install.sh takes it before the build)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/sudo.sh
source scripts/lib/install-paths.sh
build="${1:?build folder or --settings-only}"

# Puts files in place and records each in a manifest before making it, one "kind<TAB>path" a line, so that
# uninstall.sh removes exactly those, also after an install that failed or was interrupted half-way. Kinds:
# file, tree (a bundle folder), dir (a folder the install made, removed when empty), settings (the shared
# settings folder it made, removed only on purge) and sysdir (a parent of it that the install made, removed
# on purge when empty).

manifest_add() { printf '%s\t%s\n' "$1" "$2" >>"$manifest"; }

# missing_dirs FOLDER: the folder and each of its parents that do not exist, deepest first.
missing_dirs() {
    local d="$1"
    while [ ! -d "$d" ]; do printf '%s\n' "$d"; d=$(dirname "$d"); done
}

# The manifest's own folder is the first thing made; an earlier install's entries stay (all of it is ours).
manifest_open() {
    local made
    made=$(missing_dirs "$(dirname "$manifest")")
    mkdir -p "$(dirname "$manifest")"
    touch "$manifest"
    [ -z "$made" ] || while read -r d; do manifest_add dir "$d"; done <<<"$made"
}

# make_dir FOLDER [KIND [COMMAND...]]: makes the folder and its missing parents (with COMMAND, e.g. sudo),
# recording the folder as KIND (default dir) and each parent it made as dir, or sysdir beside settings.
make_dir() {
    local folder="$1" kind="${2:-dir}"
    shift $(($# < 2 ? $# : 2))
    local missing=()
    mapfile -t missing < <(missing_dirs "$folder")
    [ "${#missing[@]}" -eq 0 ] && return 0
    local parent_kind=dir d
    [ "$kind" = settings ] && parent_kind=sysdir
    manifest_add "$kind" "${missing[0]}"
    for d in "${missing[@]:1}"; do manifest_add "$parent_kind" "$d"; done
    "$@" mkdir -p "$folder"
}

# install_file SOURCE TARGET MODE
install_file() {
    make_dir "$(dirname "$2")"
    manifest_add file "$2"
    install -m "$3" "$1" "$2"
}

# install_tree SOURCE_FOLDER PARENT: replaces PARENT/<name of SOURCE_FOLDER> with a copy.
install_tree() {
    local target
    target="$2/$(basename "$1")"
    make_dir "$2"
    manifest_add tree "$target"
    rm -rf "$target"
    cp -r "$1" "$target"
}

# One entry a line, in a stable order, once the install is complete.
manifest_close() {
    local sorted
    sorted=$(sort -u "$manifest")
    printf '%s\n' "$sorted" >"$manifest"
}

# An install that stops half-way says how to take back what it made.
on_exit() {
    local status=$?
    [ "$status" -eq 0 ] && return 0
    echo "The install stopped before it was complete. What it made so far is listed in $manifest;" >&2
    echo "bash scripts/uninstall.sh removes it, or run bash scripts/install.sh again to complete it." >&2
}
trap 'exit 130' INT
trap 'exit 143' TERM

# The plug-in keeps "Settings.txt" and its window size in the common application-data folder, which on
# Linux is /opt; it never creates that folder itself. A folder that is already writable (the Debian
# package's, shared by group audio) is left as it is. TARVO_SETTINGS_FOLDER moves it, for tests.
product_folder="${TARVO_SETTINGS_FOLDER:-/opt/Application Support/Morvish Audio/TarvoX}"
settings_by_hand=""

# settings_commands: what makes the folder, as one line to run by hand.
settings_commands() {
    printf "sudo mkdir -p '%s' && sudo chown %s '%s'" "$product_folder" "$(id -u):$(id -g)" "$product_folder"
}

# The one step that may need root, taken first and at most once: the shared settings folder. A refused or
# missing sudo leaves the rest of the install to go on, and says what to run by hand.
make_settings_folder() {
    if [ -d "$product_folder" ]; then
        [ -w "$product_folder" ] && return 0
        echo "The settings folder $product_folder is not writable for you." >&2
        if [ "$(stat -c %G "$product_folder")" = audio ]; then
            echo "It belongs to group audio: join it (sudo adduser $(id -un) audio) and log in again." >&2
        fi
        return 0
    fi
    local existing="$product_folder"
    while [ ! -d "$existing" ]; do existing=$(dirname "$existing"); done
    if needs_root_for "$product_folder"; then
        echo "The shared settings folder $product_folder, where the plug-in keeps \"Settings.txt\" and its"
        echo "window size, needs root to create in $existing: sudo asks for your password once, now."
    fi
    local before
    before=$(cat "$manifest")
    if { ! needs_root_for "$product_folder" || command -v sudo >/dev/null; } &&
        make_dir "$product_folder" settings as_owner "$product_folder" &&
        as_owner "$product_folder" chown "$(id -u):$(id -g)" "$product_folder"; then
        echo "Settings folder: $product_folder"
        return 0
    fi
    [ -d "$product_folder" ] || printf '%s\n' "$before" >"$manifest"
    settings_by_hand=$(settings_commands)
    echo "Could not create the settings folder; the install goes on without it. To create it, run:" >&2
    echo "    $settings_by_hand" >&2
}

# Says whether the folder of the Standalone is on PATH, or will be after a login (Debian's ~/.profile
# adds ~/.local/bin for new users; root's does not).
path_note() {
    local bin="$HOME/.local/bin"
    case ":$PATH:" in *":$bin:"*) return 0 ;; esac
    if grep -qs '\.local/bin' "$HOME/.profile"; then
        echo "Note: $bin is not on your PATH yet; it is after a new login."
    else
        echo "Note: $bin is not on your PATH (your ~/.profile does not add it): run $bin/morvish-tarvo-x," \
             "or add $bin to PATH in ~/.profile."
    fi
}

if [ "$build" = --settings-only ]; then
    manifest_open
    make_settings_folder
    manifest_close
    exit 0
fi

artefacts=$build/MorvishTarvoX_artefacts/Release
[ -d "$artefacts" ] || { echo "no built plug-in in $artefacts" >&2; exit 1; }
vst3_presets="$HOME/.vst3/presets/Morvish Audio/Morvish Tarvo X"

manifest_open
trap on_exit EXIT
# scripts/install.sh has taken this step before the build (TARVO_SETTINGS_ASKED=1): sudo is not asked twice.
if [ -z "${TARVO_SETTINGS_ASKED:-}" ]; then
    make_settings_folder
elif [ ! -d "$product_folder" ]; then
    settings_by_hand=$(settings_commands)
fi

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
manifest_add file "$desktop_entry"
sed "s|@TARVO_STANDALONE_EXEC@|\"$standalone\"|" resources/linux/morvish-tarvo-x.desktop.in >"$desktop_entry"
for icon in "$build"/resources/icons/hicolor/*/apps/morvish-tarvo-x.png; do
    install_file "$icon" "$data_home/icons/${icon#"$build"/resources/icons/}" 644
done
echo "Installed the Standalone as $standalone, with a desktop entry (Morvish Tarvo X)"
path_note

manifest_close
echo "Installed files are listed in $manifest; bash scripts/uninstall.sh removes them."
if [ -n "$settings_by_hand" ]; then
    echo "The settings folder is still missing: the plug-in cannot keep its settings until you run" >&2
    echo "    $settings_by_hand" >&2
fi
