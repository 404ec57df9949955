"""Processes a test starts, each the leader of a process group of its own that the test ends
whatever happened: on teardown, at exit, on SIGTERM. Should the test itself be killed (a ctest
TIMEOUT), the kernel kills its direct children, so none is left holding ctest's output pipe.

    proc = processes.start(["cat", fifo], stdout=out)   # subprocess.Popen arguments
    processes.end(proc)                                 # the whole group: TERM, then KILL
    processes.end_session(sid)                          # what is left of a session
    processes.run(args, timeout=60, capture_output=True)  # subprocess.run, the group ended
    with processes.fifo_reader(fifo, out) as reader:    # a reader that holds `fifo` open
        ...
"""

import atexit
import contextlib
import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_started = []


def _die_with_the_test():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def start(args, **kwargs):
    proc = subprocess.Popen(args, start_new_session=True, preexec_fn=_die_with_the_test,
                            **kwargs)
    _started.append(proc)
    return proc


def run(args, timeout, input=None, **kwargs):
    """subprocess.run in a group of its own: on a timeout the whole group is ended (a build's
    compilers with it), then TimeoutExpired raised."""
    if kwargs.pop("capture_output", False):
        kwargs.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with start(args, stdin=subprocess.PIPE if input is not None else None, **kwargs) as proc:
        try:
            out, err = proc.communicate(input, timeout=timeout)
        except subprocess.TimeoutExpired:
            end(proc, grace=1.0)
            raise
        finally:
            if proc.poll() is None:
                end(proc, grace=1.0)
        if proc in _started:
            _started.remove(proc)
        return subprocess.CompletedProcess(args, proc.returncode, out, err)


def _signal_group(proc, sig):
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def end(proc, grace=5.0):
    """Ends `proc` and everything else in its process group: SIGTERM, SIGKILL after `grace`
    seconds if the leader is still there, then SIGKILL for any member left behind."""
    if proc.poll() is None:
        _signal_group(proc, signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    _signal_group(proc, signal.SIGKILL)
    proc.wait()
    if proc in _started:
        _started.remove(proc)


def end_session(sid):
    """SIGKILL for every process left in session `sid` (a tmux pane's, say)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid:
            try:
                os.kill(int(entry), signal.SIGKILL)
            except ProcessLookupError:
                pass


def io_count(pid, field):
    """Count `field` of /proc/PID/io ("rchar" or "wchar": the bytes process `pid` has read or
    written so far), or None once it has gone."""
    try:
        with open("/proc/%d/io" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))
    except (FileNotFoundError, ProcessLookupError):
        return None


def asleep_waiting(pid):
    """Whether process `pid` sleeps waiting for input (in poll or select where the kernel
    says so) with no signal pending: what it was given, it has dealt with."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] != "S":
                return False
        with open("/proc/%d/status" % pid) as f:
            pending = [line.split()[1] for line in f if line.startswith(("SigPnd:", "ShdPnd:"))]
        if any(int(mask, 16) for mask in pending):
            return False
        with open("/proc/%d/wchan" % pid) as f:
            where = f.read().strip()
    except (OSError, IndexError):
        return False
    return where == "0" or "poll" in where or "select" in where


def wait_asleep_waiting(pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not asleep_waiting(pid):
        if time.monotonic() > deadline:
            raise AssertionError("process %d did not settle to wait for input" % pid)
        time.sleep(0.01)


def end_all():
    for proc in list(_started):
        end(proc, grace=1.0)


atexit.register(end_all)
_previous_term = signal.getsignal(signal.SIGTERM)


def _on_term(signum, frame):
    end_all()
    signal.signal(signal.SIGTERM, _previous_term)
    os.kill(os.getpid(), signal.SIGTERM)


if _previous_term in (signal.SIG_DFL, None):
    signal.signal(signal.SIGTERM, _on_term)


@contextlib.contextmanager
def fifo_reader(fifo, out, timeout=10.0):
    """`cat` reading the FIFO `fifo` into the file object `out`, already a reader when this
    returns, so a writer that opens the FIFO without blocking finds it. The test holds a write
    end of its own meanwhile (cat sees the end of the data only once the test lets go, after
    the program's last write); on leaving, cat gets `timeout` seconds to copy what is left."""
    read = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        hold = os.open(fifo, os.O_WRONLY)
        os.set_blocking(read, True)
        reader = start(["cat"], stdin=read, stdout=out)
    finally:
        os.close(read)
    try:
        yield reader
    finally:
        os.close(hold)
        try:
            reader.wait(timeout)
        finally:
            end(reader)

