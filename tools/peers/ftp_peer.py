#!/usr/bin/python3
"""FTP server (pyftpdlib) on the loopback interface for the web delivery tests.

One user --user with --password and write rights in --root. Prints "READY <port>"
when it listens, serves until its standard input closes, then prints
"CONNECTIONS <n>" (control connections accepted) and one "STORED <path>" line per
file received.
"""
import argparse, logging, os, sys, threading

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--user', required=True)
    ap.add_argument('--password', required=True)
    ap.add_argument('--root', required=True)
    a = ap.parse_args()
    logging.disable(logging.CRITICAL)
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer
    events = {'connections': 0, 'stored': []}

    class Handler(FTPHandler):
        def on_connect(self):
            events['connections'] += 1

        def on_file_received(self, file):
            events['stored'].append(file)

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm='elradfmw')
    Handler.authorizer = auth
    Handler.passive_ports = None
    Handler.timeout = 10
    server = ThreadedFTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, kwargs={'timeout': 0.2}, daemon=True).start()
    print('READY %d' % server.address[1], flush=True)
    sys.stdin.read()
    server.close_all()
    print('CONNECTIONS %d' % events['connections'])
    for f in events['stored']:
        print('STORED %s' % f)
    sys.stdout.flush()
    os._exit(0)

main()
