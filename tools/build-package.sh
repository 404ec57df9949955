#!/usr/bin/env bash
# Builds the Debian package in build directory $1 (with $2 jobs) from the install rules, the
# binary compiled and linked with Debian's hardening flags, all of them on. Prints the .deb's
# path.
set -euo pipefail
build=${1:-build-deb}
jobs=${2:-$(nproc)}
src=$(cd "$(dirname "$0")/.." && pwd)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" LDFLAGS="$(flags LDFLAGS)" \
  bash "$src/tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=None -DTWK_TESTS=OFF -DTWK_LTO=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tallywick_*.deb
