#!/usr/bin/env bash
# Installs what is missing, builds (configuring the build folder the first time) and runs every
# test of Klusvel DeskTop through CTest under the Dutch locale nl_NL.UTF-8, as the users run the
# program, and the locale-sensitive tests once more under C and de_DE.UTF-8
# (tools/ctest-locales.sh).
#
#   bash tools/run-tests.sh [extra ctest arguments, e.g. -R Dataset]
#
# KLUSVEL_BUILD_DIR chooses another build folder (default: build/ in the source tree).
#
#   KLUSVEL_SANITIZE=1 bash tools/run-tests.sh [...]
#
# builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# KLUSVEL_BUILD_DIR) and runs the same tests there: a memory error or undefined behaviour stops the
# test that hit it with the sanitizer's report. Leak reports are off (the GUI libraries keep
# caches until the process ends).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize="${KLUSVEL_SANITIZE:-0}"
if [ "$sanitize" = 1 ]; then
    build="${KLUSVEL_BUILD_DIR:-$root/build-asan}"
else
    build="${KLUSVEL_BUILD_DIR:-$root/build}"
fi
jobs="$(nproc)"

bash "$root/tools/install-deps.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$sanitize" = 1 ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLUSVEL_SANITIZE=ON
    else
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
fi
if [ "$sanitize" = 1 ]; then
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi
cmake --build "$build" -j"$jobs"

# GUI tests draw off screen; the secret store and other session services want a private runtime
# folder that only this user can read.
export QT_QPA_PLATFORM=offscreen
runtime="$(mktemp -d "${TMPDIR:-/tmp}/klusvel-tests.XXXXXX")"
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

cleanup() {
    rm -rf "$runtime"
}
trap cleanup EXIT

# Around the tests: a private MariaDB server on 127.0.0.1 for the synchronisation tests (started,
# its account made and its tables loaded by tools/mariadb-test-server.sh, stopped and removed
# afterwards), and inside it a private D-Bus session with an unlocked gnome-keyring for the
# secret-store tests (tools/with-keyring.sh). Both clean up after themselves.
# The synchronisation tests fail rather than skip without their server when CI is set.
# A test that fails is run once more and fails the run only when it fails again: a few server
# tests time a real server's shut-down or freeze against the polling, which a loaded machine can
# delay; the output still shows the first failure.
# The printing tests print through a private CUPS scheduler with a PDF-writing queue
# (tools/cups-test-server.sh), likewise started before and removed after.
export CI="${CI:-true}"
"$root/tools/mariadb-test-server.sh" run \
    "$root/tools/cups-test-server.sh" run \
    "$root/tools/with-keyring.sh" \
    "$root/tools/ctest-locales.sh" "$build" --repeat until-pass:2 -j"$jobs" "$@"
