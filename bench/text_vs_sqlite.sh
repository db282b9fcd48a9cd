#!/usr/bin/env bash
# Delimited text from a SQLite table: qvexport against sqlite3 -csv on the
# same query, side by side; time and peak memory of both, for two sizes.
# Usage: bench/text_vs_sqlite.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli=$build/cli/qvexport
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_db() { # rows file
  sqlite3 "$2" <<SQL
CREATE TABLE t (i1 INTEGER, i2 INTEGER, i3 INTEGER, r1 REAL, r2 REAL, r3 REAL,
                s1 VARCHAR(12), s2 VARCHAR(12), d1 DATE, d2 DATE);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $1)
INSERT INTO t SELECT x, x * 7, x % 1000, x / 3.0, x * 0.25, x % 97 + 0.5,
  'name' || (x % 5000), 'city' || (x % 300),
  date('2000-01-01', '+' || (x % 9000) || ' days'), date('1990-06-15', '+' || (x % 400) || ' days')
FROM n;
SQL
}

measure() { # label command...
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
  read -r secs kb < "$work/time"
  printf '%-34s %8.2f s %9d KB\n' "$label" "$secs" "$kb"
  echo "$secs $kb"  >> "$work/$label.res"
}

for rows in 100000 1000000; do
  db=$work/t$rows.db
  make_db "$rows" "$db"
  echo "== $rows rows x 10 columns"
  measure "sqlite3 -csv ($rows)" sh -c "sqlite3 -csv '$db' 'SELECT * FROM t' > '$work/s.csv'"
  measure "qvexport Text ($rows)" "$cli" --db "$db" --table t --format Text --output "$work/q.csv" \
    --quiet --set CharacterSet=csUTF8 --set Separator=,
  # Appending syncs the file every 1025 rows (a new file is synced once, when
  # it is moved into place): the cost of that periodic flush.
  : > "$work/a.csv"
  measure "qvexport append, row sync ($rows)" "$cli" --db "$db" --table t --format Text \
    --output "$work/a.csv" --quiet --set CharacterSet=csUTF8 --set Separator=, \
    --set Options=soMergeData
  : > "$work/a.csv"
  measure "qvexport append, no sync ($rows)" "$cli" --db "$db" --table t --format Text \
    --output "$work/a.csv" --quiet --set CharacterSet=csUTF8 --set Separator=, \
    --set Options=soMergeData --no-row-sync
  ls -l "$work/s.csv" "$work/q.csv" | awk '{print "   " $5 " bytes  " $9}'
done
