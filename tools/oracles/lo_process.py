"""LibreOffice started so that none of its processes outlives the call.

The `soffice` command is a shell script that becomes `oosplash`, which starts the office itself
(`soffice.bin`) as its child; killing the started process leaves soffice.bin running. The office is
therefore started as the leader of a session of its own, and stopping it ends every process of that
process group: soffice.bin first (oosplash then exits and is reaped here), then whatever is left.
"""
import os
import shutil
import signal
import subprocess
import time

SOFFICE = shutil.which('soffice') or '/usr/bin/soffice'


def _group_members(pgid):
    """The processes of the process group that have not ended (zombies excluded)."""
    members = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', encoding='ascii', errors='replace') as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid pgrp ...: comm may hold spaces and parentheses.
        fields = stat[stat.rfind(')') + 2:].split()
        if len(fields) >= 3 and int(fields[2]) == pgid and fields[0] != 'Z':
            members.append(int(entry))
    return members


def stop(proc):
    """Ends the office started by start() or run(), with every process of its group; waits for them."""
    pgid = proc.pid
    for pid in _group_members(pgid):
        if pid != proc.pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    proc.wait()
    # A member whose parent died first is reaped by another process: wait until none is left running.
    deadline = time.monotonic() + 10
    while _group_members(pgid) and time.monotonic() < deadline:
        time.sleep(0.05)


def start(args, env, **popen_args):
    """Starts soffice with ARGS in a session of its own; end it with stop()."""
    return subprocess.Popen([SOFFICE] + list(args), env=env, start_new_session=True, **popen_args)


def run(args, env, timeout):
    """Runs soffice with ARGS to its end (at most TIMEOUT seconds); returns (exit code or None, stdout,
    stderr). Whatever it started is ended before the return, also after a timeout."""
    proc = start(args, env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        out, err = proc.communicate(timeout=timeout)
        return proc.returncode, out, err
    except subprocess.TimeoutExpired:
        return None, '', f'soffice did not finish within {timeout} s'
    finally:
        stop(proc)
