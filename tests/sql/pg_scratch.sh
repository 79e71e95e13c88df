#!/usr/bin/env bash
# A scratch PostgreSQL server for the SQL tests.
#   pg_scratch.sh start BUILD_DIR SOURCE_DIR   starts one on a free loopback port, with a template
#                                              database made from sql/postgresql/tables.sql, and
#                                              writes BUILD_DIR/pg.env for the tests
#   pg_scratch.sh stop BUILD_DIR               stops it and deletes its folder
#   pg_scratch.sh halt BUILD_DIR               stops it and keeps its folder (a database gone away)
#   pg_scratch.sh resume BUILD_DIR             starts a halted one again on its port
# Each build folder (or test folder) has a server of its own: its folder is made by mktemp and its
# port is drawn at random among the free ones, so that runs in other folders never meet it.
# A server left by a crashed run (named in pg.env) is stopped and deleted first.
set -euo pipefail

cmd=${1:?start or stop}
build=${2:?build folder}
env_file="$build/pg.env"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$env_file" ] || return 0
  local dir bin
  dir=$(sed -n 's/^PGSCRATCH=//p' "$env_file")
  bin=$(sed -n 's/^PGBIN=//p' "$env_file")
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || \
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  fi
  case "$dir" in /tmp/trv-pg.*) rm -rf "$dir" ;; esac
  rm -f "$env_file"
}

env_value() { sed -n "s/^$1=//p" "$env_file"; }

case "$cmd" in
  stop)
    stop_server
    ;;
  halt)
    dir=$(env_value PGSCRATCH)
    as_owner "$(env_value PGBIN)/pg_ctl" -D "$dir/data" -m fast -w -t 120 stop >/dev/null
    ;;
  resume)
    dir=$(env_value PGSCRATCH)
    port=$(env_value PGPORT)
    as_owner "$(env_value PGBIN)/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 300 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=200" start >/dev/null || \
      { tail -n 20 "$dir/server.log" >&2; exit 1; }
    ;;
  start)
    source_dir=${3:?source folder}
    mkdir -p "$build"
    stop_server
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found (install postgresql)" >&2; exit 1; }
    driver=$(ls /usr/lib/*/odbc/psqlodbca.so 2>/dev/null | head -n 1)
    [ -n "$driver" ] || driver=$(odbcinst -q -d -n "PostgreSQL ANSI" 2>/dev/null | sed -n 's/^Driver=//p' | head -n 1)
    [ -n "$driver" ] || { echo "PostgreSQL ODBC driver not found (install odbc-postgresql)" >&2; exit 1; }
    dir=$(mktemp -d /tmp/trv-pg.XXXXXX)
    password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
    printf '%s\n' "$password" >"$dir/pw"
    cp "$source_dir/sql/postgresql/tables.sql" "$dir/tables.sql"
    if [ "$(id -u)" -eq 0 ]; then chown -R nobody "$dir"; fi
    # Named before the server runs: a crash from here on still leaves its folder to clean.
    printf 'PGSCRATCH=%s\nPGBIN=%s\n' "$dir" "$bin" >"$env_file"
    as_owner "$bin/initdb" -D "$dir/data" -U trevalo --pwfile="$dir/pw" --auth-local=trust \
      --auth-host=scram-sha-256 --no-locale -E UTF8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    started=""
    for _ in $(seq 1 20); do
      port=$(( (RANDOM << 1 ^ RANDOM) % 30000 + 20000 ))
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 300 \
           -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=200" start >/dev/null 2>&1; then
        started=$port
        break
      fi
    done
    [ -n "$started" ] || { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bin/psql" -X -q -h "$dir" -p "$started" -U trevalo -d postgres -v ON_ERROR_STOP=1 \
      -c "CREATE DATABASE trv_template" >/dev/null
    as_owner "$bin/psql" -X -q -h "$dir" -p "$started" -U trevalo -d trv_template -v ON_ERROR_STOP=1 \
      -f "$dir/tables.sql" >/dev/null
    cat >"$env_file" <<ENV
PGSCRATCH=$dir
PGBIN=$bin
PGPORT=$started
PGUSER=trevalo
PGPASSWORD=$password
PGDRIVER=$driver
PGTEMPLATE=trv_template
ENV
    ;;
  *)
    echo "usage: $0 start BUILD_DIR SOURCE_DIR | stop|halt|resume BUILD_DIR" >&2
    exit 2
    ;;
esac
