#!/usr/bin/env bash
# Configures build directory $1 (the rest: cmake's arguments) unless it already holds a
# generated build file. A configure that failed or was interrupted leaves a cache but no build
# file; the cache and CMakeFiles go first, so a generator installed since does not clash with the
# cached one.
# With --again first, a configured directory is configured once more over its cache: packages
# installed since its last run (GoogleTest, when `make run` came before `make test`) are found.
set -euo pipefail
again=false
if [ "${1:-}" = --again ]; then
  again=true
  shift
fi
dir=$1
shift
if [ -f "$dir/build.ninja" ] || [ -f "$dir/Makefile" ]; then
  $again && exec cmake "$dir" "$@"
  exit 0
fi
rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
exec cmake -S "$(cd "$(dirname "$0")/.." && pwd)" -B "$dir" "${gen[@]}" "$@"
