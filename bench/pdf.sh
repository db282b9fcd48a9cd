#!/usr/bin/env bash
# 100,000 rows x 8 columns to PDF: bench_pdf (this library, with the plain
# command's defaults: the table fitted to an A4 page) and libharu drawing the
# same table on the same page, side by side. Each run is repeated REPEAT
# times (default 3); the best wall time and its peak memory are kept.
# Usage: bench/pdf.sh [BUILD_DIR] [ROWS]   (default <repo>/build-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rows=${2:-100000}
repeat=${REPEAT:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/peer_pdf" "$here/peer_pdf.c" -lhpdf
ours=$(find "$build" -name bench_pdf -type f -perm -u+x | head -1)
[ -n "$ours" ] || { echo "bench_pdf not built in $build" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
. "$here/timing.sh"
run() { # name program out [extra]: "name wall cpu peak_kb bytes pages"
  local line
  line=$(bench_best_record /dev/null "$1" "$3" "$repeat" "$2" "$3" "$rows" ${4:-})
  echo "$line $(pdfinfo "$3" | awk '/^Pages/{print $2}')"
}
{
  run qvexport "$ours" "$tmp/ours.pdf"
  run libharu "$tmp/peer_pdf" "$tmp/peer.pdf"
  run qvx-max "$ours" "$tmp/ours-max.pdf" max
} | awk '
  { name[NR] = $1; t[NR] = $2; mem[NR] = $4; size[NR] = $5; pages[NR] = $6
    printf "%-9s %8.2f s  peak %7d KiB  %10d bytes  %d pages\n", $1, $2, $4, $5, $6 }
  END { if (t[2] > 0) printf "qvexport/libharu: time %.2f, peak memory %.2f, size %.2f; with cmMaxCompress: time %.2f, size %.2f\n", t[1] / t[2], mem[1] / mem[2], size[1] / size[2], t[3] / t[2], size[3] / size[2] }'
qpdf --check "$tmp/ours.pdf" > /dev/null && echo "qvexport file: qpdf --check clean"
