#!/bin/sh
# Kept for older callers: runs every fuzz target one after the other.
# Usage: tests/fuzz/run_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]; see scripts/fuzz.
SRC=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$SRC/scripts/fuzz" --build "${2:-$SRC/build-fuzz}" --jobs 1 "${1:-20}"
