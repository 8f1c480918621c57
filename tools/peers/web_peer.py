#!/usr/bin/python3
"""HTTP peer on the loopback interface for the web delivery tests.

Prints "READY <port>" when it listens, serves until its standard input closes,
then prints one "REQUEST <file>" line per request received (the raw request:
request line, headers, a blank line and the body, as read) and ends.

Modes:
  sink            http.server; answers by path:
                    /status/NNN...     status NNN with the reason "Reason NNN"
                    /auth...           401 unless the Basic login is --auth USER:PASSWORD
                    /chain/login.php   302 to "my_view_page.php", sets cookie sid=c00k1e, body "one"
                    /chain/my_view_page.php  200 with "Refresh: 0; url=/final/done.php", body "two"
                    /final/done.php    200, body "three" + a TAB + "end"
                    /loop.php          302 to "loop.php"
                  /fat-loop.php?N    302 to itself, with a body of N bytes
                    anything else      200 "stored"
  endless-header  raw: a status line, then one header line that never ends
  huge-length     raw: "Content-Length: 2147483648", then data without end
  silent          raw: accepts and never answers
  close-mid       raw: reads the request head and closes without reading the body
  bad-status      raw: "HTTP/1.1 abc Broken"
"""
import argparse, socket, threading, time

from request_spool import RequestSpool

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--host', default='127.0.0.1')
    ap.add_argument('--mode', default='sink')
    ap.add_argument('--auth', default='')
    ap.add_argument('--spool', required=True)
    a = ap.parse_args()
    spool = RequestSpool(a.spool)
    record = spool.record

    if a.mode == 'sink':
        import base64
        from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

        class Handler(BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def answer(self, code, body=b'', headers=(), reason=None):
                self.send_response(code, reason)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def handle_any(self):
                length = int(self.headers.get('Content-Length') or 0)
                body = self.rfile.read(length) if length else b''
                head = self.requestline + '\r\n' + ''.join('%s: %s\r\n' % kv for kv in self.headers.items())
                record(head.encode('latin-1') + b'\r\n' + body)
                p = self.path
                if p.startswith('/status/'):
                    code = int(p[8:11])
                    self.answer(code, b'status', reason='Reason %d' % code)
                elif p.startswith('/auth'):
                    want = 'Basic ' + base64.b64encode(a.auth.encode()).decode()
                    if self.headers.get('Authorization') == want:
                        self.answer(200, b'stored')
                    else:
                        self.answer(401, b'no', reason='Unauthorized')
                elif p.startswith('/chain/login.php'):
                    self.answer(302, b'one', [('Location', 'my_view_page.php'), ('Set-Cookie', 'sid=c00k1e; Path=/')])
                elif p.startswith('/chain/my_view_page.php'):
                    self.answer(200, b'two', [('Refresh', '0; url=/final/done.php')])
                elif p.startswith('/final/done.php'):
                    self.answer(200, b'three\tend')
                elif p.startswith('/fat-loop.php'):
                    size = int(p.split('?')[1].split('&')[0]) if '?' in p else 0
                    self.answer(302, b'f' * size, [('Location', p.split('/')[-1])])
                elif p.startswith('/loop.php'):
                    self.answer(302, b'', [('Location', 'loop.php')])
                else:
                    self.answer(200, b'stored')

            do_GET = do_POST = handle_any

        server = ThreadingHTTPServer((a.host, 0), Handler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        port = server.server_address[1]
    else:
        srv = socket.socket()
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind((a.host, 0))
        srv.listen(8)
        port = srv.getsockname()[1]

        def serve(conn):
            conn.settimeout(10)
            try:
                head = b''
                while b'\r\n\r\n' not in head and len(head) < 65536:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    head += chunk
                record(head)
                deadline = time.time() + 30  # every peer loop is bounded
                if a.mode == 'endless-header':
                    conn.sendall(b'HTTP/1.1 200 OK\r\nX-Endless: ')
                    while time.time() < deadline:
                        conn.sendall(b'a' * 8192)
                elif a.mode == 'huge-length':
                    conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n')
                    while time.time() < deadline:
                        conn.sendall(b'b' * 65536)
                elif a.mode == 'silent':
                    while time.time() < deadline:
                        time.sleep(0.1)
                elif a.mode == 'close-mid':
                    conn.shutdown(socket.SHUT_RDWR)
                elif a.mode == 'bad-status':
                    conn.sendall(b'HTTP/1.1 abc Broken\r\nContent-Length: 0\r\n\r\n')
                    time.sleep(0.5)
            except OSError:
                pass
            finally:
                conn.close()

        def accept():
            while True:
                try:
                    conn, _ = srv.accept()
                except OSError:
                    return
                threading.Thread(target=serve, args=(conn,), daemon=True).start()
        threading.Thread(target=accept, daemon=True).start()

    spool.serve_until_stdin_closes(port)

main()
