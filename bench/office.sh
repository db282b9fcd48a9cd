#!/usr/bin/env bash
# The office automation writers (LibreOffice over UNO) against writing the
# same file natively and converting it with soffice --convert-to: ROWS x 10
# cells (numbers and short texts) and a title row. Wall time of one run each
# (the office's start included), and the ratio office / (native + convert).
# Usage: bench/office.sh [BUILD_DIR] [ROWS] [WRITERS]
#   (default <repo>/build-bench, 10000, "excel word openoffice")
# The build needs -DQVX_BUILD_BENCH=ON (office/office_bench).
set -euo pipefail
D=$(cd "$(dirname "$0")" && pwd)
B=${1:-$D/../build-bench}
ROWS=${2:-10000}
WRITERS=${3:-excel word openoffice}
P=$B/office/office_bench
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export QT_QPA_PLATFORM=offscreen
. "$D/timing.sh"
secs() { # command... -> wall seconds
    local w
    read -r w _ _ <<< "$(bench_time "$@")" && [[ -n $w ]] || exit 1
    printf '%s' "$w"
}
mkdir -p "$T/conv"
convert=(soffice --headless --norestore) # a fresh headless office with its own profile
echo "Office writers, $ROWS rows x 10 columns and a title row (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
for pair in "excel xlsx xlsx" "word docx docx" "openoffice docx odt"; do
    read -r office native ext <<< "$pair"
    [[ " $WRITERS " == *" $office "* ]] || continue
    t_office=$(secs "$P" "$office" "$T/office.$ext" "$ROWS")
    t_native=$(secs "$P" "$native" "$T/native.$native" "$ROWS")
    t_convert=$(secs "${convert[@]}" "-env:UserInstallation=file://$T/profile-$ext" \
        --convert-to "$ext" --outdir "$T/conv" "$T/native.$native")
    awk -v n="$office" -v o="$t_office" -v w="$t_native" -v c="$t_convert" -v e="$ext" 'BEGIN {
        printf "%-11s %8.2f s through the office; native %.2f s + convert to %s %.2f s; ratio %.1f\n",
               n, o, w, e, c, o / (w + c) }'
done
