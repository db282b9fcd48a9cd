#!/usr/bin/env bash
# Every writer against its peer in one run, from the same SQLite table: our
# plain command (qvexport --db DB --table t --output FILE, today's defaults)
# beside sqlite3 (-csv, -json, -html, .mode insert), libxlsxwriter (constant
# memory), libharu, ReadStat, shapelib and xlwt, each peer reading the same
# rows with the SQLite library (bench/peer_db_*.c, bench/peer_db_xlwt.py).
# Each pair runs REPEAT times interleaved (ours, peer, ours, peer ...); the
# best wall time is kept with its CPU time and peak memory (/usr/bin/time).
# Then every writer alone at three sizes: time per row and peak memory.
# Both tables are printed in Markdown.
#
# Usage: bench/all.sh [--quick] [BUILD_DIR] [ROWS_SCALE]
#   BUILD_DIR   a release build with the qvexport command (default <repo>/build-bench)
#   ROWS_SCALE  multiplies every row count (default 1; 0.1 for a tenth)
#   --quick     small sizes, one repetition (a check that everything runs)
# Environment: REPEAT (default 3, 1 with --quick), KEEP=1 keeps the work folder,
#   SKIP_SCALING=1 / SKIP_PEERS=1 leave out one of the two tables.
set -euo pipefail
quick=0
args=()
for a in "$@"; do
    if [[ $a == --quick ]]; then quick=1; else args+=("$a"); fi
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=${args[0]:-$root/build-bench}
scale=${args[1]:-1}
cli=$build/cli/qvexport
[[ -x $cli ]] || { echo "no qvexport in $build/cli" >&2; exit 2; }
if ((quick)); then repeat=${REPEAT:-1}; else repeat=${REPEAT:-3}; fi
work=$(mktemp -d)
if [[ ${KEEP:-0} == 1 ]]; then echo "work folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
export QT_QPA_PLATFORM=offscreen
. "$root/bench/timing.sh"

th() { awk -v x="$1" 'BEGIN{ s = sprintf("%d", x); for (i = length(s) - 3; i > 0; i -= 3) s = substr(s, 1, i) "," substr(s, i + 1); print s }'; }
rows_of() { # base rows -> scaled (at least 100)
    awk -v n="$1" -v s="$scale" -v q="$quick" 'BEGIN{ r = int(n * s * (q ? 0.02 : 1)); if (r < 100) r = 100; print r }'
}

# One table shape for every format: 3 integers, 3 floats, 2 short texts, 2 dates.
make_db() { # rows -> prints the file
    local f=$work/t$1.db
    [[ -f $f ]] || bench_table "$1" "$f"
    echo "$f"
}

