#!/usr/bin/env bash
# Runs each writer of bench_textdocs_html_rtf alone, so that the peak memory
# of one writer is measured (1,000,000 rows x 10 columns, and 100,000 rows to
# show that memory does not grow with the row count), with the plain
# command's defaults (the text as CSV, RTF fitted to the page).
# Usage: bench/textdocs_html_rtf.sh [BUILD_DIR]   (default <repo>/build-bench)
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
export QT_QPA_PLATFORM=offscreen
. "$(dirname "$0")/timing.sh"
bin="$build/bench/bench_textdocs_html_rtf"
[ -x "$bin" ] || bin="$build/bench_textdocs_html_rtf"
for f in BM_Text BM_HTML BM_HTMLColorsFonts BM_RTF BM_RTFColorsFonts; do
  for n in 100000 1000000; do
    log=$(mktemp)
    read -r _ _ rss <<< "$(BENCH_STDOUT=$log.out bench_time "$bin" --benchmark_filter="^$f/$n/" \
      --benchmark_format=console)"
    line=$(grep -E "^$f/$n" "$log.out" | head -1)
    printf '%-22s %8s rows  %s  peak %6.1f MB\n' "$f" "$n" \
      "$(echo "$line" | grep -oE '[0-9.]+[kMG]?/s' | head -1) cells/s" "$(echo "$rss/1024" | bc -l)"
    rm -f "$log" "$log.out"
  done
done
