"""LibreOffice started so that none of its processes outlives the call.

The `soffice` command is a shell script that becomes `oosplash`, which starts the office itself
(`soffice.bin`) as its child; killing the started process leaves soffice.bin running. The office is
therefore started as the leader of a session of its own, and stopping it ends every process of that
process group: soffice.bin first (oosplash then exits and is reaped here), then whatever is left.
An office ended so leaves its named pipes (`/tmp/OSL_PIPE_*` sockets) behind: they are removed once its
processes are gone.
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


def _office_pipes(pids):
    """The paths of the office's named pipes: the bound Unix sockets of the processes named OSL_PIPE_*."""
    inodes = set()
    for pid in pids:
        try:
            fds = os.listdir(f'/proc/{pid}/fd')
        except OSError:
            continue
        for fd in fds:
            try:
                link = os.readlink(f'/proc/{pid}/fd/{fd}')
            except OSError:
                continue
            if link.startswith('socket:[') and link.endswith(']'):
                inodes.add(link[len('socket:['):-1])
    paths = []
    try:
        with open('/proc/net/unix', encoding='utf-8', errors='replace') as f:
            next(f, None)
            for line in f:
                # Num RefCount Protocol Flags Type St Inode Path
                fields = line.split(None, 7)
                if len(fields) == 8 and fields[6] in inodes:
                    path = fields[7].strip()
                    if os.path.basename(path).startswith('OSL_PIPE_'):
                        paths.append(path)
    except OSError:
        pass
    return paths


def stop(proc):
    """Ends the office started by start() or run(), with every process of its group; waits for them;
    removes the named pipes the office had open."""
    pgid = proc.pid
    pipes = _office_pipes(_group_members(pgid))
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
    for path in pipes:
        try:
            os.unlink(path)
        except OSError:
            pass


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
