# Sourced: the one way the scripts take root for a step.
#   as_root COMMAND...         COMMAND as root: directly when you are root, else through sudo.
#   needs_root_for PATH        true when making or removing PATH needs root: the nearest existing folder
#                              above it is not writable for you (as the folders in /opt are).
#   as_owner PATH COMMAND...   COMMAND, through as_root only when PATH needs root.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

needs_root_for() {
    local folder
    folder=$(dirname "$1")
    while [ ! -d "$folder" ]; do folder=$(dirname "$folder"); done
    [ ! -w "$folder" ]
}

as_owner() {
    local path=$1
    shift
    if needs_root_for "$path"; then as_root "$@"; else "$@"; fi
}
