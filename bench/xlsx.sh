#!/usr/bin/env bash
# XLSX workbook of ROWS x 10 cells (numbers and short texts) and a title row:
# our writer with the plain command's defaults (CompressionThreads 4) and with
# one compression thread, and libxlsxwriter in constant-memory mode, side by
# side (time, CPU, peak memory, file size; best wall time of REPEAT runs,
# default 3). Usage: bench/xlsx.sh [BUILD_DIR] [ROWS]   (default <repo>/build-bench, 1000000)
set -euo pipefail
D=$(cd "$(dirname "$0")" && pwd)
B=${1:-$D/../build-bench}
ROWS=${2:-1000000}
repeat=${REPEAT:-3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cc -O2 -o "$T/peer_xlsx" "$D/peer_xlsx.c" $(pkg-config --cflags --libs xlsxwriter 2>/dev/null || echo -lxlsxwriter)
export QT_QPA_PLATFORM=offscreen
. "$D/timing.sh"
run() { # name output command...
    bench_best_record "$T/results" "$1" "$2" "$repeat" "${@:3}" |
        awk '{printf "%-14s %7.2f s wall %7.2f s cpu  peak %8d KB  %10d bytes\n", $1, $2, $3, $4, $5}'
}
echo "XLSX, $ROWS rows x 10 columns and a title row (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
run qvexport "$T/q.xlsx" "$B/bench/bench_xlsx" --write "$T/q.xlsx" "$ROWS"
run qvexport-1thr "$T/q1.xlsx" "$B/bench/bench_xlsx" --write "$T/q1.xlsx" "$ROWS" 1
run libxlsxwriter "$T/l.xlsx" "$T/peer_xlsx" "$T/l.xlsx" "$ROWS"
awk '{ t[$1] = $2; c[$1] = $3; m[$1] = $4; s[$1] = $5 }
END { p = "libxlsxwriter"
      for (q in t) if (q != p)
        printf "%s/%s: wall %.2f, cpu %.2f, peak memory %.2f, size %.2f\n", q, p, t[q] / t[p], c[q] / c[p], m[q] / m[p], s[q] / s[p] }' "$T/results"
