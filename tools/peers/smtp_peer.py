#!/usr/bin/python3
"""SMTP peer on the loopback interface for the mail client's tests.

Prints "READY <port>" when it listens, serves until its standard input closes,
then prints one "MESSAGE <file>" line per message received (the envelope in
<file>.env: sender, then one recipient per line) and one "SESSION <file>" line per
raw session, and ends. Every message is written to the spool folder as received
(after the server has undone the dot stuffing).

Modes:
  relay          aiosmtpd; with --auth USER:PASSWORD it asks for AUTH LOGIN/PLAIN
  noauth         aiosmtpd without the AUTH extension (AUTH LOGIN answers 502)
  reject-rcpt    aiosmtpd that answers RCPT with 550
  greet421       raw: greeting "421 busy", then closes
  silent         raw: accepts and never says anything
  close-mid      raw: a normal session that closes the connection after DATA's 354
  endless-multi  raw: greeting, then an endless multiline "250-" reply to the first command
  endless-line   raw: greeting, then one line without end to the first command
"""
import argparse, os, socket, sys, threading, time

def free_port(host):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--host', default='127.0.0.1')
    ap.add_argument('--port', type=int, default=0)
    ap.add_argument('--mode', default='relay')
    ap.add_argument('--auth', default='')
    ap.add_argument('--spool', required=True)
    a = ap.parse_args()
    port = a.port
    messages, sessions = [], []
    if a.mode in ('relay', 'noauth', 'reject-rcpt'):
        from aiosmtpd.controller import Controller
        from aiosmtpd.smtp import AuthResult, LoginPassword

        class Sink:
            async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
                if a.mode == 'reject-rcpt':
                    return '550 5.1.1 No such user here'
                envelope.rcpt_tos.append(address)
                return '250 OK'

            async def handle_DATA(self, server, session, envelope):
                name = os.path.join(a.spool, 'message-%d.eml' % len(messages))
                with open(name, 'wb') as f:
                    f.write(envelope.original_content or envelope.content)
                with open(name + '.env', 'w') as f:
                    f.write('\n'.join([envelope.mail_from] + list(envelope.rcpt_tos)) + '\n')
                messages.append(name)
                return '250 OK'

        kwargs = dict(hostname=a.host)
        if a.auth:
            user, password = a.auth.split(':', 1)

            def authenticator(server, session, envelope, mechanism, auth_data):
                ok = isinstance(auth_data, LoginPassword) and \
                    (auth_data.login, auth_data.password) == (user.encode(), password.encode())
                return AuthResult(success=ok, handled=False)
            kwargs.update(authenticator=authenticator, auth_require_tls=False)
        handler = Sink()
        if a.mode == 'noauth':
            class NoAuth(Sink):
                async def handle_AUTH(self, server, session, envelope, args):
                    return '502 5.5.1 Command not implemented'
            handler = NoAuth()
            kwargs.update(auth_require_tls=False)
        # aiosmtpd binds a port it is given: a free one is looked up first. Between that look-up and the
        # bind another process (a peer of a test running beside, or an outgoing connection's local port)
        # may take it; then the bind fails and another free port is taken.
        for attempt in range(20):
            chosen = a.port or free_port(a.host)
            ctl = Controller(handler, port=chosen, **kwargs)
            try:
                ctl.start()
            except OSError:
                if a.port or attempt == 19:
                    raise
                continue
            port = chosen
            break
        stop = ctl.stop
    else:
        srv = socket.socket()
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind((a.host, port))
        port = srv.getsockname()[1]
        srv.listen(8)
        srv.settimeout(0.2)
        done = threading.Event()

        def serve(conn):
            got = bytearray()
            def expect_line():
                while b'\n' not in got[mark[0]:]:
                    chunk = conn.recv(65536)
                    if not chunk:
                        raise EOFError
                    got.extend(chunk)
                end = got.index(b'\n', mark[0]) + 1
                line = bytes(got[mark[0]:end]); mark[0] = end
                return line
            mark = [0]
            try:
                if a.mode == 'greet421':
                    conn.sendall(b'421 4.3.2 Service not available, closing channel\r\n')
                    time.sleep(0.2)
                    return
                if a.mode == 'silent':
                    done.wait(30)
                    return
                conn.sendall(b'220 peer ready\r\n')
                if a.mode == 'endless-multi':
                    expect_line()
                    while not done.is_set():
                        conn.sendall(b'250-still talking about extensions\r\n' * 64)
                        time.sleep(0.001)
                    return
                if a.mode == 'endless-line':
                    expect_line()
                    while not done.is_set():
                        conn.sendall(b'x' * 4096)
                        time.sleep(0.001)
                    return
                if a.mode == 'close-mid':
                    while True:
                        line = expect_line()
                        if line.upper().startswith(b'DATA'):
                            conn.sendall(b'354 go ahead\r\n')
                            conn.recv(1000)
                            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
                            return  # closes with a reset in the middle of the message
                        conn.sendall(b'250 OK\r\n')
            except (EOFError, OSError):
                pass
            finally:
                name = os.path.join(a.spool, 'session-%d.raw' % len(sessions))
                with open(name, 'wb') as f:
                    f.write(bytes(got))
                sessions.append(name)
                conn.close()

        def accept_loop():
            while not done.is_set():
                try:
                    conn, _ = srv.accept()
                except socket.timeout:
                    continue
                threading.Thread(target=serve, args=(conn,), daemon=True).start()
        t = threading.Thread(target=accept_loop, daemon=True)
        t.start()

        def stop():
            done.set()
            t.join(2)
            srv.close()
            time.sleep(0.05)
    print('READY %d' % port, flush=True)
    sys.stdin.read()
    stop()
    for m in messages:
        print('MESSAGE ' + m)
    for s in sessions:
        print('SESSION ' + s)
    sys.stdout.flush()

if __name__ == '__main__':
    main()
