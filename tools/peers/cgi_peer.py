#!/usr/bin/python3
"""A web server that runs CGI programs, on the loopback interface: Python's
own CGI request handler serving --root, whose cgi-bin/ folder holds the
programs. Prints "READY <port>", serves until standard input closes, then ends."""
import argparse, http.server, os, sys, threading
from http.server import CGIHTTPRequestHandler, ThreadingHTTPServer

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--root', required=True)
    a = ap.parse_args()
    os.chdir(a.root)
    # The handler runs programs as "nobody" when started by root; they stay with the test's own user,
    # who owns the private folders they live in.
    http.server.nobody_uid = os.getuid

    class Handler(CGIHTTPRequestHandler):
        cgi_directories = ['/cgi-bin']

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print('READY %d' % server.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)

main()
