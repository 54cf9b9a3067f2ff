#!/usr/bin/env bash
# Builds Klusvel DeskTop and starts it on a demo base folder with a small sample database.
#
#   bash tools/demo.sh [base folder]        (default: ~/klusvel-demo)
#
# The base folder gets the sound files and report layouts of dist/ and, only when it has no
# database yet, a sample database; an existing database is never replaced. Without a display the
# program runs on a virtual one (xvfb-run).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
base="${1:-$HOME/klusvel-demo}"

bash "$root/tools/install-deps.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target klusvel klusvel-gendb shipped_db quickstart_manual

# The program changes its current folder while it runs, so it gets the base folder as an
# absolute path. What is made here is the user's alone, as what the program makes.
umask 077
mkdir -p "$base"
base="$(cd "$base" && pwd)"
case "$base" in
    "$root" | "$root"/*)
        echo "demo: the base folder $base lies inside the source tree; choose one outside it" >&2
        exit 1
        ;;
esac

# Export/ and Mailbox/ are made by the program itself at start.
mkdir -p "$base/data" "$base/rapport" "$base/db"
for dir in data rapport; do
    if [ -d "$root/dist/$dir" ] && [ -n "$(ls -A "$root/dist/$dir")" ]; then
        # -n: files the user already has there (changed layouts, settings) stay as they are.
        cp -rn "$root/dist/$dir/." "$base/$dir/"
    fi
done

# The quick-start manual that the build makes ("Help" > "Quick Start"), unless one is there.
mkdir -p "$base/Manual"
[ -e "$base/Manual/kldtquickstart.pdf" ] || cp "$build/Manual/kldtquickstart.pdf" "$base/Manual/"

db="$base/db/klusvelx.db3"
if [ -e "$db" ]; then
    echo "demo: keeping the existing database $db"
else
    # A sample as a few years of use leave it: rates, mechanics and flags filled in.
    "$build/tools/klusvel-gendb" --orders 40 --clients 25 --parts 60 --out "$db"
fi

echo "demo: starting $build/klusvel $base/"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display found; running the program on a virtual display (xvfb-run), stop it with Ctrl+C"
    exec xvfb-run -a "$build/klusvel" "$base/"
fi
exec "$build/klusvel" "$base/"
