#!/usr/bin/env bash
# Delimited text from a SQLite table: the plain command (qvexport --output
# FILE.csv: today's defaults, UTF-8 RFC 4180 CSV with a header row) against
# sqlite3 -csv with a header row and CRLF line ends on the same query, side by
# side; time and peak memory of both, for two sizes. The texts differ in one
# way: qvexport quotes every text, sqlite3 only those that need it.
# Usage: bench/text_vs_sqlite.sh [BUILD_DIR]   (default <repo>/build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cli=$build/cli/qvexport
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/timing.sh"

# Each command runs REPEAT times; the best wall time, its CPU time (user +
# system) and peak memory are kept (in last_wall and last_cpu).
repeat=${REPEAT:-3}
measure() { # label command...
  local label=$1; shift
  read -r secs cpu kb <<< "$(bench_best "$repeat" "$@")" && [[ -n $secs ]] || exit 1
  printf '%-38s %6.2f s wall %6.2f s cpu %8d KB\n' "$label" "$secs" "$cpu" "$kb"
  last_wall=$secs last_cpu=$cpu last_kb=$kb
}

crlf=$'\r\n'
for rows in 100000 1000000; do
  db=$work/t$rows.db
  bench_table "$rows" "$db"
  echo "== $rows rows x 10 columns"
  measure "sqlite3 -csv ($rows)" sh -c "sqlite3 -csv -header -newline '$crlf' '$db' 'SELECT * FROM t' > '$work/s.csv'"
  peer_wall=$last_wall peer_cpu=$last_cpu peer_kb=$last_kb
  measure "qvexport --output q.csv ($rows)" "$cli" --db "$db" --table t --output "$work/q.csv" --quiet
  awk -v a="$last_wall" -v b="$peer_wall" -v c="$last_cpu" -v d="$peer_cpu" -v m="$last_kb" \
    -v n="$peer_kb" -v s="$(stat -c %s "$work/q.csv")" -v t="$(stat -c %s "$work/s.csv")" \
    'BEGIN{printf "   ratio to sqlite3: %.2fx wall, %.2fx cpu, %.2fx peak memory, %.2fx size\n", a / b, c / d, m / n, s / t}'
  # Appending syncs the file every 1025 rows (a new file is synced once, when
  # it is moved into place): the cost of that periodic flush.
  : > "$work/a.csv"
  measure "qvexport append, row sync ($rows)" "$cli" --db "$db" --table t \
    --output "$work/a.csv" --quiet --set Options=soMergeData
  : > "$work/a.csv"
  measure "qvexport append, no sync ($rows)" "$cli" --db "$db" --table t \
    --output "$work/a.csv" --quiet --set Options=soMergeData --no-row-sync
  ls -l "$work/s.csv" "$work/q.csv" | awk '{print "   " $5 " bytes  " $9}'
done
