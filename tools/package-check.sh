#!/usr/bin/env bash
# Makes the Debian package from a finished build, checks it, installs it and runs the installed
# program as a new user would; removes the package again at the end.
#
#   bash tools/package-check.sh [build folder]        (default: build/ in the source tree; as root)
#
# 1. cpack makes klusvel_<version>_<arch>.deb from the build (nothing is compiled again).
# 2. lintian (no errors), desktop-file-validate, appstreamcli validate, man -l, the icon sizes and
#    the quick-start manual on the files inside the package; the package, changelog and metadata
#    name the same version.
# 3. apt installs it; the installed workbook reader reads a workbook.
# 4. The installed program starts without an argument under a fresh HOME, off screen, inside a
#    private D-Bus session with an unlocked keyring, as an unprivileged user (so a write into the
#    installed folders fails as it would for a user): the per-user base folder is made and filled,
#    the shipped empty database is opened and upgraded, SIGTERM closes the program with its list
#    layouts and its backup written.
# 5. A changed layout, rows in the database and a sound the user removed: the second start fills
#    in the sound and keeps the rest; the installed files stay byte-identical (dpkg --verify).
#    What the program made is the user's alone: folders 0700, files 0600.
# 6. An upgrade to a second package version with a new manual and two new layouts, one of which
#    the user changed: the next start takes in the new manual and the unchanged layout, keeps the
#    user's layout and says so.
# 7. apt purges the package: the user's base folder stays as it was.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
    echo "package-check: run as root (it installs and removes the package)" >&2
    exit 2
fi
if dpkg-query -W -f='${Status}' klusvel 2>/dev/null | grep -q "install ok installed"; then
    echo "package-check: klusvel is installed already; remove it first (apt-get purge klusvel)" >&2
    exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/klusvel-package-check.XXXXXX")"
installed=0
program_pid=""
cleanup() {
    if [ -n "$program_pid" ]; then
        kill -KILL "$program_pid" 2>/dev/null || true
    fi
    if [ "$installed" = 1 ]; then
        apt-get purge -y -q klusvel >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package-check: FAILED: $*" >&2
    exit 1
}

step() { echo "== $*"; }

# --- 1. the package -------------------------------------------------------------------------------
step "package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/package/klusvel_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single klusvel_*.deb"
fi
deb="${debs[0]}"
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -f "$deb" Package Version Depends Recommends Suggests
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"

# --- 2. what is inside ----------------------------------------------------------------------------
step "lintian"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v "^running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

step "desktop entry, AppStream metadata, man page, icons"
desktop="$tree/usr/share/applications/nl.klusvel.KlusvelDeskTop.desktop"
metainfo="$tree/usr/share/metainfo/nl.klusvel.KlusvelDeskTop.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# The metadata's launchable is the menu entry that the package installs.
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree"
[ "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")" = klusvel ] || fail "the menu entry does not start klusvel"
[ -x "$tree/usr/bin/klusvel" ] || fail "no /usr/bin/klusvel"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/klusvel.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
    fail "man -l"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "the man page renders with warnings"; }
grep -q "klusvel \[base-folder\]" "$work/man.txt" || fail "the man page has no synopsis"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for size in 16 32 48 64 128 256; do
    icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/nl.klusvel.KlusvelDeskTop.png"
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $(png_size "$icon")"
done
[ -f "$tree/usr/share/icons/hicolor/scalable/apps/nl.klusvel.KlusvelDeskTop.svg" ] || fail "no scalable icon"
manual="$tree/usr/share/klusvel/Manual/kldtquickstart.pdf"
pdfinfo "$manual" >/dev/null 2>&1 || fail "no readable quick-start manual $manual"

version="$(dpkg-deb -f "$deb" Version)"
zcat "$tree/usr/share/doc/klusvel/changelog.gz" | head -1 | grep -q "^klusvel ($version) " ||
    fail "packaging/changelog does not start with version $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# --- 3. installing --------------------------------------------------------------------------------
step "apt install"
installed=1
apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log" >&2; fail "apt-get install"; }
command -v klusvel >/dev/null || fail "klusvel is not on the command path"
reader=/usr/libexec/klusvel/klusvel-werkboeklezer
"$reader" "$root/tests/spreadsheets/data/workbooks/libreoffice.xlsx" >"$work/reader.out" ||
    fail "the installed workbook reader does not read a workbook"
[ -s "$work/reader.out" ] || fail "the installed workbook reader read nothing"

# --- 4. and 5. the installed program under a fresh HOME -------------------------------------------
home="$work/home"
run="$work/run"
mkdir -p "$home" "$run"
# The user of the check: an unprivileged one, who can write only its HOME.
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
chown nobody:nogroup "$home" "$run"
chmod 755 "$work"
# The session helper is copied where that user can read it (the source tree may be root's own).
cp "$root/tools/with-keyring.sh" "$work/with-keyring.sh"
chmod 755 "$work/with-keyring.sh"

