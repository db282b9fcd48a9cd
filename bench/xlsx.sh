#!/bin/sh
# XLSX workbook of ROWS x 10 cells (numbers and short texts): our writer and
# libxlsxwriter in constant-memory mode, side by side (time, peak memory,
# file size). Usage: bench/xlsx.sh BUILD_DIR [ROWS] [THREADS]
set -e
B=${1:?build dir}
ROWS=${2:-1000000}
THREADS=${3:-4}
D=$(dirname "$0")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cc -O2 -o "$T/peer_xlsx" "$D/peer_xlsx.c" $(pkg-config --cflags --libs xlsxwriter 2>/dev/null || echo -lxlsxwriter)
run() {
    name=$1; shift
    /usr/bin/time -f "$name: %e s, %M KB peak" "$@" 2>&1 >/dev/null | grep "$name" || true
}
run qvexport "$B/bench/bench_xlsx" --write "$T/q.xlsx" "$ROWS" "$THREADS"
run libxlsxwriter "$T/peer_xlsx" "$T/l.xlsx" "$ROWS"
ls -l "$T"/*.xlsx | awk '{print $5, $9}'
