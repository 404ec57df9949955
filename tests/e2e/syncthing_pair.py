"""Two Syncthing instances on this machine sharing one folder, for the end-to-end tests of a
register kept in a synced folder.

Nothing may leave loopback: the instances run only inside a private network namespace whose
one interface is loopback (run_in_private_network() re-runs the test there), each with a home
of its own made by `syncthing generate --no-default-folder` and a config edited before `serve`:
GUI, REST, listen and device addresses on 127.0.0.1 only; global and local discovery, relays,
NAT traversal (STUN included), crash and usage reporting and upgrades off. Each instance is
its own process group, stopped by stop() and killed with the test process if that dies.

Usage (inside the private network):

    with SyncthingPair(root) as pair:     # folders pair.folders[0] and [1], connected
        pair.wait_in_sync()
        pair.pause()  ...  pair.resume()
"""

import ctypes
import fcntl
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import urllib.request
import xml.etree.ElementTree as ET
from pathlib import Path

FOLDER_ID = "twk-register"
GUI_PORTS = (18384, 18385)
LISTEN_PORTS = (22001, 22002)
IN_PRIVATE_NETWORK = "TWK_TEST_PRIVATE_NETWORK"
ENV = dict(os.environ, STNOUPGRADE="1", STNORESTART="1", STNODEFAULTFOLDER="1")
PR_SET_PDEATHSIG = 1


def missing():
    """Why the pair cannot run here, or None."""
    if shutil.which("syncthing") is None:
        return "syncthing is not installed (tools/install-test-deps.sh installs it as root)"
    return None


def run_in_private_network():
    """Re-runs this script in a new network namespace that has only loopback, and returns None
    there; outside, returns why that is impossible (the caller then skips), or never returns."""
    if os.environ.get(IN_PRIVATE_NETWORK) == "1":
        _loopback_up()
        return None
    reasons = []
    # As root a network namespace of its own; elsewhere inside a user namespace.
    for flags in (["-n"], ["-r", "-n"]):
        probe = subprocess.run(["unshare"] + flags + ["true"], capture_output=True, text=True)
        if probe.returncode == 0:
            os.environ[IN_PRIVATE_NETWORK] = "1"
            sys.stdout.flush()
            os.execvp("unshare", ["unshare"] + flags + ["--", sys.executable] + sys.argv)
        reasons.append("unshare %s: %s" % (" ".join(flags), probe.stderr.strip()))
    return "no private network namespace here (%s)" % "; ".join(reasons)


