# Timing helpers of the bench scripts (bash; source this file). Every run goes
# through /usr/bin/time (package time): wall seconds, CPU seconds (user +
# system) and peak resident memory in KB.
#
#   bench_time COMMAND...            one run: prints "wall cpu peak_kb"
#   bench_best N COMMAND...          N runs: the one with the lowest wall time
#   bench_best_record FILE NAME OUTPUT N COMMAND...
#                                    N runs; the best as "NAME wall cpu peak_kb bytes"
#                                    appended to FILE and printed
#   bench_record FILE NAME OUTPUT COMMAND...
#                                    one run; appends "NAME wall cpu peak_kb bytes"
#                                    to FILE (bytes: the size of OUTPUT)
#   bench_pick FILE NAME             the recorded run of NAME with the lowest wall
#                                    time: "wall cpu peak_kb bytes"
#   bench_table ROWS FILE [KEY]      the benchmark table t in the SQLite file FILE:
#                                    ROWS rows of 3 integers, 3 reals, 2 short texts,
#                                    2 dates (KEY: i1 is the row id)
#
# A command's output goes to BENCH_STDOUT (default /dev/null); its error
# output is shown when it fails, and then bench_time, bench_best and
# bench_best_record fail, bench_record records "NAME fail fail fail fail" and
# fails.

command -v /usr/bin/time > /dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 2; }

bench_time() {
    local t e rc=0
    t=$(mktemp) e=$(mktemp)
    /usr/bin/time -f "%e %U %S %M" -o "$t" "$@" > "${BENCH_STDOUT:-/dev/null}" 2> "$e" || rc=$?
    if ((rc != 0)); then
        echo "failed ($rc): $*" >&2
        tail -c 600 "$e" >&2
    else
        # The last line: time writes "Command exited with ..." before it.
        tail -n 1 "$t" | awk '{ printf "%s %.2f %d\n", $1, $2 + $3, $4 }'
    fi
    rm -f "$t" "$e"
    return "$rc"
}

bench_best() {
    local n=$1 k line best=""
    shift
    for ((k = 0; k < n; ++k)); do
        line=$(bench_time "$@") || return 1
        if [[ -z $best ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a < b)}'; then
            best=$line
        fi
    done
    echo "$best"
}

bench_best_record() {
    local file=$1 name=$2 out=$3 n=$4 best line
    shift 4
    best=$(bench_best "$n" "$@") || return 1
    line="$name $best $(stat -c %s "$out" 2> /dev/null || echo 0)"
    echo "$line" >> "$file"
    echo "$line"
}

bench_record() {
    local file=$1 name=$2 out=$3 line
    shift 3
    rm -f "$out"
    if ! line=$(bench_time "$@"); then
        echo "$name fail fail fail fail" >> "$file"
        return 1
    fi
    echo "$name $line $(stat -c %s "$out" 2> /dev/null || echo 0)" >> "$file"
}

bench_pick() {
    awk -v n="$2" '$1 == n && $2 != "fail"' "$1" | sort -k2,2g | head -n 1 | cut -d' ' -f2-
}

bench_table() {
    local key=""
    [[ ${3:-} == KEY ]] && key=" PRIMARY KEY"
    sqlite3 "$2" << SQL
CREATE TABLE t (i1 INTEGER$key, i2 INTEGER, i3 INTEGER, r1 REAL, r2 REAL, r3 REAL,
                s1 VARCHAR(12), s2 VARCHAR(12), d1 DATE, d2 DATE);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $1)
INSERT INTO t SELECT x, x * 7, x % 1000, x / 3.0, x * 0.25, x % 97 + 0.5,
  'name' || (x % 5000), 'city' || (x % 300),
  date('2000-01-01', '+' || (x % 9000) || ' days'), date('1990-06-15', '+' || (x % 400) || ' days')
FROM n;
SQL
}
