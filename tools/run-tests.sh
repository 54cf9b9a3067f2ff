#!/usr/bin/env bash
# Installs what is missing, builds (configuring the build folder the first time) and runs every
# test of Klusvel DeskTop through CTest.
#
#   bash tools/run-tests.sh [extra ctest arguments, e.g. -R Dataset]
#
# KLUSVEL_BUILD_DIR chooses another build folder (default: build/ in the source tree).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KLUSVEL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

bash "$root/tools/install-deps.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$jobs"

# GUI tests draw off screen; the secret store and other session services want a private runtime
# folder that only this user can read.
export QT_QPA_PLATFORM=offscreen
runtime="$(mktemp -d "${TMPDIR:-/tmp}/klusvel-tests.XXXXXX")"
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

cleanup() {
    # ---- services around the tests: stop ------------------------------------------------
    # (stops what the start block below started)
    # ---------------------------------------------------------------------------------------
    rm -rf "$runtime"
}
trap cleanup EXIT

# ---- services around the tests: start -----------------------------------------------------
# A private MariaDB server (tools/mariadb-test-server.sh) and a keyring session (D-Bus session
# bus with an unlocked gnome-keyring) start here, export what the tests need to reach them, and
# are stopped in cleanup() above.
# -------------------------------------------------------------------------------------------

ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" "$@"
