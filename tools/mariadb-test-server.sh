#!/bin/sh
# A private MariaDB server for the synchronisation tests, in a throw-away data folder.
#
#   mariadb-test-server.sh start DIR   starts it on 127.0.0.1 (port 3306, or the next free port when
#                                      3306 is taken), creates the account and loads the server tables
#   mariadb-test-server.sh env DIR     prints the settings for the tests: eval "$(... env DIR)"
#   mariadb-test-server.sh stop DIR    stops it (the folder is left for the caller to remove)
#   mariadb-test-server.sh run COMMAND...
#                                      starts one in a fresh temporary folder, runs COMMAND with
#                                      its settings in the environment, stops it, removes the
#                                      folder and exits with COMMAND's status (for CI)
#
# The account follows the program's naming rule: the configured user "test" logs in as
# "zarirara_test" to the database "zarirara_test". Its password is made at start and kept in
# DIR/password (readable by the owner only), never written into the repository.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:-}
. "$(dirname "$0")/test-server-run.sh"
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|env DIR | run COMMAND..." >&2; exit 2; }
configured_user=${KLUSVEL_TEST_CLOUD_USER:-test}
account="zarirara_$configured_user"
devices=${KLUSVEL_TEST_DEVICES:-10}

case $cmd in
start)
    command -v mariadbd >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -f "$dir/mysqld.pid" ] && kill -0 "$(cat "$dir/mysqld.pid")" 2>/dev/null; then
        echo "already running in $dir" >&2
        exit 0
    fi
    port=3306
    # A port is taken when something listens on it, even a server that does not answer (a stopped
    # one: a connect to it hangs); ss sees those. Without ss, /dev/tcp (bash) tries to connect and
    # counts a port as free only when the connection is refused; without either, the server
    # reports a clash.
    if command -v ss >/dev/null 2>&1; then
        while [ -n "$(ss -Hltn "sport = :$port")" ]; do
            port=$((port + 1))
        done
    elif command -v bash >/dev/null 2>&1; then
        while timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || [ $? -ne 1 ]; do
            port=$((port + 1))
        done
    fi
    [ "$port" = 3306 ] || echo "port 3306 is taken; using $port" >&2
    if [ ! -d "$dir/data/mysql" ]; then
        mariadb-install-db --no-defaults --datadir="$dir/data" --user=root \
            --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
    fi
    # Flushing the redo log once a second instead of at every commit: the data is thrown away
    # anyway, and the tests then measure the program rather than the disk. KLUSVEL_TEST_DB_DURABLE=1
    # keeps the server's own setting (a flush at every commit), for benchmarks like production.
    flush=2
    [ "${KLUSVEL_TEST_DB_DURABLE:-0}" = 1 ] && flush=1
    mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --port="$port" \
        --bind-address=127.0.0.1 --user=root --pid-file="$dir/mysqld.pid" \
        --innodb-flush-log-at-trx-commit="$flush" --skip-name-resolve \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
        >"$dir/server.log" 2>&1 &
    echo "$port" >"$dir/port"
    i=0
    until mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; do
        i=$((i + 1))
        if [ "$i" -gt 300 ]; then
            echo "server did not start; see $dir/server.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    if [ ! -f "$dir/password" ]; then
        (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/password")
    fi
    password=$(cat "$dir/password")
    mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL
CREATE DATABASE IF NOT EXISTS \`$account\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER IF NOT EXISTS '$account'@'%' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$account'@'localhost' IDENTIFIED BY '$password';
-- The program itself only reads and writes rows; the tests also create and drop tables to set
-- up device counts, so the test account may do everything inside its own database.
GRANT ALL PRIVILEGES ON \`$account\`.* TO '$account'@'%';
GRANT ALL PRIVILEGES ON \`$account\`.* TO '$account'@'localhost';
SQL
    "$here/server/gen-create-tables.sh" "$devices" |
        mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot "$account"
    echo "MariaDB test server running on 127.0.0.1:$port (data in $dir)" >&2
    ;;
env)
    dir=$(cd "$dir" && pwd)
    [ -f "$dir/password" ] || { echo "no server in $dir" >&2; exit 1; }
    echo "export KLUSVEL_TEST_DB_HOST=127.0.0.1"
    echo "export KLUSVEL_TEST_DB_PORT=$(cat "$dir/port")"
    echo "export KLUSVEL_TEST_DB_USER=$configured_user"
    echo "export KLUSVEL_TEST_DB_PASSWORD=$(cat "$dir/password")"
    echo "export KLUSVEL_TEST_DB_SOCKET=$dir/mysqld.sock"
    ;;
stop)
    dir=$(cd "$dir" && pwd)
    if [ -f "$dir/mysqld.pid" ]; then
        pid=$(cat "$dir/mysqld.pid")
        # A test that freezes the server (SIGSTOP) and ends early leaves it stopped: wake it first,
        # or the TERM waits forever and the stopped server keeps its port.
        kill -CONT "$pid" 2>/dev/null || true
        kill -TERM "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    ;;
*)
    echo "usage: $0 start|stop|env DIR" >&2
    exit 2
    ;;
esac
