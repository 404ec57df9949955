#!/usr/bin/env bash
# Installs the Debian packages that the named purposes need and the machine lacks:
#   tools/install-deps.sh build|test|bench|package|fresh...
# Each entry is a Debian package and is checked as one: a command of the same name on PATH may
# come from somewhere else. As root with apt-get it installs what is missing; otherwise it names
# the missing packages and the apt-get line. It never fails the caller: what can be built or
# tested without them still is.
set -u

# The program itself.
build=(cmake ninja-build g++ libsodium-dev libncurses-dev)

# The Debian package: Debian's hardening flags.
package=(dpkg-dev)

# make test: unit tests, sanitizers, fuzzers, the e2e scenarios and the package checks.
test=(
  libgtest-dev libgmock-dev
  clang clang-16 libclang-rt-14-dev libclang-rt-16-dev
  python3 util-linux tmux strace
  # A private print spooler that prints to PDF.
  cups cups-client printer-driver-cups-pdf poppler-utils
  # The program in real terminal emulators under a private X server, read back as pixels.
  xvfb xdotool x11-apps imagemagick xfonts-base fonts-dejavu-core
  xterm rxvt-unicode stterm kitty alacritty sakura
  # kitty and alacritty draw through Mesa's software OpenGL under Xvfb.
  libgl1-mesa-dri libegl1 libgl1 libegl-mesa0 libglx-mesa0
  # The terminfo entries of st, alacritty and VTE, which the renderer's tests read.
  ncurses-term
  # Two real Syncthing instances sharing a register's folder.
  syncthing
  # KeePassXC's command line, which takes the KeePass export in and gives it back.
  keepassxc
  # Checks of the built Debian package.
  lintian devscripts
)

# make bench: the benchmark library and the peers the program is measured against.
bench=(libbenchmark-dev vim less time)

# make fresh-check: a minimal Debian root, driven from here.
fresh=(mmdebstrap git python3 util-linux)

wanted=()
for purpose in "$@"; do
  case $purpose in
    build) wanted+=("${build[@]}") ;;
    package) wanted+=("${build[@]}" "${package[@]}") ;;
    test) wanted+=("${build[@]}" "${package[@]}" "${test[@]}") ;;
    bench) wanted+=("${build[@]}" "${bench[@]}") ;;
    fresh) wanted+=("${fresh[@]}") ;;
    *)
      echo "usage: $0 build|test|bench|package|fresh..." >&2
      exit 2
      ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian machine; the Debian packages needed: ${wanted[*]}" >&2
  exit 0
fi
# One query for all: a package is there when dpkg has it installed (not merely known or removed).
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null |
  awk '$1 == "installed" { printf "%s ", $2 }')"
need=()
for p in "${wanted[@]}"; do
  [[ $installed == *" $p "* || " ${need[*]} " == *" $p "* ]] || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0

line="apt-get install --no-install-recommends ${need[*]}"
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: missing ${need[*]}" >&2
  echo "install-deps: as root: apt-get update && $line" >&2
  exit 0
fi
echo "install-deps: installing ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt-get update -qq >"$log" 2>&1 || cat "$log" >&2
if ! apt-get install -y -qq --no-install-recommends "${need[@]}" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "install-deps: '$line' failed; what needs these is skipped or fails" >&2
fi
exit 0
