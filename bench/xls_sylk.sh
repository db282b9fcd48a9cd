#!/usr/bin/env bash
# BIFF8 workbook of ROWS x 10 cells and a title row: our writer with the plain
# command's defaults, gnumeric's ssconvert from CSV and python3-xlwt, side by
# side (time, peak memory, file size; best wall time of REPEAT runs, default 3).
# Usage: bench/xls_sylk.sh [BUILD_DIR] [ROWS]   (default <repo>/build-bench, 65000)
set -euo pipefail
B=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
ROWS=${2:-65000}
repeat=${REPEAT:-3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
command -v ssconvert >/dev/null || { echo "ssconvert (gnumeric) is missing" >&2; exit 1; }
/usr/bin/python3 - "$T/in.csv" "$ROWS" <<'PY'
import sys, datetime
rows = int(sys.argv[2]); base = datetime.date(2000, 1, 1)
with open(sys.argv[1], 'w') as f:
    f.write(','.join('C%d' % k for k in range(10)) + '\n')
    for r in range(rows):
        f.write(','.join([str(r*10+k) for k in range(4)] + [repr(r*0.25+k) for k in range(4, 7)]
                + ['text 7 row %d' % r, 'text 8 row %d' % r,
                   (base + datetime.timedelta(days=r % 10000)).isoformat()]) + '\n')
PY
cat > "$T/peer_xlwt.py" <<'PY'
import sys, datetime, xlwt
rows = int(sys.argv[2]); base = datetime.date(2000, 1, 1)
wb = xlwt.Workbook(); ws = wb.add_sheet('t')
ds = xlwt.easyxf(num_format_str='yyyy-mm-dd')
for k in range(10): ws.write(0, k, 'C%d' % k)
for r in range(rows):
    w = r + 1
    for k in range(4): ws.write(w, k, r*10+k)
    for k in range(4, 7): ws.write(w, k, r*0.25+k)
    ws.write(w, 7, 'text 7 row %d' % r); ws.write(w, 8, 'text 8 row %d' % r)
    ws.write(w, 9, base + datetime.timedelta(days=r % 10000), ds)
wb.save(sys.argv[1])
PY
export QT_QPA_PLATFORM=offscreen
. "$(dirname "$0")/timing.sh"
run() { # name output command...
    bench_best_record "$T/results" "$1" "$2" "$repeat" "${@:3}" |
        awk '{printf "%-10s %7.2f s  peak %8d KB  %10d bytes\n", $1, $2, $4, $5}'
}
echo "BIFF8, $ROWS rows x 10 columns and a title row (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
run qvexport "$T/q.xls" "$B/bench/bench_xls" --write "$T/q.xls" "$ROWS"
run ssconvert "$T/s.xls" ssconvert -T Gnumeric_Excel:excel_biff8 "$T/in.csv" "$T/s.xls"
run xlwt "$T/x.xls" /usr/bin/python3 "$T/peer_xlwt.py" "$T/x.xls" "$ROWS"
awk '{ t[$1] = $2; m[$1] = $4; s[$1] = $5 }
END { for (p in t) if (p != "qvexport")
        printf "qvexport/%s: time %.2f, peak memory %.2f, size %.2f\n", p, t["qvexport"] / t[p], m["qvexport"] / m[p], s["qvexport"] / s[p] }' "$T/results"
