# Sourced: where the per-user install puts its desktop files and the manifest of everything it made
# (scripts/lib/install-files.sh writes the manifest, scripts/uninstall.sh reads it).
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
manifest="$data_home/morvish-tarvo-x/install-manifest"
