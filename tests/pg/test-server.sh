#!/usr/bin/env bash
# test-server.sh — a private PostgreSQL server for the tests and benchmarks.
#
#   tests/pg/test-server.sh start DIR [--durable]   initdb into DIR/data and start it
#   tests/pg/test-server.sh stop DIR                stop it and remove DIR
#   tests/pg/test-server.sh restart DIR             stop and start the same cluster
#   tests/pg/test-server.sh conninfo DIR            print the superuser's connection string
#
# * The server listens only on a Unix socket in DIR (no TCP), so parallel
#   servers in other folders never collide.
# * Run as root, the cluster belongs to `nobody` (PostgreSQL refuses to run as
#   root); DIR and the folders above it must be searchable by that user.
# * Roles: `dravenmoss` (superuser, trusted), `dm_password` (password
#   `dm-test-secret`, scram-sha-256), `dm_reader` (trusted, no rights of its own).
# * Without --durable the server does not flush to disk (fsync off): the
#   tests' data need not survive a machine crash, and the run is faster.
# * Nothing is started as a service and nothing outside DIR is written.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { sed -n '2,16p' "$0"; exit 2; }

bindir=${PG_BINDIR:-}
if [ -z "$bindir" ]; then
  for v in 15 16 17; do
    [ -x /usr/lib/postgresql/$v/bin/initdb ] && { bindir=/usr/lib/postgresql/$v/bin; break; }
  done
fi
[ -n "$bindir" ] || { echo "test-server.sh: no PostgreSQL server found (apt-get install postgresql)" >&2; exit 3; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
run() { (cd "$dir" && "${as_owner[@]}" env -u PGDATA -u PGHOST -u PGUSER HOME="$dir" "$@"); }

conninfo() { echo "host=$dir port=5432 dbname=postgres user=dravenmoss"; }

pgctl_start() {
  if ! run "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 $(cat "$dir/options")" start >/dev/null; then
    echo "test-server.sh: the server did not start; its log:" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
  fi
}

pgctl_stop() {
  [ -f "$dir/data/postmaster.pid" ] || return 0
  run "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
    run "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
}

case "$cmd" in
  start)
    # A server left by an interrupted run in the same folder is stopped first.
    if [ -d "$dir" ]; then pgctl_stop; rm -rf "$dir"; fi
    mkdir -p "$dir"
    [ ${#as_owner[@]} -eq 0 ] || chown nobody:nogroup "$dir"
    chmod 700 "$dir"
    if [ "${3:-}" = --durable ]; then : >"$dir/options"; else echo "-c fsync=off -c full_page_writes=off" >"$dir/options"; fi
    run "$bindir/initdb" -D "$dir/data" -U dravenmoss --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
      echo "test-server.sh: initdb failed:" >&2; cat "$dir/initdb.log" >&2; exit 1; }
    cat >"$dir/data/pg_hba.conf" <<'HBA'
# Unix socket only: the password role must prove itself, every other role is trusted.
local all dm_password scram-sha-256
local all all trust
HBA
    pgctl_start
    run "$bindir/psql" -X -q -v ON_ERROR_STOP=1 "$(conninfo)" <<'SQL' >/dev/null
CREATE ROLE dm_password LOGIN CREATEDB PASSWORD 'dm-test-secret';
CREATE ROLE dm_reader LOGIN;
SQL
    conninfo
    ;;
  restart)
    pgctl_stop
    pgctl_start
    ;;
  stop)
    pgctl_stop
    rm -rf "$dir"
    ;;
  conninfo)
    conninfo
    ;;
  *)
    echo "test-server.sh: unknown command $cmd" >&2; exit 2 ;;
esac