# Starts the installed program with no argument, its output into the log; sets program_pid and
# session_pid.
start_program() {
    local log="$1"
    rm -f "$run/pid"
    # shellcheck disable=SC2016 # expanded by the inner shell
    (cd "$home" && exec "${as_user[@]}" "$work/with-keyring.sh" sh -c '
        env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$1" QT_QPA_PLATFORM=offscreen \
            klusvel >"$2" 2>&1 &
        echo $! >"$3"
        wait $!
    ' sh "$home" "$log" "$run/pid") &
    session_pid=$!
    for _ in $(seq 100); do
        [ -s "$run/pid" ] && break
        sleep 0.1
    done
    [ -s "$run/pid" ] || fail "the program did not start"
    program_pid="$(cat "$run/pid")"
}

# The database the running program has open, once it has upgraded it (the shipped file lacks the
# column `synced`, which the program adds at start).
wait_until_open() {
    local log="$1"
    for _ in $(seq 600); do
        if ! kill -0 "$program_pid" 2>/dev/null; then
            cat "$log" >&2
            fail "the program ended during its start"
        fi
        for fd in /proc/"$program_pid"/fd/*; do
            target="$(readlink "$fd" 2>/dev/null || true)"
            case "$target" in
                "$home"/*/db/klusvelx.db3)
                    if sqlite3 -readonly "$target" "SELECT synced FROM onderdeel LIMIT 0" 2>/dev/null; then
                        database="$target"
                        return 0
                    fi
                    ;;
            esac
        done
        sleep 0.1
    done
    cat "$log" >&2
    fail "the program did not open a database under the fresh HOME within 60 seconds"
}

# SIGTERM, and the program ends by itself with status 0.
stop_program() {
    local log="$1"
    # The welcome window closes after 7 seconds and the main window shows; then the signal.
    sleep 9
    kill -0 "$program_pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended before SIGTERM"; }
    kill -TERM "$program_pid"
    status=0
    for _ in $(seq 300); do
        kill -0 "$session_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$session_pid" 2>/dev/null && { cat "$log" >&2; fail "the program did not end within 30 s of SIGTERM"; }
    wait "$session_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || { cat "$log" >&2; fail "the program ended with status $status after SIGTERM"; }
    if [ -s "$log" ]; then
        echo "  what the program wrote:"
        sed 's/^/    /' "$log"
    fi
}

rows() { sqlite3 -readonly "$1" "SELECT (SELECT count(*) FROM bon) || ' ' || (SELECT count(*) FROM opdrachtgever) || ' ' || (SELECT count(*) FROM onderdeel)"; }

