#!/bin/sh
# A private CUPS print scheduler for the printing tests, in a throw-away folder. Nothing of the
# machine's own print set-up (/etc/cups, its scheduler, its queues) is read or changed: the
# scheduler has its own configuration, spool, logs and socket under DIR, and the clients reach it
# only through CUPS_SERVER.
#
#   cups-test-server.sh start DIR   starts it on the socket DIR/cups.sock with one queue,
#                                   "KlusvelPDF", as the default: a PDF printer whose jobs are
#                                   written (page ranges and copies applied) to DIR/out/KlusvelPDF.pdf
#   cups-test-server.sh env DIR     prints the settings for the tests: eval "$(... env DIR)"
#   cups-test-server.sh stop DIR    stops it (the folder is left for the caller to remove)
#   cups-test-server.sh run COMMAND...
#                                   starts one in a fresh temporary folder, runs COMMAND with its
#                                   settings in the environment, stops it, removes the folder and
#                                   exits with COMMAND's status (for CI)
#
# More queues (tests make one of their own, so tests that run side by side never share an output
# file): lpadmin -p NAME -E -v file://DIR/out/NAME.pdf -P "$KLUSVEL_TEST_CUPS_PPD"
#
# The scheduler and its filters run as the user who starts it; started as root (CI), the filters
# run as the system's print account "lp" instead, which cupsd insists on.
set -eu

cmd=${1:-}
. "$(dirname "$0")/test-server-run.sh"
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|env DIR | run COMMAND..." >&2; exit 2; }
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd

case $cmd in
start)
    command -v cupsd >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -f "$dir/cupsd.pid" ] && kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
        echo "already running in $dir" >&2
        exit 0
    fi
    mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/log" "$dir/state" "$dir/out"
    chmod 0700 "$dir/etc/ssl"
    if [ "$(id -u)" -eq 0 ]; then
        # cupsd will not run its filters as root: as root it runs them as the system's print
        # account, which must reach the spool below DIR.
        user=lp
        group=lp
        chmod 0711 "$dir"
    else
        user=$(id -un)
        group=$(id -gn)
    fi
    cat >"$dir/etc/cupsd.conf" <<EOF
Listen $dir/cups.sock
LogLevel warn
MaxLogSize 0
Browsing No
DefaultAuthType None
WebInterface No
PreserveJobHistory Yes
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User $user
Group $group
SystemGroup root
FileDevice Yes
Sandboxing Relaxed
EOF
    # -f: in the foreground of its own background job, so that no daemon outlives a failed start
    # without its pid being known.
    cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"
    i=0
    # In English whatever the desktop's language ("Zeitplandienst läuft" on a German one).
    until CUPS_SERVER="$dir/cups.sock" LC_ALL=C lpstat -r 2>/dev/null | grep -q "is running"; do
        i=$((i + 1))
        if [ "$i" -gt 100 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            echo "scheduler did not start; see $dir/log" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
    CUPS_SERVER="$dir/cups.sock" lpadmin -p KlusvelPDF -E -v "file://$dir/out/KlusvelPDF.pdf" -P "$ppd" \
        -o printer-error-policy=abort-job -o PageSize=A4 2>/dev/null
    CUPS_SERVER="$dir/cups.sock" lpadmin -d KlusvelPDF
    echo "CUPS test scheduler running on $dir/cups.sock (default queue KlusvelPDF)" >&2
    ;;
env)
    dir=$(cd "$dir" && pwd)
    [ -S "$dir/cups.sock" ] || { echo "no scheduler in $dir" >&2; exit 1; }
    echo "export CUPS_SERVER=$dir/cups.sock"
    echo "export KLUSVEL_TEST_CUPS_DIR=$dir"
    echo "export KLUSVEL_TEST_CUPS_PPD=$ppd"
    # The tests name their printers themselves; a user's choice would override the scheduler's.
    echo "unset PRINTER LPDEST"
    ;;
stop)
    dir=$(cd "$dir" && pwd)
    if [ -f "$dir/cupsd.pid" ]; then
        pid=$(cat "$dir/cupsd.pid")
        kill -TERM "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
        rm -f "$dir/cupsd.pid"
    fi
    ;;
*)
    echo "usage: $0 start|stop|env DIR" >&2
    exit 2
    ;;
esac
