#!/usr/bin/env bash
# Runs the tests of a build folder as the users run the program: the whole suite under the Dutch
# locale nl_NL.UTF-8, then the tests labelled "locale" (numbers shown and typed, exports, PDF
# texts, reports) once more under C and under de_DE.UTF-8. Every run goes to the end; the exit
# status is non-zero when any of them failed. tools/run-tests.sh calls it with the test servers up.
#
#   ctest-locales.sh BUILD [extra ctest arguments, e.g. -R Dataset]
set -uo pipefail

build=$1
shift
status=0

run() {
    local locale=$1
    shift
    echo "== tests under $locale"
    # LANGUAGE would keep the messages of another language.
    env -u LANGUAGE LANG="$locale" LC_ALL="$locale" ctest --test-dir "$build" --output-on-failure "$@" || status=1
}

run nl_NL.UTF-8 --no-tests=error "$@"
# A selection of the caller's may hold none of the labelled tests.
run C -L locale --no-tests=ignore "$@"
run de_DE.UTF-8 -L locale --no-tests=ignore "$@"
exit "$status"