step "first start: a new user"
start_program "$run/first.log"
wait_until_open "$run/first.log"
base="$(dirname "$(dirname "$database")")"
echo "base folder: $base"
case "$base" in
    "$home"/.local/share/*) ;;
    *) fail "the base folder $base is not the per-user data folder under $home/.local/share" ;;
esac
[ "$(rows "$database")" = "0 0 0" ] || fail "the new database is not the empty one: $(rows "$database")"
stop_program "$run/first.log"
shipped=0
while IFS= read -r f; do
    rel="${f#/usr/share/klusvel/}"
    cmp -s "$f" "$base/$rel" || fail "$rel was not copied into the base folder"
    shipped=$((shipped + 1))
done < <(find /usr/share/klusvel -type f ! -path "/usr/share/klusvel/db/*" ! -name eerder-geleverd.sha256)
[ "$shipped" -ge 10 ] || fail "only $shipped shipped files under /usr/share/klusvel (3 sounds, 6 layouts and the manual at least)"
for d in Export Mailbox; do
    [ -d "$base/$d" ] || fail "no $d/ in the base folder"
done
for f in data/kl.gri data/og.gri data/od.gri; do
    [ -s "$base/$f" ] || fail "the close did not write $f"
done
backups=("$base"/db/klusvelxbu*.db3)
[ -f "${backups[0]}" ] || fail "the close wrote no backup into $base/db"
[ "$(rows "${backups[0]}")" = "0 0 0" ] || fail "the backup ${backups[0]} is not the empty database"
[ -z "$(find "$base" ! -user nobody)" ] || fail "files in the base folder that the user does not own"
# The base folder holds the user's clients: no one else may read it.
wide="$(find "$base" \( -type d ! -perm 700 \) -o \( -type f ! -perm 600 \))"
[ -z "$wide" ] || fail "the program made folders or files that others may read: $wide"
find "$base" -printf '    %M %u %8s %P\n' | sort -k4

step "second start: nothing of the user's is replaced"
# shellcheck disable=SC2016 # expanded by the inner shell
"${as_user[@]}" sh -c 'printf "<!-- de lay-out van de gebruiker -->\n" >>"$1"' sh "$base/rapport/lijst.qr2"
layout_sum="$(sha256sum <"$base/rapport/lijst.qr2")"
"${as_user[@]}" sqlite3 "$database" "INSERT INTO opdrachtgever (id, naam) VALUES ('KDKLtest0000001', 'Van ''t Hek BV');
                     INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('KDKLtest0000002', 'A-1', 'Kraan', 12.5);"
"${as_user[@]}" rm "$base/data/pop.mp3"
start_program "$run/second.log"
wait_until_open "$run/second.log"
[ "$database" = "$base/db/klusvelx.db3" ] || fail "the second start opened $database"
stop_program "$run/second.log"
[ "$(sha256sum <"$base/rapport/lijst.qr2")" = "$layout_sum" ] || fail "the changed layout was replaced"
[ "$(rows "$database")" = "0 1 1" ] || fail "the database lost its rows: $(rows "$database")"
cmp -s /usr/share/klusvel/data/pop.mp3 "$base/data/pop.mp3" || fail "the removed sound was not filled in again"
# A minimal system's dpkg may leave out manuals and documents (path-exclude): only those may be
# missing; any other difference is a changed or removed installed file.
changed="$(dpkg --verify klusvel | grep -Ev '^missing +(c )?/usr/share/(man|doc)/' || true)"
[ -z "$changed" ] || fail "installed files changed: $changed"
extra="$(comm -13 <(dpkg -L klusvel | sort) <(find /usr/share/klusvel /usr/libexec/klusvel | sort))"
[ -z "$extra" ] || fail "files were added to the installed folders: $extra"

# --- 6. an upgrade --------------------------------------------------------------------------------
step "upgrade: new layouts and manual reach the user, the user's own layout stays"
# The next version: the same package with a new manual and new versions of two layouts.
next="$work/next"
dpkg-deb -R "$deb" "$next"
for f in rapport/klusvelnen.qr2 rapport/lijst.qr2; do
    printf '<!-- nieuwe versie -->\n' >>"$next/usr/share/klusvel/$f"
done
printf '%% nieuwe versie\n' >>"$next/usr/share/klusvel/Manual/kldtquickstart.pdf"
sed -i "s/^Version: .*/Version: $version.1/" "$next/DEBIAN/control"
(cd "$next" && find usr -type f -exec md5sum {} + | sort -k2 >DEBIAN/md5sums)
dpkg-deb -b --root-owner-group "$next" "$work/klusvel_next.deb" >/dev/null
apt-get install -y -q --no-install-recommends "$work/klusvel_next.deb" >"$work/apt-next.log" 2>&1 ||
    { tail -30 "$work/apt-next.log" >&2; fail "apt-get install of the next version"; }
[ "$(dpkg-query -W -f='${Version}' klusvel)" = "$version.1" ] || fail "the next version is not installed"
start_program "$run/third.log"
# The start names the kept layout in a box that waits; the signal answers it and closes the program.
for _ in $(seq 600); do
    grep -q "Uw eigen versies zijn gebleven" "$run/third.log" 2>/dev/null && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "$base/rapport/lijst.qr2" "$run/third.log" || { cat "$run/third.log" >&2; fail "the start did not name the kept layout"; }
stop_program "$run/third.log"
cmp -s /usr/share/klusvel/rapport/klusvelnen.qr2 "$base/rapport/klusvelnen.qr2" || fail "the unchanged layout was not upgraded"
cmp -s /usr/share/klusvel/Manual/kldtquickstart.pdf "$base/Manual/kldtquickstart.pdf" || fail "the manual was not upgraded"
[ "$(sha256sum <"$base/rapport/lijst.qr2")" = "$layout_sum" ] || fail "the user's changed layout was replaced"
[ "$(rows "$database")" = "0 1 1" ] || fail "the database lost its rows in the upgrade: $(rows "$database")"
wide="$(find "$base" \( -type d ! -perm 700 \) -o \( -type f ! -perm 600 \))"
[ -z "$wide" ] || fail "after the upgrade, folders or files that others may read: $wide"

# --- 7. removing ----------------------------------------------------------------------------------
step "apt purge: the user's folder stays"
find "$base" -type f -exec sha256sum {} + | sort >"$work/before"
apt-get purge -y -q klusvel >"$work/purge.log" 2>&1 || { tail -30 "$work/purge.log" >&2; fail "apt-get purge"; }
installed=0
if [ -e /usr/bin/klusvel ] || [ -e /usr/share/klusvel ]; then
    fail "the purge left installed files"
fi
find "$base" -type f -exec sha256sum {} + | sort >"$work/after"
diff "$work/before" "$work/after" || fail "the purge changed the user's folder"

echo "package-check: all checks passed"
