#!/usr/bin/env bash
# Measures the reliability of the qvexport command as a careful user and an
# attacker would (kills at random moments, a full disk, damaged files, odd
# values, rejected settings, large CSV input) and prints a table of what
# holds and what fails, with the figures. A few minutes; run as root (the
# full-disk cases mount a 5 MB tmpfs).
#
# Usage: scripts/measure/reliability.sh [--build DIR] [--san-build DIR] [--rev REV] [ITEM...]
#   --build DIR      release build of qvexport (default <repo>/build-measure)
#   --san-build DIR  qvexport under AddressSanitizer and UBSan, for the
#                    settings that must be rejected (default DIR/san of the
#                    release build; "none" leaves it out)
#   --rev REV        measure a commit (e.g. HEAD) instead of the working tree:
#                    its files are exported to DIR/src and built there
#   ITEM             run only these items (kill disk append-kill bad-append dup
#                    odd sets spec csv-errors csv-memory html-img sql-quote dir-sync format
#                    missing-dir guard cancel-dim)
# Missing builds are configured and built (-j 4). QVX_MEASURE_SEED fixes the
# random kill times. Needs soffice, strace, python3-openpyxl, python3-dbfread.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-measure
san=
rev=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --san-build) san=$2; shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "reliability: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ -n "$san" ] || san=$build/san

src=$root
if [ -n "$rev" ]; then
  # A snapshot of the commit. Only files that changed since the last
  # snapshot are replaced, so that the build redoes only what they touch.
  commit=$(git -C "$root" rev-parse --verify "$rev^{commit}")
  src=$build/src
  if [ "$(cat "$src/.rev" 2>/dev/null)" != "$commit" ]; then
    fresh=$build/src.new
    rm -rf "$fresh" && mkdir -p "$fresh" "$src"
    git -C "$root" archive "$commit" | tar -x -C "$fresh"
    (cd "$fresh" && find . -type f) | while IFS= read -r f; do
      cmp -s "$fresh/$f" "$src/$f" || { mkdir -p "$(dirname "$src/$f")" && cp "$fresh/$f" "$src/$f"; }
    done
    (cd "$src" && find . -type f ! -name .rev) | while IFS= read -r f; do
      [ -e "$fresh/$f" ] || rm -f "$src/$f"
    done
    rm -rf "$fresh"
    echo "$commit" >"$src/.rev"
  fi
  build=$build/obj
  echo "measuring commit $commit"
fi

jobs=${QVX_MEASURE_JOBS:-4}
if [ ! -x "$build/cli/qvexport" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target qvexport >/dev/null

san_cli=
if [ "$san" != none ]; then
  if [ ! -x "$san/cli/qvexport" ]; then
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S "$src" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
      -DQVX_BUILD_BENCH=OFF -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_EXAMPLES=OFF >/dev/null
  fi
  cmake --build "$san" -j "$jobs" --target qvexport >/dev/null
  san_cli=$san/cli/qvexport
fi

only=$(IFS=,; echo "$*")
QVX_CLI=$build/cli/qvexport QVX_SAN_CLI=$san_cli QVX_MEASURE_ONLY=$only \
  QVX_APPEND_KILL=$src/tests/oracles/test_append_kill.py \
  exec /usr/bin/python3 "$root/scripts/measure/reliability.py"
