#!/usr/bin/env bash
# Instruction counts (valgrind's callgrind: independent of the machine's
# load) of our plain command and of its peer on the same SQLite table, for
# the writers whose aims are time ratios, and each of our runs' ten costliest
# functions, inclusive of what they call.
# Usage: bench/callgrind.sh [BUILD_DIR] [ROWS] [FORMATS]
#   BUILD_DIR  default <repo>/build-bench; ROWS default 20000 (PDF: half)
#   FORMATS    default "sav pdf html csv sql xlsx" (json too)
# KEEP=1 keeps the callgrind files (callgrind_annotate reads them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rows=${2:-20000}
formats=${3:-sav pdf html csv sql xlsx}
cli=$build/cli/qvexport
command -v valgrind > /dev/null || { echo "needs valgrind" >&2; exit 2; }
work=$(mktemp -d)
if [[ ${KEEP:-0} == 1 ]]; then echo "work folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
export QT_QPA_PLATFORM=offscreen
. "$root/bench/timing.sh"
for p in xlsx:-lxlsxwriter spss:-lreadstat pdf:-lhpdf; do
    cc -O2 -o "$work/peer_db_${p%%:*}" "$root/bench/peer_db_${p%%:*}.c" -lsqlite3 ${p#*:}
done
db=$work/t.db
bench_table "$rows" "$db"
half=$((rows / 2))
bench_table "$half" "$work/h.db"
ten="SELECT * FROM t"
eight="SELECT i1, s1, r1, s2, i2, d1, r2, i3 FROM t"

grind() { # out command... -> total instructions
    valgrind --tool=callgrind --callgrind-out-file="$1" "${@:2}" > /dev/null 2> "$work/vg.err" ||
        { cat "$work/vg.err" >&2; return 1; }
    callgrind_annotate "$1" 2> /dev/null | awk '/PROGRAM TOTALS/ && !done {gsub(",", "", $1); print $1; done = 1}'
}
th() { awk -v x="$1" 'BEGIN{ s = sprintf("%d", x); for (i = length(s) - 3; i > 0; i -= 3) s = substr(s, 1, i) "," substr(s, i + 1); print s }'; }

echo "# Instruction counts, commit $(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo '?'), $rows rows x 10 (PDF $half x 8)"
echo
echo "| format | peer | instructions ours | instructions peer | ratio |"
echo "|---|---|---|---|---|"
: > "$work/tops"
for f in $formats; do
    o=$work/q.$f p=$work/p.$f
    case $f in
    pdf)
        ours=$(grind "$work/cg.$f" "$cli" --db "$work/h.db" --query "$eight" --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" "$work/peer_db_pdf" "$work/h.db" "$eight" "$p") name=libharu ;;
    sav) ours=$(grind "$work/cg.$f" "$cli" --db "$db" --table t --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" "$work/peer_db_spss" "$db" "$ten" "$p") name=ReadStat ;;
    xlsx) ours=$(grind "$work/cg.$f" "$cli" --db "$db" --table t --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" "$work/peer_db_xlsx" "$db" "$ten" "$p") name=libxlsxwriter ;;
    csv) ours=$(grind "$work/cg.$f" "$cli" --db "$db" --table t --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" sqlite3 -csv -header -cmd ".output $p" "$db" "$ten") name="sqlite3 -csv" ;;
    html) ours=$(grind "$work/cg.$f" "$cli" --db "$db" --table t --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" sqlite3 -html -header -cmd ".output $p" "$db" "$ten") name="sqlite3 -html" ;;
    json) ours=$(grind "$work/cg.$f" "$cli" --db "$db" --table t --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" sqlite3 -json -cmd ".output $p" "$db" "$ten") name="sqlite3 -json" ;;
    sql) ours=$(grind "$work/cg.$f" "$cli" --db "$db" --table t --output "$o" --quiet)
        peer=$(grind "$work/cgp.$f" sqlite3 -cmd ".mode insert t" -cmd ".output $p" "$db" "$ten") name="sqlite3 .mode insert" ;;
    *) echo "no peer for $f" >&2; continue ;;
    esac
    awk -v f="$f" -v n="$name" -v o="$ours" -v p="$peer" -v so="$(th "$ours")" -v sp="$(th "$peer")" \
        'BEGIN{printf "| %s | %s | %s | %s | %.2f |\n", f, n, so, sp, o / p}'
    {
        echo
        echo "### $f: ten costliest functions of ours, inclusive (share of $(th "$ours") instructions;"
        echo "start-up, main, thread wrappers and the export frame common to every writer left out)"
        echo
        callgrind_annotate --inclusive=yes "$work/cg.$f" 2> /dev/null |
            awk -v total="$ours" '/file:function/{on = 1; next}
                on && k < 10 && NF >= 2 && $1 ~ /^[0-9,]+$/ {
                    n = $1; gsub(",", "", n); $1 = ""; sub(/^ +/, ""); sub(/^\([^)]*\) +/, "")
                    if ($0 ~ /ld-linux|libc\.so|\(below main\)|^[^ ]*:main \[|:0x[0-9a-f]+ \[/) next
                    sub(/ \[[^]]*\]$/, ""); sub(/^[^:]*:/, "")
                    if ($0 ~ /^QVX::(TQVExportBaseComponent::Execute|TQVExportToCellFile::(Prepare|SaveToStream))\(/) next
                    if ($0 ~ /^QVX::TQVExportMonitor::(Execute|ExportTo[A-Za-z]*|RunWriter)\(/) next
                    if ($0 ~ /^(std::|__once_proxy|start_thread|clone)/) next
                    if (length($0) > 150) $0 = substr($0, 1, 147) "..."
                    printf "%5.1f%%  %s\n", 100 * n / total, $0
                    ++k }'
    } >> "$work/tops"
done
cat "$work/tops"
