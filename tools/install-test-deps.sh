#!/usr/bin/env bash
# Installs the packages that the tests need and the machine lacks, where we may (root with apt).
# With --bench, also the peers that make bench measures the program against (vim, less).
set -u
need=()
have() { command -v "$1" >/dev/null 2>&1; }
pkg_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
have clang++ || need+=(clang)
have clang++-16 || need+=(clang-16)
have tmux || need+=(tmux)
if [ "${1:-}" = --bench ]; then
  have vim || need+=(vim)
  have less || need+=(less)
fi
have python3 || need+=(python3)
have setpriv || need+=(util-linux)
have pdftotext || need+=(poppler-utils)
have cupsd || need+=(cups)
pkg_installed libclang-rt-14-dev || pkg_installed libclang-rt-dev || need+=(libclang-rt-14-dev)
pkg_installed libclang-rt-16-dev || need+=(libclang-rt-16-dev)
pkg_installed libncurses-dev || need+=(libncurses-dev)
pkg_installed libsodium-dev || need+=(libsodium-dev)
pkg_installed libgtest-dev || need+=(libgtest-dev)
pkg_installed libgmock-dev || need+=(libgmock-dev)
pkg_installed libbenchmark-dev || need+=(libbenchmark-dev)
pkg_installed printer-driver-cups-pdf || need+=(printer-driver-cups-pdf)
pkg_installed cups-client || need+=(cups-client)
# The program in real terminal emulators under a private X server (kitty and alacritty draw
# through Mesa's software OpenGL there).
have Xvfb || need+=(xvfb)
have xdotool || need+=(xdotool)
have xwd || need+=(x11-apps)
have convert || need+=(imagemagick)
have strace || need+=(strace)
have xterm || need+=(xterm)
have urxvt || need+=(rxvt-unicode)
have st || need+=(stterm)
have kitty || need+=(kitty)
have alacritty || need+=(alacritty)
have sakura || need+=(sakura)
pkg_installed xfonts-base || need+=(xfonts-base)
pkg_installed fonts-dejavu-core || need+=(fonts-dejavu-core)
pkg_installed libgl1-mesa-dri || need+=(libgl1-mesa-dri)
# The terminfo entries of st, alacritty and VTE, which the renderer's tests read.
pkg_installed ncurses-term || need+=(ncurses-term)
have dpkg-buildflags || need+=(dpkg-dev)
have lintian || need+=(lintian)
have hardening-check || need+=(devscripts)
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ] || ! have apt-get; then
  echo "install-test-deps: missing ${need[*]} (not root or no apt-get); tests that need them skip" >&2
  exit 0
fi
echo "install-test-deps: installing ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null 2>&1 || true
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null 2>&1 ||
  echo "install-test-deps: apt-get install failed; tests that need these skip" >&2
exit 0
