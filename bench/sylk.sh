#!/bin/sh
# SYLK of ROWS rows (default 1,000,000) x 5 columns: the SYLK writer against
# gnumeric's ssconvert converting the same data from CSV. Time and peak memory
# by /usr/bin/time -v. Usage: bench/sylk.sh [build-dir]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
ROWS=${ROWS:-1000000}
export ROWS
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
command -v ssconvert >/dev/null || { echo "ssconvert (gnumeric) is missing" >&2; exit 1; }
[ -x "$BUILD/bench/bench_sylk" ] || { echo "build bench_sylk first ($BUILD/bench/bench_sylk)" >&2; exit 1; }

/usr/bin/python3 - "$W/in.csv" <<'PY'
import os, sys
rows = int(os.environ["ROWS"])
with open(sys.argv[1], "w", newline="") as f:
    f.write("C0,C1,C2,C3,C4\r\n")
    for r in range(rows):
        f.write('%d,name %d,%s,%d,"text;%d"\r\n' % (r + 1, r % 1000, repr((r % 10000) * 0.25), r % 7 * 1000 + 3, r % 97))
PY

measure() { # label, command...
    label=$1; shift
    /usr/bin/time -v "$@" >"$W/out.txt" 2>"$W/time.txt" || { cat "$W/out.txt" "$W/time.txt" >&2; exit 1; }
    t=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$W/time.txt")
    m=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$W/time.txt")
    echo "$label: wall $t, peak RSS $((m / 1024)) MB"
}

echo "SYLK, $ROWS rows x 5 columns"
QVX_BENCH_SYLK_OUT="$W/qvx.slk" measure "qvexport SYLK writer" "$BUILD/bench/bench_sylk"
measure "ssconvert CSV->SYLK " ssconvert "$W/in.csv" "$W/gnumeric.slk"
ls -l "$W/qvx.slk" "$W/gnumeric.slk" | awk '{print "  " $5 " bytes  " $NF}'