peers=$work/peers
mkdir -p "$peers"
build_peers() {
    local p l
    for p in xlsx:-lxlsxwriter spss:-lreadstat dbf:-lshp pdf:-lhpdf; do
        l=${p#*:} p=${p%%:*}
        cc -O2 -o "$peers/peer_db_$p" "$root/bench/peer_db_$p.c" -lsqlite3 $l ||
            { echo "cannot build the $p peer (see scripts/packages/bench.txt)" >&2; exit 2; }
    done
}

# measure NAME OUTPUT COMMAND...: one run; appends "NAME wall cpu kb bytes" to
# $work/runs; the output file is removed afterwards (its size is kept).
measure() {
    bench_record "$work/runs" "$@" || echo "   $1 failed" >&2
    rm -f "$2"
}

# The best (lowest wall) run of NAME: "wall cpu kb bytes".
best() { bench_pick "$work/runs" "$1"; }

ten="SELECT * FROM t"
eight="SELECT i1, s1, r1, s2, i2, d1, r2, i3 FROM t"
# key | format label | base rows | peer label | goal (time ratio, size ratio, peak MB; - for none)
pairs=(
    "xlsx|XLSX, ROWS x 10|1000000|libxlsxwriter (constant memory)|0.25 - 32"
    "csv|CSV, ROWS x 10|1000000|sqlite3 -csv|0.8 - 16"
    "sql|SQL, ROWS x 10|1000000|sqlite3 .mode insert|0.8 - 16"
    "json|JSON, ROWS x 10|500000|sqlite3 -json|- - 16"
    "html|HTML, ROWS x 10|500000|sqlite3 -html|1.0 - 16"
    "pdf|PDF, ROWS x 8|100000|libharu|0.5 1.0 16"
    "sav|SPSS, ROWS x 10|1000000|ReadStat|0.8 1.0 16"
    "dbf|DBF, ROWS x 10|1000000|shapelib|- - 16"
    "xls|XLS BIFF8, ROWS x 10|65535|xlwt|- 1.0 -"
)

run_ours() { # key db
    local q=$work/q.$1
    if [[ $1 == pdf ]]; then
        measure "ours_$1" "$q" "$cli" --db "$2" --query "$eight" --output "$q" --quiet
    else
        measure "ours_$1" "$q" "$cli" --db "$2" --table t --output "$q" --quiet
    fi
}
run_peer() { # key db
    local p=$work/p.$1
    case $1 in
    csv) measure peer_csv "$p" sh -c 'exec sqlite3 -csv -header -newline "$(printf "\r\n")" "$1" "$2" > "$3"' - "$2" "$ten" "$p" ;;
    json) measure peer_json "$p" sh -c 'exec sqlite3 -json "$1" "$2" > "$3"' - "$2" "$ten" "$p" ;;
    html) measure peer_html "$p" sh -c 'exec sqlite3 -html -header "$1" "$2" > "$3"' - "$2" "$ten" "$p" ;;
    sql) measure peer_sql "$p" sh -c 'exec sqlite3 -cmd ".mode insert t" "$1" "$2" > "$3"' - "$2" "$ten" "$p" ;;
    xlsx) measure peer_xlsx "$p" "$peers/peer_db_xlsx" "$2" "$ten" "$p" ;;
    pdf) measure peer_pdf "$p" "$peers/peer_db_pdf" "$2" "$eight" "$p" ;;
    sav) measure peer_sav "$p" "$peers/peer_db_spss" "$2" "$ten" "$p" ;;
    dbf) measure peer_dbf "$p" "$peers/peer_db_dbf" "$2" "$ten" "$p" ;;
    xls) measure peer_xls "$p" /usr/bin/python3 "$root/bench/peer_db_xlwt.py" "$2" "$ten" "$p" ;;
    esac
}

cpu_model=$(awk -F': ' '/model name/{print $2; exit}' /proc/cpuinfo)
echo "# bench/all.sh $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo '?')"
echo
echo "$(nproc) CPUs ($cpu_model), load average at the start: $(cut -d' ' -f1-3 /proc/loadavg);" \
    "REPEAT=$repeat, rows scale $scale$( ((quick)) && echo ', quick')"

if [[ ${SKIP_PEERS:-0} != 1 ]]; then
    build_peers
    : > "$work/runs"
    for ((k = 0; k < repeat; ++k)); do
        for p in "${pairs[@]}"; do
            IFS='|' read -r key _ base _ _ <<< "$p"
            n=$(rows_of "$base")
            [[ $key == xls && $n -gt 65535 ]] && n=65535
            db=$(make_db "$n")
            run_ours "$key" "$db"
            run_peer "$key" "$db"
        done
    done
    echo
    echo "## Ours against the peers (best of $repeat, interleaved)"
    echo
    echo "| format, data | peer | time s: ours / peer = ratio | size bytes: ours / peer = ratio | peak KB: ours / peer = ratio | CPU s: ours / peer | goal | met |"
    echo "|---|---|---|---|---|---|---|---|"
    for p in "${pairs[@]}"; do
        IFS='|' read -r key label base peer goal <<< "$p"
        n=$(rows_of "$base")
        [[ $key == xls && $n -gt 65535 ]] && n=65535
        o=$(best "ours_$key") q=$(best "peer_$key")
        if [[ -z $o || -z $q ]]; then
            echo "| ${label/ROWS/$n} | $peer | failed | | | | | |"
            continue
        fi
        awk -v o="$o" -v q="$q" -v label="${label/ROWS/$(th "$n")}" -v peer="$peer" -v goal="$goal" '
        function th(x,  s, i) { s = sprintf("%d", x); for (i = length(s) - 3; i > 0; i -= 3) s = substr(s, 1, i) "," substr(s, i + 1); return s }
        BEGIN {
            split(o, a, " "); split(q, b, " "); split(goal, g, " ")
            tr = a[1] / b[1]; sr = b[4] ? a[4] / b[4] : 0; mr = a[3] / b[3]
            text = ""; ok = ""
            if (g[1] != "-") { text = text sprintf("time <= %s", g[1]); ok = ok "time " (tr <= g[1] + 0 ? "yes" : "no") }
            if (g[2] != "-") { text = text (text ? ", " : "") sprintf("size <= %s", g[2]); ok = ok (ok ? ", " : "") "size " (sr <= g[2] + 0 ? "yes" : "no") }
            if (g[3] != "-") { text = text (text ? ", " : "") sprintf("peak < %s MB", g[3]); ok = ok (ok ? ", " : "") "peak " (a[3] / 1024 < g[3] + 0 ? "yes" : "no") }
            printf "| %s | %s | %.2f / %.2f = %.2f | %s / %s = %.2f | %s / %s = %.2f | %.2f / %.2f | %s | %s |\n",
                label, peer, a[1], b[1], tr, th(a[4]), th(b[4]), sr, th(a[3]), th(b[3]), mr, a[2], b[2], text, ok
        }'
    done
