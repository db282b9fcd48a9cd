#!/usr/bin/env bash
# SYLK of ROWS rows (default 1,000,000) x 5 columns and a title row: the SYLK
# writer with the plain command's defaults against gnumeric's ssconvert
# converting the same data from CSV. Time, peak memory and file size; best
# wall time of REPEAT runs (default 3).
# Usage: bench/sylk.sh [BUILD_DIR]   (default <repo>/build-bench; ROWS in the environment)
set -euo pipefail
BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
ROWS=${ROWS:-1000000}
export ROWS
repeat=${REPEAT:-3}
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

export QT_QPA_PLATFORM=offscreen
. "$(dirname "$0")/timing.sh"
measure() { # label output command...
    bench_best_record "$W/results" "$1" "$2" "$repeat" "${@:3}" |
        awk '{printf "%-10s %7.2f s  peak %8d KB  %10d bytes\n", $1, $2, $4, $5}'
}

echo "SYLK, $ROWS rows x 5 columns and a title row (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
QVX_BENCH_SYLK_OUT="$W/qvx.slk" measure qvexport "$W/qvx.slk" "$BUILD/bench/bench_sylk"
measure ssconvert "$W/gnumeric.slk" ssconvert "$W/in.csv" "$W/gnumeric.slk"
awk '{ t[$1] = $2; m[$1] = $4; s[$1] = $5 }
END { printf "qvexport/ssconvert: time %.2f, peak memory %.2f, size %.2f\n", t["qvexport"] / t["ssconvert"], m["qvexport"] / m["ssconvert"], s["qvexport"] / s["ssconvert"] }' "$W/results"
