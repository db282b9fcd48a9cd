#!/usr/bin/env bash
# SPSS, XLS BIFF8 and XLSX through the plain command beside their peers, from
# the same SQLite table as bench/all.sh: ReadStat, xlwt and libxlsxwriter
# (constant memory). Each pair runs REPEAT times interleaved (ours, peer, ...);
# the best wall time is kept with its CPU time, peak memory and file size.
# Usage: bench/perf2_pairs.sh [BUILD_DIR] [KEYS]   KEYS: any of "sav xls xlsx"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
keys=${2:-sav xls xlsx}
cli=$build/cli/qvexport
repeat=${REPEAT:-3}
[[ -x $cli ]] || { echo "no qvexport in $build/cli" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
. "$root/bench/timing.sh"
make_db() { # rows -> prints the file (the table of bench/all.sh)
    local f=$work/t$1.db
    [[ -f $f ]] || bench_table "$1" "$f"
    echo "$f"
}
for p in xlsx:-lxlsxwriter spss:-lreadstat; do
    l=${p#*:} p=${p%%:*}
    cc -O2 -o "$work/peer_db_$p" "$root/bench/peer_db_$p.c" -lsqlite3 $l
done
measure() { bench_record "$work/runs" "$@"; } # NAME OUTPUT COMMAND...
: > "$work/runs"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), REPEAT=$repeat"
ten="SELECT * FROM t"
for ((k = 0; k < repeat; ++k)); do
    for key in $keys; do
        case $key in sav) n=${SAV_ROWS:-1000000} ;; xls) n=65535 ;; xlsx) n=${XLSX_ROWS:-1000000} ;; esac
        db=$(make_db "$n")
        measure "ours_$key" "$work/q.$key" "$cli" --db "$db" --table t --output "$work/q.$key" --quiet
        case $key in
        sav) measure peer_sav "$work/p.sav" "$work/peer_db_spss" "$db" "$ten" "$work/p.sav" ;;
        xlsx) measure peer_xlsx "$work/p.xlsx" "$work/peer_db_xlsx" "$db" "$ten" "$work/p.xlsx" ;;
        xls) measure peer_xls "$work/p.xls" /usr/bin/python3 "$root/bench/peer_db_xlwt.py" "$db" "$ten" "$work/p.xls" ;;
        esac
    done
done
best() { bench_pick "$work/runs" "$1"; }
printf '%-5s %28s %28s %22s\n' key 'wall s ours/peer=ratio' 'bytes ours/peer=ratio' 'peak KB ours/peer'
for key in $keys; do
    awk -v o="$(best "ours_$key")" -v q="$(best "peer_$key")" -v k="$key" 'BEGIN {
        split(o, a, " "); split(q, b, " ")
        printf "%-5s %8.2f / %6.2f = %5.2f   %10d / %10d = %5.3f   %8d / %8d\n", k, a[1], b[1], a[1] / b[1], a[4], b[4], a[4] / b[4], a[3], b[3] }'
done
