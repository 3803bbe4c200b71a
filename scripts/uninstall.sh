#!/usr/bin/env bash
# Removes what scripts/install.sh put in place, as listed in its manifest, and the folders it made when
# they are empty. The settings stay unless --purge is given: then the shared settings folder that the
# install made (with the settings of everyone on the machine) and the Standalone's own settings file
# ~/.config/Morvish Tarvo X.settings go too.
set -euo pipefail

purge=false
case "${1:-}" in
    "") ;;
    --purge) purge=true ;;
    *) echo "usage: $0 [--purge]" >&2; exit 2 ;;
esac

scripts_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$scripts_dir/lib/sudo.sh"
source "$scripts_dir/lib/install-paths.sh"
if [ ! -f "$manifest" ]; then
    echo "Nothing to remove: no install manifest at $manifest" >&2
    exit 1
fi

# Folders in an order where each comes before its parent.
deepest_first() { [ $# -eq 0 ] || printf '%s\n' "$@" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-; }

dirs=() sysdirs=() kept=()
while IFS=$'\t' read -r kind path; do
    [ -n "$path" ] || continue
    case "$kind" in
        file) rm -f "$path" ;;
        tree) rm -rf "$path" ;;
        dir) dirs+=("$path") ;;
        settings)
            if $purge; then
                [ ! -e "$path" ] || as_owner "$path" rm -rf "$path"
            else
                kept+=("settings"$'\t'"$path")
            fi ;;
        sysdir) if $purge; then sysdirs+=("$path"); else kept+=("sysdir"$'\t'"$path"); fi ;;
    esac
done <"$manifest"

if $purge; then
    rm -f "$HOME/.config/Morvish Tarvo X.settings"
    deepest_first "${sysdirs[@]}" | while read -r d; do [ ! -d "$d" ] || as_owner "$d" rmdir "$d" 2>/dev/null || true; done
fi

rm -f "$manifest"
if [ "${#kept[@]}" -gt 0 ]; then
    # What the next uninstall --purge still has to remove, down to the folder of this list.
    { printf '%s\n' "${kept[@]}"; printf 'dir\t%s\n' "${dirs[@]}"; } >"$manifest"
fi

# Only when empty: a folder that holds anything else is not ours to remove.
deepest_first "${dirs[@]}" | while read -r d; do rmdir "$d" 2>/dev/null || true; done

echo "Removed Morvish Tarvo X."
if [ "${#kept[@]}" -gt 0 ]; then
    echo "Kept the settings in $(printf '%s\n' "${kept[@]}" | awk -F'\t' '$1 == "settings" { print $2 }');" \
         "bash scripts/uninstall.sh --purge removes them."
fi
