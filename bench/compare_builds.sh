#!/usr/bin/env bash
# Instructions (user space, perf stat) of two qvexport builds exporting the
# same SQLite table to every file format through the plain command: a figure
# that a machine under load does not move. Prints per format the counts and
# after/before.
#
# Usage: bench/compare_builds.sh BEFORE_QVEXPORT AFTER_QVEXPORT [ROWS]
set -euo pipefail
before=$1 after=$2 rows=${3:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/t.db
sqlite3 "$db" << SQL
CREATE TABLE t (i1 INTEGER, i2 INTEGER, i3 INTEGER, r1 REAL, r2 REAL, r3 REAL,
                s1 VARCHAR(12), s2 VARCHAR(12), d1 DATE, d2 DATE);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $rows)
INSERT INTO t SELECT x, x * 7, x % 1000, x / 3.0, x * 0.25, x % 97 + 0.5,
  'name' || (x % 5000), 'city' || (x % 300),
  date('2000-01-01', '+' || (x % 9000) || ' days'), date('1990-06-15', '+' || (x % 400) || ' days')
FROM n;
SQL
count() { # qvexport ext -> instructions
    local out=$work/out.$2 fmt=()
    # Excel XML shares .xml with XML: it is asked for by name.
    [[ $2 == exml ]] && out=$work/out-exml.xml fmt=(--format ExcelXML)
    rm -f "$out"
    perf stat -x, -e instructions:u -o "$work/perf.txt" "$1" --db "$db" --table t \
        --output "$out" "${fmt[@]}" > /dev/null 2>&1 || { echo fail; return; }
    awk -F, '/instructions/ { print $1 }' "$work/perf.txt"
}
printf '%-6s %14s %14s %8s\n' format before after ratio
for ext in csv htm xml sql json ldif rtf xls slk dif wk1 wq1 dbf sav xlsx exml docx pdf; do
    b=$(count "$before" "$ext") a=$(count "$after" "$ext")
    awk -v e="$ext" -v b="$b" -v a="$a" 'BEGIN { if (b+0 > 0 && a+0 > 0) printf "%-6s %14.0f %14.0f %8.3f\n", e, b, a, a / b; else printf "%-6s %14s %14s\n", e, b, a }'
done
