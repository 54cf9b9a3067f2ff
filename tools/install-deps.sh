#!/usr/bin/env bash
# Installs every Debian 12 package that building Klusvel DeskTop, its tests and the demo need.
# This is the one list of them; README.md repeats it for reading only.
#
# When every package is already installed, apt is left alone (so re-running the demo or the
# tests costs nothing and asks for no password); KLUSVEL_APT_ALWAYS=1 runs apt anyway.
# The tests run under the Dutch locale, as the users run the program, and some also under the
# German one: both are generated when missing.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-declarative-dev libgl-dev
    qtkeychain-qt6-dev
    # Qt's own Dutch texts: standard buttons, file and message dialogs
    qt6-translations-l10n
    # work-order report: Arial's metric twin and fonts for the scripts it lacks (Chinese, Japanese,
    # Korean, Thai; fonts-noto-core would also do, but it makes Noto Sans every window's font),
    # mail messages, the spreadsheet file, the desktop's mail and document programs
    fonts-liberation fonts-noto-cjk fonts-tlwg-loma-otf libgmime-3.0-dev libxlsxwriter-dev xdg-utils
    # spreadsheets: writing (libxlsxwriter), reading .xlsx/.ods (zlib unpacks, expat parses) and
    # .xls (freexl)
    libexpat1-dev zlib1g-dev libfreexl-dev
    # database drivers and the shipped database file
    libqt6sql6-sqlite libqt6sql6-mysql sqlite3 libsqlite3-dev
    # tests and benchmarks; the locales they run under (nl_NL.UTF-8, de_DE.UTF-8)
    locales
    libgtest-dev libgmock-dev googletest libbenchmark-dev time
    xvfb xauth openbox poppler-utils fonts-dejavu-core
    # a sendmail interface and a throw-away SMTP server for the mail test, a workbook reader
    msmtp python3-aiosmtpd liborcus-bin
    # the tests read exported workbooks back (LibreOffice, openpyxl) and make import fixtures with
    # LibreOffice
    libreoffice-calc python3-openpyxl
    # sound (the program plays mp3 files through GStreamer; lame makes the test sounds)
    lame gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    # synchronisation server for the tests, and the secret store for its password
    mariadb-server mariadb-client
    gnome-keyring dbus libsecret-tools
    # printing: the print system's client library, and a private scheduler with a PDF-writing
    # queue for the printing tests
    libcups2-dev cups-daemon cups-client cups-filters
    openssl ca-certificates
    # the Debian package: icon sizes drawn from the SVG, the package's library dependencies
    # (dpkg-shlibdeps, file), and its checks
    librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream man-db
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

test_locales=(nl_NL.UTF-8 de_DE.UTF-8)

# "locale -a" spells them nl_NL.utf8.
locale_missing() {
    local installed
    installed="$(locale -a 2>/dev/null || true)"
    ! grep -qix "${1%.UTF-8}.utf8" <<<"$installed"
}

generate_locales() {
    local wanted=()
    for l in "${test_locales[@]}"; do
        if locale_missing "$l"; then
            wanted+=("$l")
        fi
    done
    [ "${#wanted[@]}" -eq 0 ] && return 0
    echo "install-deps: generating the locales ${wanted[*]}"
    for l in "${wanted[@]}"; do
        # Enabled in /etc/locale.gen, so that locale-gen (also the package's own runs) keeps it.
        if grep -qE "^# *$l UTF-8\$" /etc/locale.gen 2>/dev/null; then
            "${sudo[@]}" sed -i -E "s/^# *($l UTF-8)\$/\1/" /etc/locale.gen
        elif ! grep -qE "^$l UTF-8\$" /etc/locale.gen 2>/dev/null; then
            echo "$l UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
        fi
    done
    "${sudo[@]}" locale-gen
    for l in "${wanted[@]}"; do
        if locale_missing "$l"; then
            echo "install-deps: the locale $l could not be generated" >&2
            exit 1
        fi
    done
}

missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ] && [ "${KLUSVEL_APT_ALWAYS:-0}" != 1 ]; then
    echo "install-deps: all ${#packages[@]} packages are installed"
    generate_locales
    exit 0
fi
if [ "${#missing[@]}" -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
generate_locales
