"""One measured run of a child process: wall time, CPU time and peak
resident memory, from the child's own resource usage (os.wait4).

A child forked from this interpreter starts life with the interpreter's
memory high-water mark (the kernel keeps it across exec), so every tool would
show at least Python's ~15 MB. The tool is therefore started by a small shell
in the background; this process adopts it as a child subreaper when the shell
ends and reads its resource usage with wait4. The tool waits for a line on
its input before it starts, so that the shell cannot reap it first."""
import ctypes
import os
import subprocess
import time
from dataclasses import dataclass

_PR_SET_CHILD_SUBREAPER = 36
# A shell's background job reads /dev/null, hence the input through fd 3.
_LAUNCH = 'exec 3<&0; (read -r _ <&3; exec "$@" 3<&- </dev/null >/dev/null 2>&1) & echo $!'


@dataclass
class Run:
    wall: float  # seconds
    cpu: float  # user + system seconds of the tool
    peak_kb: int  # the tool's peak resident memory
    status: int  # exit status, or -signal


def _become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


_become_subreaper()


def measured(cmd, env=None):
    """`env`: the tool's environment (this process's when None)."""
    shell = subprocess.Popen(["sh", "-c", _LAUNCH, "sh", *cmd], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=env)
    pid = int(shell.stdout.readline())
    shell.stdout.close()
    if shell.wait() != 0:
        raise OSError(f"cannot start {cmd[0]} through sh")
    t = time.perf_counter()
    shell.stdin.write("go\n")
    shell.stdin.close()
    _, raw, usage = os.wait4(pid, 0)  # ours since the shell ended
    wall = time.perf_counter() - t
    return Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
               os.waitstatus_to_exitcode(raw))
