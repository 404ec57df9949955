#!/usr/bin/env bash
# Configures build directory $1 (the rest: cmake's arguments) unless it already holds a
# generated build file. A configure that failed or was interrupted leaves a cache but no build
# file; the cache and CMakeFiles go first, so a generator installed since does not clash with the
# cached one.
set -euo pipefail
dir=$1
shift
[ -f "$dir/build.ninja" ] || [ -f "$dir/Makefile" ] && exit 0
rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
exec cmake -S "$(cd "$(dirname "$0")/.." && pwd)" -B "$dir" "${gen[@]}" "$@"
