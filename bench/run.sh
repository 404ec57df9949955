#!/usr/bin/env bash
# Runs every benchmark of a bench build and prints their figures, then the headline figures
# (lines "figure: ...") of all of them side by side, and those that have a goal with whether it
# is met; nothing here passes or fails. The machine's load comes first and last: many figures
# track CPU contention.
set -u
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
export TALLYWICK_BIN="$root/$build/tallywick"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
machine() {
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg) (1/5/15 min) on $(nproc) CPUs"
}
echo "== run of $(machine)"
for bin in "$root/$build"/*_bench; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  json=$(mktemp)
  "$bin" --benchmark_counters_tabular=true --benchmark_out="$json" --benchmark_out_format=json ||
    echo "(failed)"
  python3 "$root/bench/figures.py" "$json" "$(basename "$bin" _bench)" >>"$log" 2>/dev/null
  rm -f "$json"
done
for script in "$root"/bench/*_bench.py; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  python3 "$script" 2>&1 | tee -a "$log" || echo "(failed)"
done
echo
echo "== figures"
grep '^figure: ' "$log" | sed 's/^figure: /  /' || echo "  (none)"
echo
echo "== goals"
grep '^figure: .*goal' "$log" | sed 's/^figure: /  /' || echo "  (none)"
echo "== ended $(machine)"
