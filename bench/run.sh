#!/usr/bin/env bash
# Runs every benchmark of a bench build and prints their figures; nothing here passes or fails.
set -u
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
export TALLYWICK_BIN="$root/$build/tallywick"
for bin in "$root/$build"/*_bench; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  "$bin" --benchmark_counters_tabular=true || echo "(failed)"
done
for script in "$root"/bench/*_bench.py; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  python3 "$script" || echo "(failed)"
done
