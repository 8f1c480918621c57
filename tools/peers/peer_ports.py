"""What the peers that start another program on a port share: a port that was free a moment ago, and
whether the started program listens on it (another process may have taken the port in between)."""
import socket, time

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
