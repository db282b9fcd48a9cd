#!/bin/sh
# Builds every libFuzzer target (tests/fuzz/fuzz_*.cpp) with clang, with the
# library instrumented, into its own build folder, and runs each target for
# a number of seconds.
#
# Usage: tests/fuzz/run_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
#   SECONDS_PER_TARGET  default 20
#   BUILD_DIR           default <repo>/build-fuzz
# Seeds are taken from tests/fuzz/corpus/<target>/ when that folder exists;
# the growing corpus and crash artifacts stay in the build folder.
# Exit status: 0 when every target ran its time without a finding.
set -eu

SECS=${1:-20}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${2:-$SRC/build-fuzz}

# clang with the libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
have_fuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    tmp=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$tmp/t.cpp"
    clang++ -fsanitize=fuzzer "$tmp/t.cpp" -o "$tmp/t" >/dev/null 2>&1
    rc=$?
    rm -rf "$tmp"
    return $rc
}
if ! have_fuzzer; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        apt-get install -y clang libclang-rt-14-dev
    fi
    have_fuzzer || { echo "run_fuzz.sh: needs clang++ with libFuzzer (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
fi

TARGETS=""
for f in "$SRC"/tests/fuzz/fuzz_*.cpp; do
    [ -e "$f" ] || continue
    TARGETS="$TARGETS $(basename "$f" .cpp)"
done
[ -n "$TARGETS" ] || { echo "run_fuzz.sh: no tests/fuzz/fuzz_*.cpp" >&2; exit 2; }

# The top project adds tests/fuzz itself once it knows the option; until then
# a small wrapper project adds both.
PROJECT=$SRC
if ! grep -q 'tests/fuzz' "$SRC/CMakeLists.txt"; then
    PROJECT=$BUILD/wrapper
    mkdir -p "$PROJECT"
    cat >"$PROJECT/CMakeLists.txt" <<WRAP
cmake_minimum_required(VERSION 3.25)
project(QVExportFuzz C CXX)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Sql Gui Widgets)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
add_subdirectory("$SRC" qvexport)
add_subdirectory("$SRC/tests/fuzz" fuzz)
WRAP
fi

SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$PROJECT" -B "$BUILD/cmake" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $SAN" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $SAN" \
    -DCMAKE_EXE_LINKER_FLAGS="$SAN" \
    -DQVX_BUILD_FUZZ=ON -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD/cmake" --target $TARGETS

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
status=0
for t in $TARGETS; do
    exe=$(find "$BUILD/cmake" -type f -name "$t" -perm -u+x | head -n 1)
    corpus=$BUILD/corpus/$t
    mkdir -p "$corpus" "$BUILD/artifacts"
    seeds=""
    [ -d "$SRC/tests/fuzz/corpus/$t" ] && seeds="$SRC/tests/fuzz/corpus/$t"
    echo "== $t: ${SECS}s"
    # shellcheck disable=SC2086
    if ! "$exe" -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$BUILD/artifacts/$t-" "$corpus" $seeds; then
        echo "== $t: FAILED (artifacts in $BUILD/artifacts)" >&2
        status=1
    fi
done
exit $status
