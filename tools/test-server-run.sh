# Sourced by the private test servers (tools/mariadb-test-server.sh, tools/cups-test-server.sh)
# with the server script's own arguments: `SERVER run COMMAND...` starts one in a fresh temporary
# folder, runs COMMAND with its settings in the environment, stops it, removes the folder and
# exits with COMMAND's status. Other commands pass on to the server script.
if [ "${1:-}" = run ]; then
    shift
    [ $# -gt 0 ] || { echo "usage: $0 run COMMAND..." >&2; exit 2; }
    tmp=$(mktemp -d)
    trap '"$0" stop "$tmp" || true; rm -rf "$tmp"' EXIT INT TERM
    "$0" start "$tmp"
    eval "$("$0" env "$tmp")"
    status=0
    "$@" || status=$?
    exit "$status"
fi
