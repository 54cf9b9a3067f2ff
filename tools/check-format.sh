#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted as .clang-format says; names the files
# that are not. Run by the test suite; `bash tools/check-format.sh --fix` formats them instead.
set -euo pipefail

command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'tools/*.cpp' 'tools/*.h' 2>/dev/null || find src tests bench tools -name '*.cpp' -o -name '*.h')
fix=0
[ "${1:-}" = --fix ] && fix=1
# Through standard input, named as C++: clang-format takes some headers for Objective-C otherwise.
bad=()
for f in "${files[@]}"; do
    formatted="$(clang-format --assume-filename="$f.hpp" <"$f"; echo x)"
    formatted="${formatted%x}"
    if ! printf '%s' "$formatted" | cmp -s - "$f"; then
        if [ "$fix" = 1 ]; then
            printf '%s' "$formatted" >"$f"
        else
            bad+=("$f")
        fi
    fi
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "not formatted as .clang-format says (bash tools/check-format.sh --fix):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
[ "$fix" = 1 ] || echo "all ${#files[@]} C++ files formatted"
