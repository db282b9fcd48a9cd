#!/usr/bin/env bash
# 100,000 rows x 8 columns to PDF: bench_pdf (this library) and libharu side
# by side. Usage: bench/pdf.sh [BUILD_DIR] [ROWS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rows=${2:-100000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/peer_pdf" "$here/peer_pdf.c" -lhpdf
ours=$(find "$build" -name bench_pdf -type f -perm -u+x | head -1)
[ -n "$ours" ] || { echo "bench_pdf not built in $build" >&2; exit 1; }
run() { # name program out [extra]
  /usr/bin/time -v "$2" "$3" "$rows" ${4:-} 2> "$tmp/$1.time" > /dev/null
  local s m
  s=$(grep "Elapsed (wall" "$tmp/$1.time" | awk '{print $NF}')
  m=$(grep "Maximum resident" "$tmp/$1.time" | awk '{print $NF}')
  echo "$1 $s $m $(stat -c %s "$3") $(pdfinfo "$3" | awk '/^Pages/{print $2}')"
}
{
  run qvexport "$ours" "$tmp/ours.pdf"
  run libharu "$tmp/peer_pdf" "$tmp/peer.pdf"
  run qvx-max "$ours" "$tmp/ours-max.pdf" max
} | awk '
  function secs(t,  n, a) { n = split(t, a, ":"); return n == 3 ? a[1]*3600 + a[2]*60 + a[3] : a[1]*60 + a[2] }
  { name[NR] = $1; t[NR] = secs($2); mem[NR] = $3; size[NR] = $4; pages[NR] = $5
    printf "%-9s %8.2f s  peak %7d KiB  %10d bytes  %d pages\n", $1, t[NR], $3, $4, $5 }
  END { if (t[1] > 0) printf "time libharu/qvexport %.2f, size qvexport/libharu %.2f; with cmMaxCompress: time %.2f, size %.2f\n", t[2] / t[1], size[1] / size[2], t[2] / t[3], size[3] / size[2] }'
qpdf --check "$tmp/ours.pdf" > /dev/null && echo "qvexport file: qpdf --check clean"
