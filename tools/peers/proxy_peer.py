#!/usr/bin/python3
"""HTTP proxy (tinyproxy) with a Basic login on the loopback interface.

Starts tinyproxy with --auth USER:PASSWORD on a free port, prints "READY <port>"
when it accepts connections, stops it when its standard input closes, and then
prints its log, one "LOG <line>" each.
"""
import argparse, os, shutil, subprocess, sys, tempfile

from peer_ports import start_on_free_port, stop

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--auth', required=True)
    a = ap.parse_args()
    # tinyproxy drops to nobody and must still write its log: a folder of its own below /tmp.
    folder = tempfile.mkdtemp(prefix='proxy-peer-', dir='/tmp')
    os.chmod(folder, 0o777)
    user, password = a.auth.split(':', 1)
    log = os.path.join(folder, 'tinyproxy.log')
    conf = os.path.join(folder, 'tinyproxy.conf')

    def start(port):
        if os.path.exists(log):
            os.remove(log)  # a failed start's lines are not this proxy's log
        with open(conf, 'w') as f:
            f.write('User nobody\nGroup nogroup\nPort %d\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\n'
                    'MaxClients 20\nBasicAuth %s %s\nLogFile "%s"\nLogLevel Info\nDisableViaHeader Yes\n'
                    % (port, user, password, log))
        return subprocess.Popen(['tinyproxy', '-d', '-c', conf], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    started = start_on_free_port('tinyproxy', start)
    if started is None:
        return
    proc, port = started
    print('READY %d' % port, flush=True)
    sys.stdin.read()
    stop(proc)
    if os.path.exists(log):
        with open(log, errors='replace') as f:
            for line in f:
                print('LOG ' + line.rstrip('\n'))
    sys.stdout.flush()
    shutil.rmtree(folder, ignore_errors=True)

main()
