#!/usr/bin/env bash
# The README's commands on a machine made from nothing: a minimal Debian 12 root (git, make and
# ca-certificates only) with a clone of this checkout's HEAD, entered with chroot in a private
# mount namespace.
#   tools/fresh-root.sh          make run on a pseudo-terminal (title screen seen, then ended),
#                                then make test
#   tools/fresh-root.sh CMD...   CMD alone there (CI: make test)
# Prints each step's time and the packages it installed; fails when a test was skipped, since a
# skip on a fresh machine is a missing install step. Exits 75 with one line saying why when no
# root can be made here.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cannot() {
  echo "fresh-root: no fresh root here: $*" >&2
  exit 75
}

[ "$(id -u)" -eq 0 ] || cannot "not root"
unshare -m --propagation private true 2>/dev/null || cannot "no mount namespaces"
bash "$src/tools/install-deps.sh" fresh
[ "$(dpkg-query -W -f='${db:Status-Status}' mmdebstrap 2>/dev/null)" = installed ] ||
  cannot "mmdebstrap is not installed and apt-get could not install it"
sources=/etc/apt/sources.list
[ -s "$sources" ] || sources=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
[ -n "$sources" ] || cannot "the host has no apt sources"

work=$(mktemp -d "${FRESH_ROOT_DIR:-/var/tmp}/twk-fresh.XXXXXX")
root=$work/root
# Whatever a step left running in the root (a spooler, an X server) keeps its namespace alive.
end_root_processes() {
  local link pid
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
    pid=${link#/proc/}
    pid=${pid%/root}
    kill -KILL "$pid" 2>/dev/null
  done
}
cleanup() {
  end_root_processes
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'end_root_processes; exit 130' INT TERM HUP

clock() { date +%s; }
took() { printf '%dm%02ds' $((($(clock) - $1) / 60)) $((($(clock) - $1) % 60)); }
manual() { chroot "$root" apt-mark showmanual 2>/dev/null | sort; }
all_packages() { chroot "$root" dpkg-query -W -f='${Package}\n' 2>/dev/null | sort; }

# Runs shell command $1 as root's login in the fresh root, in a private mount namespace that ends
# with it.
enter() {
  unshare -m --propagation private -- bash -c '
    set -e
    r=$1
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm"
    mount --rbind /sys "$r/sys"
    mount -t tmpfs -o mode=0755 tmpfs "$r/run"
    mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
    exec chroot "$r" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-xterm-256color}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd /root/tallywick && $2"' enter "$root" "$1"
}

before_manual=
before_all=
count_start() {
  before_manual=$(manual)
  before_all=$(all_packages)
}
count_report() {
  local named added
  named=$(comm -13 <(echo "$before_manual") <(manual) | paste -sd " ")
  added=$(comm -13 <(echo "$before_all") <(all_packages) | wc -l)
  echo "fresh-root: $1 installed ${named:-nothing} ($added packages with their dependencies)"
}

started=$(clock)
t=$(clock)
echo "fresh-root: making a minimal Debian 12 root in $root"
if ! mmdebstrap --quiet --variant=apt --include=git,make,ca-certificates \
  --setup-hook='sync-in /etc/apt/apt.conf.d /etc/apt/apt.conf.d' \
  bookworm "$root" "$sources" >"$work/mmdebstrap.log" 2>&1; then
  tail -n 15 "$work/mmdebstrap.log" >&2
  cannot "mmdebstrap could not make a root from $sources"
fi
cp -a /etc/apt/preferences.d/. "$root/etc/apt/preferences.d/" 2>/dev/null
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
echo "fresh-root: root made in $(took "$t") ($(all_packages | wc -l) packages)"

git clone -q "$src" "$root/root/tallywick" || exit 1
echo "fresh-root: cloned $(git -C "$root/root/tallywick" log -1 --format='%h %s')"

# `make run` on a terminal of 80x25 driven from here (the root has no Python): the title screen
# must appear, then the terminal hangs up, which ends the program.
fresh_run() {
  python3 - "$src/tools" "$1" <<'EOF'
import fcntl, os, pty, select, signal, struct, sys, termios, time
sys.path.insert(0, sys.argv[1])
from vtscreen import VtScreen
TITLE = "Press SpaceBar to continue"
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.execvp("bash", ["bash", "-c", sys.argv[2]])
screen, seen, ok = VtScreen(80, 25), b"", False
deadline = time.monotonic() + 1800
try:
    while time.monotonic() < deadline and not ok:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        seen = (seen + data)[-20000:]
        screen.feed(data)
        ok = TITLE in screen.text()
finally:
    os.close(fd)  # the hang-up ends make and the program
    try:
        os.killpg(pid, signal.SIGHUP)
    except ProcessLookupError:
        pass
    end = time.monotonic() + 30
    while time.monotonic() < end and os.waitpid(pid, os.WNOHANG)[0] == 0:
        time.sleep(0.1)
    try:
        os.killpg(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass
if ok:
    print("fresh-root: make run showed the title screen:")
    print("\n".join(l.rstrip() for l in screen.text().splitlines() if l.strip()))
    sys.exit(0)
sys.stderr.write("fresh-root: make run never showed the title screen; its last output:\n")
sys.stderr.write(seen.decode("utf-8", "replace")[-3000:] + "\n")
sys.exit(1)
EOF
}

# A step: shell command $2 in the root, timed, its installs reported; a skipped test fails it.
step() {
  local name=$1 cmd=$2 t rc skipped
  t=$(clock)
  count_start
  echo "fresh-root: $name ..."
  # In the background, so that a signal to this script ends the step at once.
  if [ "$name" = "make run" ]; then
    fresh_run "$(declare -f enter); root=$root; enter '$cmd'" &
  else
    (
      enter "$cmd" 2>&1 | tee "$work/step.log"
      exit "${PIPESTATUS[0]}"
    ) &
  fi
  wait $!
  rc=$?
  end_root_processes
  echo "fresh-root: $name ended with status $rc after $(took "$t")"
  count_report "$name"
  # The unit tests left out by the configure are skipped as a whole.
  skipped=$(grep -a -e '\*\*\*Skipped' -e 'the unit tests are skipped' "$work/step.log" 2>/dev/null)
  if [ -n "$skipped" ]; then
    echo "fresh-root: skipped on a fresh machine (a missing install step):" >&2
    echo "$skipped" >&2
    [ $rc -eq 0 ] && rc=1
  fi
  rm -f "$work/step.log"
  return $rc
}

status=0
if [ $# -gt 0 ]; then
  step "$*" "$*" || status=$?
else
  step "make run" "make run" && step "make test" "make test" || status=$?
fi
echo "fresh-root: all steps took $(took "$started"); status $status"
exit $status
