#!/usr/bin/env bash
# One large table exported in parts by key range, the parts run by a pool of
# 1, 2, 4 and 8 worker processes (each its own qvexport, its own connection,
# its own range and file): wall time per worker count and speed-up, for CSV
# and XLSX (with the compression threads the plain command gives it), with
# what each run used: CPU seconds of all parts, the machine's busy and I/O
# wait share (/proc/stat), sectors written to disk (/proc/diskstats), and
# the same ranges only read by the database ("read": every value decoded,
# none printed; "shell": printed by sqlite3 to /dev/null).
# Usage: bench/parallel.sh [--quick] [BUILD_DIR] [ROWS] [PARTS]
#   defaults: <repo>/build-bench, 8,000,000 rows, 8 parts (--quick: 400,000)
#   WORKERS (environment) the worker counts, default "1 2 4 8"
#   KINDS   (environment) default "read csv xlsx" (also: shell)
set -euo pipefail
quick=0
args=()
for a in "$@"; do
    if [[ $a == --quick ]]; then quick=1; else args+=("$a"); fi
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=${args[0]:-$root/build-bench}
rows=${args[1]:-$( ((quick)) && echo 400000 || echo 8000000)}
parts=${args[2]:-8}
workers=${WORKERS:-1 2 4 8}
kinds=${KINDS:-read csv xlsx}
cli=$build/cli/qvexport
[[ -x $cli ]] || { echo "no qvexport in $build/cli" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
db=$work/big.db
export PART_CLI=$cli PART_DB=$db PART_WORK=$work
. "$root/bench/timing.sh"
# The key is the row id, so each range is a seek, not a scan.
bench_table "$rows" "$db" KEY
dev=$(lsblk -no pkname "$(df --output=source "$work" | tail -n 1)" 2> /dev/null || true)
[[ -n $dev ]] || dev=$(basename "$(df --output=source "$work" | tail -n 1)")
sectors() { awk -v d="$dev" '$3 == d {print $10}' /proc/diskstats; }
cpustat() { awk '/^cpu /{print $2 + $3 + $4 + $7 + $8, $6, $2 + $3 + $4 + $5 + $6 + $7 + $8}' /proc/stat; }

# One part: "KIND FIRST LAST" -> its own file; its time line goes to part.N.time.
cat > "$work/part.sh" << 'EOF'
#!/usr/bin/env bash
set -e
kind=$1 first=$2 last=$3 cli=$PART_CLI db=$PART_DB work=$PART_WORK
sql="SELECT * FROM t WHERE i1 BETWEEN $first AND $last"
t=(/usr/bin/time -f "%e %U %S %M" -o "$work/part.$first.time")
case $kind in
read) # every value of the range decoded by the database, nothing formatted
    "${t[@]}" sqlite3 "$db" "SELECT max(i1), max(i2), max(i3), max(r1), max(r2), max(r3), max(s1),
        max(s2), max(d1), max(d2) FROM t WHERE i1 BETWEEN $first AND $last" > /dev/null ;;
shell) "${t[@]}" sqlite3 "$db" "$sql" > /dev/null ;;
csv) "${t[@]}" "$cli" --db "$db" --query "$sql" --output "$work/out/p$first.csv" --quiet ;;
xlsx) "${t[@]}" "$cli" --db "$db" --query "$sql" --output "$work/out/p$first.xlsx" --quiet ;;
esac
EOF
chmod +x "$work/part.sh"
per=$(((rows + parts - 1) / parts))
: > "$work/ranges"
for ((p = 0; p < parts; ++p)); do
    f=$((p * per + 1)) l=$(((p + 1) * per))
    ((l > rows)) && l=$rows
    echo "$f $l" >> "$work/ranges"
done

echo "# bench/parallel.sh $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo '?')"
echo
echo "$rows rows x 10 columns in $parts key ranges of $per rows; $(nproc) CPUs; disk $dev;" \
    "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
sync
dd if=/dev/zero of="$work/dd" bs=1M count=512 conv=fdatasync 2>&1 | awk '/copied/{print "sequential write with fdatasync (dd, 512 MB):", $(NF-1), $NF}'
rm -f "$work/dd"
echo
echo "| kind | workers | wall s | speed-up | CPU s of all parts | CPU s / wall s | cores per worker | largest part peak KB | machine busy % | machine iowait % | MB written to $dev | output MB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for kind in $kinds; do
    base=""
    for w in $workers; do
        rm -rf "$work/out" "$work"/part.*.time
        mkdir -p "$work/out"
        sync
        s0=$(sectors)
        read -r b0 i0 a0 < <(cpustat)
        start=$(date +%s.%N)
        xargs -P "$w" -L 1 "$work/part.sh" "$kind" < "$work/ranges" \
            > /dev/null 2> "$work/err" || true
        [[ $kind == read ]] || sync
        end=$(date +%s.%N)
        s1=$(sectors)
        read -r b1 i1 a1 < <(cpustat)
        [[ -s $work/err ]] && { echo "errors ($kind, $w):" >&2; head -5 "$work/err" >&2; }
        out=$(du -sm "$work/out" | cut -f1)
        cat "$work"/part.*.time | awk -v k="$kind" -v w="$w" -v s="$start" -v e="$end" -v base="$base" \
            -v ds="$(((s1 - s0) / 2048))" -v busy="$(((b1 - b0) * 100 / (a1 - a0)))" \
            -v iow="$(((i1 - i0) * 100 / (a1 - a0)))" -v out="$out" -v np="$parts" '
            /^Command exited/ { ++failed; next }
            { cpu += $2 + $3; if ($4 > peak) peak = $4 }
            END { wall = e - s; if (base == "") base = wall
                  if (failed) k = k " (" failed " parts failed)"
                  printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d | %d | %d | %d |\n",
                      k, w, wall, base / wall, cpu, cpu / wall, cpu / wall / (w < np ? w : np), peak, busy, iow, ds, out
                  print wall > "/dev/stderr" }' 2> "$work/wall"
        [[ -n $base ]] || base=$(cat "$work/wall")
    done
done
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
