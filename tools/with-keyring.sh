#!/bin/sh
# Runs its arguments inside a private D-Bus session with an unlocked gnome-keyring, so that code
# using the desktop's secret store (QtKeychain) can be tested headless without touching the
# caller's own keyring. HOME and the XDG folders point into a temporary folder that is removed
# afterwards.
#
#   tools/with-keyring.sh ctest --test-dir build -R Eigenschappen --output-on-failure
set -eu

if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool is not installed" >&2
        exit 2
    fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/klusvel-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"

export HOME="$tmp/home"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_DATA_HOME="$tmp/data"
export XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
# Tells the tests that the session bus and keyring are this private pair, not the user's own.
export KLUSVEL_PRIVATE_KEYRING=1

status=0
dbus-run-session -- sh -c '
    printf x | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    "$@"
' sh "$@" || status=$?
exit "$status"
