#!/usr/bin/env bash
# DBF and SPSS writers side by side with their peers in one run:
# 1,000,000 rows x 10 columns to DBF (peer: shapelib, libshp-dev) and to an
# SPSS system file (peer: ReadStat, libreadstat-dev), ours with the plain
# command's defaults (UTF-8 texts; the peers declare UTF-8 too). Prints wall
# and CPU seconds, peak memory, file sizes and the ratios ours / peer.
#
# Usage: bench/dbf_spss.sh [ROWS] [BUILD_DIR]
#   ROWS       default 1000000
#   BUILD_DIR  default <repo>/build-bench (configured with QVX_BUILD_BENCH=ON)
#   REPEAT     (environment) rounds of runs, default 3; the best of each is shown
# The writer base flushes and syncs the file every 1025 rows; the runs here
# switch that off ("nosync") so the writers are measured, and one run with it
# on shows its cost.
set -eu

ROWS=${1:-1000000}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${2:-$SRC/build-bench}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

. "$SRC/bench/timing.sh"
cc -O2 -o "$OUT/peer_dbf" "$SRC/bench/peer_dbf.c" -lshp ||
    { echo "needs libshp-dev" >&2; exit 2; }
cc -O2 -o "$OUT/peer_spss" "$SRC/bench/peer_spss.c" -lreadstat ||
    { echo "needs libreadstat-dev" >&2; exit 2; }
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVX_BUILD_BENCH=ON \
        -DQVX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target bench_dbf_spss >/dev/null
DRIVER=$(find "$BUILD" -type f -name bench_dbf_spss -perm -u+x | head -n 1)
export QT_QPA_PLATFORM=offscreen

# measure NAME OUTPUT COMMAND...: one run of the rounds
measure() { bench_record "$OUT/runs" "$@"; }

: >"$OUT/runs"
# REPEAT rounds (default 3) of every run, interleaved; the best wall time of
# each run is kept.
r=0
while [ "$r" -lt "${REPEAT:-3}" ]; do
    measure ours_dbf "$OUT/q.dbf" "$DRIVER" write dbf "$OUT/q.dbf" "$ROWS" nosync
    measure shapelib "$OUT/p.dbf" "$OUT/peer_dbf" "$OUT/p.dbf" "$ROWS"
    measure ours_sav "$OUT/q.sav" "$DRIVER" write sav "$OUT/q.sav" "$ROWS" nosync
    measure readstat "$OUT/p.sav" "$OUT/peer_spss" "$OUT/p.sav" "$ROWS"
    measure base_only "$OUT/q.none" "$DRIVER" write base "$OUT/q.none" "$ROWS" nosync
    measure ours_dbf_sync "$OUT/s.dbf" "$DRIVER" write dbf "$OUT/s.dbf" "$ROWS"
    r=$((r + 1))
done
for n in base_only ours_dbf ours_dbf_sync ours_sav readstat shapelib; do
    echo "$n $(bench_pick "$OUT/runs" "$n" | cut -d' ' -f1-3)"
done >"$OUT/results"

echo "rows=$ROWS columns=10 (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-14s %8s %8s %10s\n' run wall_s cpu_s peak_kb
while read -r n w c r; do printf '%-14s %8.2f %8.2f %10d\n' "$n" "$w" "$c" "$r"; done <"$OUT/results"
awk '{ w[$1] = $2; c[$1] = $3; m[$1] = $4 }
END {
    printf "DBF  ours/shapelib: wall %.2f  cpu %.2f  peak memory %.2f\n", w["ours_dbf"] / w["shapelib"], c["ours_dbf"] / c["shapelib"], m["ours_dbf"] / m["shapelib"]
    printf "SPSS ours/readstat: wall %.2f  cpu %.2f  peak memory %.2f\n", w["ours_sav"] / w["readstat"], c["ours_sav"] / c["readstat"], m["ours_sav"] / m["readstat"]
    printf "file size: DBF ours/shapelib %.2f, SPSS ours/readstat %.2f\n", sq_dbf / sp_dbf, sq_sav / sp_sav
    printf "writer base and source alone: %.2f s cpu (part of both of ours)\n", c["base_only"]
}' sq_dbf="$(stat -c %s "$OUT/q.dbf")" sp_dbf="$(stat -c %s "$OUT/p.dbf")" \
    sq_sav="$(stat -c %s "$OUT/q.sav")" sp_sav="$(stat -c %s "$OUT/p.sav")" "$OUT/results"