def _loopback_up():
    """`ip link set lo up`, without needing iproute2."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(s, siocgifflags, request)[:18])[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH", b"lo", flags | iff_up))


def _die_with_parent():
    # A test process killed by its timeout takes its instances with it.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _set(parent, tag, text):
    node = parent.find(tag)
    if node is None:
        node = ET.SubElement(parent, tag)
    node.text = text


class SyncthingPair:
    def __init__(self, root):
        self.root = Path(root)
        self.homes = [self.root / "home-a", self.root / "home-b"]
        self.folders = [self.root / "sync-a", self.root / "sync-b"]
        self.keys = ["twk-test-key-a", "twk-test-key-b"]
        self.processes = []
        self.ids = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    # --- set-up ---------------------------------------------------------------------------

    def start(self):
        for home, folder in zip(self.homes, self.folders):
            folder.mkdir(parents=True, exist_ok=True)
            subprocess.run(["syncthing", "generate", "--home", str(home), "--no-default-folder"],
                           env=ENV, check=True, capture_output=True, timeout=60)
            done = subprocess.run(["syncthing", "serve", "--home", str(home), "--device-id"],
                                  env=ENV, check=True, capture_output=True, text=True, timeout=60)
            self.ids.append(done.stdout.strip())
        for me in (0, 1):
            self._configure(me)
        for me in (0, 1):
            log = open(self.root / ("syncthing-%d.log" % me), "wb")
            self.processes.append(subprocess.Popen(
                ["syncthing", "serve", "--home", str(self.homes[me]), "--no-browser",
                 "--no-restart", "--logflags=0"],
                env=ENV, stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=_die_with_parent))
            log.close()
        for me in (0, 1):
            self._wait(lambda: self._get(me, "/rest/system/ping") is not None,
                       "instance %d answers" % me, 60)
        self._wait(lambda: all(self.connected(me) for me in (0, 1)), "the instances connect", 60)

    def _configure(self, me):
        other = 1 - me
        path = self.homes[me] / "config.xml"
        tree = ET.parse(path)
        config = tree.getroot()
        gui = config.find("gui")
        _set(gui, "address", "127.0.0.1:%d" % GUI_PORTS[me])
        _set(gui, "apikey", self.keys[me])
        options = config.find("options")
        for tag, text in {
            "listenAddress": "tcp://127.0.0.1:%d" % LISTEN_PORTS[me],
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "stunKeepaliveStartS": "0",
            "announceLANAddresses": "false",
            "urAccepted": "-1",
            "crashReportingEnabled": "false",
            "autoUpgradeIntervalH": "0",
            "startBrowser": "false",
        }.items():
            _set(options, tag, text)
        for node in options.findall("globalAnnounceServer"):
            options.remove(node)
        peer = ET.SubElement(config, "device", id=self.ids[other], name="peer-%d" % other,
                             compression="metadata", introducer="false")
        ET.SubElement(peer, "address").text = "tcp://127.0.0.1:%d" % LISTEN_PORTS[other]
        folder = ET.SubElement(config, "folder", id=FOLDER_ID, label=FOLDER_ID,
                               path=str(self.folders[me]), type="sendreceive",
                               rescanIntervalS="3600", fsWatcherEnabled="false")
        for device in self.ids:
            ET.SubElement(folder, "device", id=device)
        # Left out, it would be 0: no conflict copies at all, the older change simply lost.
        ET.SubElement(folder, "maxConflicts").text = "10"
        tree.write(path)

    def stop(self):
        """Ends both instances (their whole process groups), whatever state they are in."""
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.processes = []

    # --- REST ------------------------------------------------------------------------------

    def _request(self, me, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (GUI_PORTS[me], path),
                                         data=data, method=method,
                                         headers={"X-API-Key": self.keys[me],
                                                  "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read()
        return json.loads(text) if text.strip() else {}

    def _get(self, me, path):
        try:
            return self._request(me, "GET", path)
        except OSError:
            return None

    def connected(self, me):
        answer = self._get(me, "/rest/system/connections")
        peer = (answer or {}).get("connections", {}).get(self.ids[1 - me], {})
        return peer.get("connected", False)

    def pause(self):
        self._set_paused(True)

    def resume(self):
        self._set_paused(False)
        self.scan()

    def _set_paused(self, paused):
        for me in (0, 1):
            self._request(me, "PATCH", "/rest/config/folders/" + FOLDER_ID, {"paused": paused})
        # A paused folder has no state; a running one is scanning, syncing or idle.
        self._wait(lambda: all((self._state(me) == "") == paused for me in (0, 1)),
                   "both folders " + ("paused" if paused else "running"), 60)

    def _state(self, me):
        status = self._get(me, "/rest/db/status?folder=" + FOLDER_ID)
        return None if status is None else status.get("state", "")

    def scan(self):
        for me in (0, 1):
            self._request(me, "POST", "/rest/db/scan?folder=" + FOLDER_ID)

    def wait_in_sync(self, timeout=90):
        """Scans both sides until each has every file the other has, with the same bytes, and
        neither has anything left to pull."""
        def synced():
            self.scan()
            if self.files(0) != self.files(1):
                return False
            for me in (0, 1):
                status = self._get(me, "/rest/db/status?folder=" + FOLDER_ID) or {}
                if status.get("state") != "idle" or status.get("needTotalItems", 1) != 0:
                    return False
                completion = self._get(me, "/rest/db/completion?folder=%s&device=%s"
                                       % (FOLDER_ID, self.ids[1 - me])) or {}
                if completion.get("completion") != 100 or completion.get("needItems", 1) != 0:
                    return False
            return True
        self._wait(synced, "both folders in sync", timeout)

    def files(self, me):
        """The files of folder `me` that the register shares, by name, with their bytes."""
        found = {}
        for entry in self.folders[me].iterdir():
            if entry.is_file() and not entry.name.startswith(".syncthing."):
                found[entry.name] = entry.read_bytes()
        return found

    def wait_for(self, predicate, what, timeout=90):
        self._wait(predicate, what, timeout)

    def _wait(self, predicate, what, timeout):
        deadline = time.monotonic() + timeout
        while not predicate():
            for me, process in enumerate(self.processes):
                if process.poll() is not None:
                    raise AssertionError("syncthing %d ended (%s) while waiting until %s:\n%s"
                                         % (me, process.returncode, what, self.log(me)))
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting until %s\n%s\n%s"
                                     % (what, self.log(0), self.log(1)))
            time.sleep(0.2)

    def log(self, me):
        path = self.root / ("syncthing-%d.log" % me)
        return path.read_text(errors="replace")[-3000:] if path.exists() else ""
