"""What the HTTP peers share: every request they receive is kept raw in a file of the spool folder, and when
their standard input closes they name those files, one "REQUEST <file>" line each, in the order received."""
import os, sys, threading, time

class RequestSpool:
    def __init__(self, folder):
        self.folder = folder
        self.recorded = []
        self.lock = threading.Lock()

    def record(self, raw):
        """Keeps one raw request (request line, headers, a blank line and the body, as read)."""
        with self.lock:
            name = os.path.join(self.folder, 'request-%d.raw' % len(self.recorded))
            with open(name, 'wb') as f:
                f.write(raw)
            self.recorded.append(name)

    def serve_until_stdin_closes(self, port):
        """Says the peer is ready on `port`, waits for its standard input to close, lists the requests and
        ends the process (the server's threads with it)."""
        print('READY %d' % port, flush=True)
        sys.stdin.read()
        time.sleep(0.2)  # a request still being answered is kept too
        with self.lock:
            for name in self.recorded:
                print('REQUEST %s' % name)
        sys.stdout.flush()
        os._exit(0)
