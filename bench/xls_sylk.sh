#!/bin/sh
# BIFF8 workbook of ROWS x 10 cells: our writer, gnumeric's ssconvert from
# CSV and python3-xlwt, side by side (time and peak memory).
# Usage: bench/xls_sylk.sh BUILD_DIR [ROWS]
set -e
B=${1:?build dir}
ROWS=${2:-65000}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
/usr/bin/python3 - "$T/in.csv" "$ROWS" <<'PY'
import sys, datetime
rows = int(sys.argv[2]); base = datetime.date(2000, 1, 1)
with open(sys.argv[1], 'w') as f:
    for r in range(rows):
        f.write(','.join([str(r*10+k) for k in range(4)] + [repr(r*0.25+k) for k in range(4, 7)]
                + ['text 7 row %d' % r, 'text 8 row %d' % r,
                   (base + datetime.timedelta(days=r % 10000)).isoformat()]) + '\n')
PY
cat > "$T/peer_xlwt.py" <<'PY'
import sys, datetime, xlwt
rows = int(sys.argv[2]); base = datetime.date(2000, 1, 1)
wb = xlwt.Workbook(); ws = wb.add_sheet('Sheet1')
ds = xlwt.easyxf(num_format_str='yyyy-mm-dd')
for r in range(rows):
    for k in range(4): ws.write(r, k, r*10+k)
    for k in range(4, 7): ws.write(r, k, r*0.25+k)
    ws.write(r, 7, 'text 7 row %d' % r); ws.write(r, 8, 'text 8 row %d' % r)
    ws.write(r, 9, base + datetime.timedelta(days=r % 10000), ds)
wb.save(sys.argv[1])
PY
run() {
    name=$1; shift
    /usr/bin/time -f "$name: %e s, %M KB peak" "$@" 2>&1 >/dev/null | grep "$name" || true
}
run qvexport "$B/bench/bench_xls" --write "$T/q.xls" "$ROWS"
run ssconvert ssconvert -T Gnumeric_Excel:excel_biff8 "$T/in.csv" "$T/s.xls"
run xlwt /usr/bin/python3 "$T/peer_xlwt.py" "$T/x.xls" "$ROWS"
ls -l "$T"/*.xls | awk '{print $5, $9}'