fi

if [[ ${SKIP_SCALING:-0} != 1 ]]; then
    # Every writer alone at three sizes (one run each, REPEAT_SCALING to change).
    sizes=("$(rows_of 10000)" "$(rows_of 100000)" "$(rows_of 1000000)")
    reps=${REPEAT_SCALING:-1}
    # extension | label | row limit of the format (0: none) | streaming goal (peak < 16 MB)
    writers=(
        "csv|CSV (text)|0|1" "txt|text, tab-separated|0|1" "html|HTML|0|1" "xml|XML|0|1"
        "sql|SQL|0|1" "json|JSON|0|1" "ldif|LDIF|0|1" "rtf|RTF|0|1" "pdf|PDF|0|1"
        "dbf|DBF|0|1" "sav|SPSS|0|1" "xlsx|XLSX|1048575|0" "xls|XLS BIFF8|65535|0"
        "docx|DOCX|0|0" "slk|SYLK|0|0" "dif|DIF|0|0" "wk1|WK1|65535|0" "wq1|WQ1|32767|0"
    )
    : > "$work/runs"
    for n in "${sizes[@]}"; do
        db=$(make_db "$n")
        for ((k = 0; k < reps; ++k)); do
            for w in "${writers[@]}"; do
                IFS='|' read -r ext _ limit _ <<< "$w"
                # A format with a row limit runs at its limit (once) instead.
                if ((limit > 0 && n > limit)); then
                    [[ -f $work/limit.$ext.$k ]] && continue
                    : > "$work/limit.$ext.$k"
                    measure "$ext@$limit" "$work/s.$ext" "$cli" --db "$(make_db "$limit")" --table t \
                        --output "$work/s.$ext" --quiet
                    continue
                fi
                measure "$ext@$n" "$work/s.$ext" "$cli" --db "$db" --table t --output "$work/s.$ext" --quiet
            done
        done
    done
    echo
    echo "## Each writer alone: time per row and peak memory"
    echo
    echo "Wall time per row in microseconds (the whole command: start, query, file); peak resident memory in KB;" \
        "streaming writers aim at 1M peak <= 1.1 x 100k peak and < 16 MB."
    echo
    printf '| writer | us/row %s | us/row %s | us/row %s | peak KB %s | peak KB %s | ratio | streaming goal met |\n' \
        "${sizes[0]}" "${sizes[1]}" "${sizes[2]}" "${sizes[1]}" "${sizes[2]}"
    echo "|---|---|---|---|---|---|---|---|"
    for w in "${writers[@]}"; do
        IFS='|' read -r ext label limit stream <<< "$w"
        line="| $label"
        for n in "${sizes[@]}"; do
            b=$(best "$ext@$n") at=""
            if [[ -z $b ]] && ((limit > 0 && n > limit)); then b=$(best "$ext@$limit") at=" (at $(th "$limit"))" n=$limit; fi
            if [[ -z $b ]]; then line+=" | -"; else line+=" | $(awk -v b="$b" -v n="$n" 'BEGIN{split(b, a, " "); printf "%.2f", a[1] * 1e6 / n}')$at"; fi
        done
        m1=$(best "$ext@${sizes[1]}" | cut -d' ' -f3) m2=$(best "$ext@${sizes[2]}" | cut -d' ' -f3)
        line+=" | ${m1:--} | ${m2:--}"
        if [[ -n $m1 && -n $m2 ]]; then
            line+=$(awk -v a="$m1" -v b="$m2" -v s="$stream" 'BEGIN{r = b / a; printf " | %.2f | %s", r, s == 1 ? sprintf("growth %s, under 16 MB %s", r <= 1.1 ? "yes" : "no", b < 16384 ? "yes" : "no") : "(not streaming)"}')
        else
            if ((limit > 0)); then line+=" | - | row limit $(th "$limit")"; else line+=" | - | -"; fi
        fi
        echo "$line |"
    done
fi
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
