#!/usr/bin/env bash
# Database to database: ROWS rows (default 1,000,000) of a SQLite table copied
# into a PostgreSQL server (started here, in a temporary folder, on a unix
# socket) by qvexport --to-db, against psql \copy of a CSV of the same rows
# into the same table definition. One run each; prints both times and the
# ratio. Usage: bench/targets.sh [BUILD_DIR]   (default <repo>/build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cli=$build/cli/qvexport
rows=${ROWS:-1000000}
pgbin=/usr/lib/postgresql/15/bin
work=$(mktemp -d)
as_pg=()
if [ "$(id -u)" = 0 ]; then as_pg=(runuser -u postgres --); chown postgres "$work"; fi
cleanup() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/bench/timing.sh"

sqlite3 "$work/src.db" <<SQL
CREATE TABLE t (id INTEGER, qty INTEGER, amount REAL, name VARCHAR(20), city VARCHAR(20), day DATE);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $rows)
INSERT INTO t SELECT x, x % 1000, x / 3.0, 'name' || (x % 5000), 'city' || (x % 300),
  date('2000-01-01', '+' || (x % 9000) || ' days') FROM n;
SQL
sqlite3 -csv "$work/src.db" "SELECT * FROM t" > "$work/t.csv"

"${as_pg[@]}" "$pgbin/initdb" -A trust -U postgres -E UTF8 --locale=C -D "$work/pg" >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg/log" \
  -o "-k $work -c listen_addresses='' -c fsync=on" -w start >/dev/null
chmod 755 "$work"
psql=(psql -X -q -h "$work" -U postgres -d postgres -v ON_ERROR_STOP=1)
ddl="(id integer, qty integer, amount double precision, name varchar(20), city varchar(20), day date)"
"${psql[@]}" -c "CREATE TABLE by_copy $ddl; CREATE TABLE by_qvexport $ddl;"

read -r copy _ _ <<< "$(bench_time "${psql[@]}" -c "\\copy by_copy FROM '$work/t.csv' WITH (FORMAT csv)")"
read -r qvx _ _ <<< "$(bench_time "$cli" --db "$work/src.db" --table t \
  --to-db "postgresql://postgres@localhost/postgres?host=$work" --target-table by_qvexport --quiet)"
[[ -n $copy && -n $qvx ]] || exit 1

n1=$("${psql[@]}" -At -c "SELECT count(*) FROM by_copy")
n2=$("${psql[@]}" -At -c "SELECT count(*) FROM by_qvexport")
# The CSV of sqlite3 holds 15 significant digits, qvexport every digit.
cols="id, qty, round(amount::numeric, 9), name, city, day"
same=$("${psql[@]}" -At -c "SELECT count(*) FROM (SELECT $cols FROM by_copy EXCEPT SELECT $cols FROM by_qvexport) d")
printf 'rows: %s (psql) %s (qvexport), rows differing: %s\n' "$n1" "$n2" "$same"
printf 'psql \\copy of the CSV:   %.2f s\n' "$copy"
printf 'qvexport --to-db:        %.2f s\n' "$qvx"
printf 'ratio qvexport / copy:   %.2f\n' "$(echo "$qvx / $copy" | bc -l)"
