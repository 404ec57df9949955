"""A private print spooler for the end-to-end tests: its own configuration, socket, spool and
logs in a temporary directory, and one queue that copies each job's bytes unchanged into a
file."""

import os
import shutil
import subprocess
import tempfile
import time

import processes

_PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "CAPTURE.PPD"
*Manufacturer: "Test"
*Product: "(Capture)"
*ModelName: "Capture"
*ShortNickName: "Capture"
*NickName: "Capture"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "*/* 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Letter
*PageSize Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
"""


def available():
    return all(shutil.which(tool) for tool in ("cupsd", "lpadmin", "lpstat", "lp", "cancel")) \
        and os.path.exists("/usr/lib/cups/filter/gziptoany")


class CupsServer:
    """Use as a context manager; `env` is what a client needs, `capture` the queue's file."""

    def __init__(self, queue="capture"):
        self.queue = queue
        self.dir = tempfile.mkdtemp(prefix="twk-cups-")
        # Filters run as another user and must reach the directory.
        os.chmod(self.dir, 0o755)
        for sub in ("spool", "tmp", "cache", "state", "log"):
            os.makedirs(os.path.join(self.dir, sub), mode=0o755)
        self.socket = os.path.join(self.dir, "cups.sock")
        self.capture = os.path.join(self.dir, "out.bin")
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.process = None

    def __enter__(self):
        d = self.dir
        with open(os.path.join(d, "cups-files.conf"), "w") as f:
            f.write("ServerRoot %s\nRequestRoot %s/spool\nTempDir %s/tmp\nCacheDir %s/cache\n"
                    "StateDir %s/state\nErrorLog %s/log/error_log\nAccessLog %s/log/access_log\n"
                    "PageLog %s/log/page_log\nFileDevice Yes\n" % ((d,) * 8))
        with open(os.path.join(d, "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel warn\nBrowsing Off\n<Location />\n  Order allow,deny\n"
                    "  Allow all\n</Location>\n" % self.socket)
        ppd = os.path.join(d, "capture.ppd")
        with open(ppd, "w") as f:
            f.write(_PPD)
        self.process = processes.start(
            ["cupsd", "-f", "-c", os.path.join(d, "cupsd.conf"), "-s",
             os.path.join(d, "cups-files.conf")],
            cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # lpstat can answer before the scheduler takes requests; under load lpadmin may then
        # find no server, so it is tried until it gets through.
        results = []

        def add_queue():
            results.append(self._run("lpadmin", "-p", self.queue, "-E", "-v",
                                     "file:" + self.capture, "-P", ppd))
            return results[-1].returncode == 0

        try:
            self._wait(add_queue, "cupsd did not take the queue", timeout=20)
        except AssertionError:
            self.__exit__()
            raise RuntimeError("lpadmin failed: " + results[-1].stderr) from None
        return self

    def __exit__(self, *exc):
        if self.process:
            self._run("cancel", "-a", "-x")
            processes.end(self.process, grace=10.0)
            self.process = None
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def wait_idle(self, timeout=20):
        """Waits until no job is waiting or printing; AssertionError after `timeout`."""
        self._wait(lambda: self._run("lpstat", "-o").stdout.strip() == "",
                   "jobs still pending: " + self._run("lpstat", "-o").stdout, timeout)

    def printed(self):
        with open(self.capture, "rb") as f:
            return f.read()

    def _run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True)

    @staticmethod
    def _wait(predicate, message, timeout=10):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError(message)
            time.sleep(0.05)
