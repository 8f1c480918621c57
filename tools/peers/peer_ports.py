"""What the peers that start another program on a port share: a port that was free a moment ago, whether
the started program listens on it (another process may have taken the port in between), the start that
tries ports until one is taken, and the stop."""
import socket, subprocess, time

def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]

def listening(proc, port):
    """True once the program accepts connections on the port; False when it ended first or took too long."""
    deadline = time.time() + 10
    while time.time() < deadline and proc.poll() is None:
        try:
            socket.create_connection(('127.0.0.1', port), timeout=0.5).close()
            return proc.poll() is None
        except OSError:
            time.sleep(0.05)
    return False

def start_on_free_port(program, start):
    """Starts `program` on a free port: start(port) writes its configuration and returns the running process.
    The program binds the port its configuration names, and another process may take that port first (a
    peer of a test running beside, or an outgoing connection's local port): the program then ends at once,
    and the next free port is taken. Only a running program counts as listening, so a connection to someone
    else's server on that port is never taken for it. Returns (process, port), or None after the FAILED
    line."""
    for attempt in range(20):
        port = free_port()
        proc = start(port)
        if listening(proc, port):
            return proc, port
        if proc.poll() is None:
            proc.kill()
            print('FAILED %s did not listen' % program, flush=True)
            return None
    print('FAILED %s found no free port' % program, flush=True)
    return None

def stop(proc):
    """Asks the program to end, and ends it when it does not within five seconds."""
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
