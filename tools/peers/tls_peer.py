#!/usr/bin/python3
"""TLS front (stunnel) on the loopback interface for the web delivery tests.

Makes a throwaway self-signed certificate for 127.0.0.1 and localhost with
openssl in --dir, starts stunnel in front of 127.0.0.1:<--connect> on
127.0.0.1 and, under the same port, on 127.0.0.2 (a name the certificate lacks), prints
"READY <port>" when it accepts connections and "CERT <file>" (the certificate,
to trust as CA), and stops stunnel when its standard input closes.
"""
import argparse, os, subprocess, sys

from peer_ports import start_on_free_port, stop

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--connect', type=int, required=True)
    ap.add_argument('--dir', required=True)
    a = ap.parse_args()
    key, cert = os.path.join(a.dir, 'key.pem'), os.path.join(a.dir, 'cert.pem')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
                    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
                    '-keyout', key, '-out', cert], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conf = os.path.join(a.dir, 'stunnel.conf')

    def start(port):
        with open(conf, 'w') as f:
            f.write('foreground = yes\npid =\ndebug = 3\noutput = %s\n[https]\naccept = 127.0.0.1:%d\n'
                    'connect = 127.0.0.1:%d\ncert = %s\nkey = %s\n'
                    '[other-name]\naccept = 127.0.0.2:%d\nconnect = 127.0.0.1:%d\ncert = %s\nkey = %s\n' %
                    (os.path.join(a.dir, 'stunnel.log'), port, a.connect, cert, key, port, a.connect, cert, key))
        return subprocess.Popen(['stunnel', conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    started = start_on_free_port('stunnel', start)
    if started is None:
        return
    proc, port = started
    print('READY %d' % port, flush=True)
    print('CERT %s' % cert, flush=True)
    sys.stdin.read()
    stop(proc)

main()
