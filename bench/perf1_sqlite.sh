#!/usr/bin/env bash
# The streaming writers against sqlite3's own output modes on the same SQLite
# table (10 columns: integers, reals, texts, dates), through the plain command
# (qvexport --output FILE: today's defaults). Ours and the peer run in turn,
# REPEAT times each (default 3); the best wall time of each is kept.
#   CSV  against sqlite3 -csv -header (CRLF line ends)
#   HTML against sqlite3 -html -header
#   SQL  against sqlite3 .mode insert
#   JSON against sqlite3 -json
# Then the peak memory of every streaming writer at ROWS/10 and ROWS rows.
# Usage: bench/perf1_sqlite.sh [BUILD_DIR] [ROWS]   (default <repo>/build-bench, 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rows=${2:-1000000}
repeat=${REPEAT:-3}
cli=$build/cli/qvexport
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
. "$root/bench/timing.sh"

db=$work/t.db
bench_table "$rows" "$db"
crlf=$'\r\n'
echo "== $rows rows x 10 columns; ours / sqlite3, interleaved, best of $repeat"
compare() { # name ext sqlite3-options query
  local name=$1 ext=$2 opts=$3 query=$4
  local k ow ok pw pk
  for ((k = 0; k < repeat; ++k)); do
    bench_record "$work/runs" "ours_$ext" "$work/q.$ext" "$cli" --db "$db" --table t --output "$work/q.$ext" --quiet
    bench_record "$work/runs" "peer_$ext" "$work/s.$ext" sh -c "sqlite3 $opts '$db' '$query' > '$work/s.$ext'"
  done
  read -r ow _ ok _ <<< "$(bench_pick "$work/runs" "ours_$ext")"
  read -r pw _ pk _ <<< "$(bench_pick "$work/runs" "peer_$ext")"
  awk -v n="$name" -v a="$ow" -v b="$pw" -v m="$ok" -v p="$pk" \
    -v s="$(stat -c %s "$work/q.$ext")" -v t="$(stat -c %s "$work/s.$ext")" \
    'BEGIN{printf "%-5s ours %6.2f s %7d KB %11d B | sqlite3 %6.2f s %7d KB %11d B | time %.2fx size %.2fx\n", n, a, m, s, b, p, t, a / b, s / t}'
}
q='SELECT * FROM t'
compare CSV csv "-csv -header -newline '$crlf'" "$q"
compare HTML html "-html -header" "$q"
compare SQL sql "-cmd '.mode insert t'" "$q"
compare JSON json -json "$q"

small=$((rows / 10))
sqlite3 "$db" "CREATE TABLE s AS SELECT * FROM t LIMIT $small"
echo "== peak memory: $small rows / $rows rows"
for ext in csv html xml sql json ldif rtf pdf; do
  read -r _ _ a <<< "$(bench_time "$cli" --db "$db" --table s --output "$work/m.$ext" --quiet)"
  read -r t _ b <<< "$(bench_time "$cli" --db "$db" --table t --output "$work/m.$ext" --quiet)"
  awk -v e="$ext" -v a="$a" -v b="$b" -v t="$t" \
    'BEGIN{printf "%-5s %7d KB  %7d KB  %.2fx  (%.2f s)\n", e, a, b, b / a, t}'
done
