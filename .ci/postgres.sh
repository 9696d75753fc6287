#!/usr/bin/env bash
# A throwaway PostgreSQL server for the register tests: Debian's server binaries, a data
# directory of its own under /tmp, a free port on 127.0.0.1, password login.
#
#   eval "$(.ci/postgres.sh start)"   # starts it; prints the exports the tests read
#   .ci/postgres.sh stop              # stops it and deletes its data directory
#
# "start --ci" also exports TESSEL_REQUIRE_POSTGRES=1 (the PostgreSQL tests then fail rather
# than skip without a server) and stops the server when the calling shell exits.
set -euo pipefail

bin=${TESSEL_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}
password=tessel-test
state=${TMPDIR:-/tmp}/tessel-postgres.dir

# The server refuses to run as root: CI runs as root, so it runs as the postgres account.
as_server_user() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
    local port
    for port in $(seq 55432 55532); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    echo "no free port between 55432 and 55532" >&2
    exit 1
}

start() {
    # On a fresh CI machine the server is not installed yet when this runs.
    if [ ! -x "$bin/initdb" ] && [ "$(id -u)" = 0 ]; then
        { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq postgresql; } >&2
    fi
    [ -x "$bin/initdb" ] || { echo "$bin/initdb not found: apt-get install postgresql" >&2; exit 1; }
    local dir port
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tessel-postgres.XXXXXX")
    chmod 755 "$dir"
    printf '%s\n' "$password" >"$dir/pwfile"
    [ "$(id -u)" = 0 ] && chown -R postgres: "$dir"
    port=$(free_port)
    cd /
    as_server_user "$bin/initdb" -D "$dir/data" -U tessel --pwfile="$dir/pwfile" \
        --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir" \
        start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "$dir" >"$state"
    echo "export TESSEL_TEST_POSTGRES=postgresql://tessel:$password@127.0.0.1:$port/postgres"
    if [ "${1:-}" = --ci ]; then
        echo "export TESSEL_REQUIRE_POSTGRES=1"
        echo "trap '$0 stop' EXIT"
    fi
}

stop() {
    [ -f "$state" ] || return 0
    local dir
    dir=$(cat "$state")
    cd /
    as_server_user "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$state"
}

case "${1:-}" in
    start) start "${2:-}" ;;
    stop) stop ;;
    *) echo "usage: $0 start [--ci] | stop" >&2; exit 2 ;;
esac
