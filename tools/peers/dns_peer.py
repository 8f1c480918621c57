#!/usr/bin/python3
"""DNS peer on the loopback interface (UDP) for the MX lookup's tests, on dnslib.

Prints "READY <port>" when it listens, answers until its standard input closes,
then prints one "QUERY <id> <name> <type> <class> <rd> <questions>" line per query,
as dnslib parsed it (so the query bytes are checked by a codec nobody here wrote).

--mx DOMAIN=PREF:HOST[,PREF:HOST...]   MX answers (repeatable), built by dnslib with
                                        name compression; other names get NXDOMAIN
--mode normal | loop | wrong-id | cname | silent | refused-first
  loop          an answer whose exchange name is a compression pointer to itself
  wrong-id      the right answer under another identifier
  cname         a CNAME answer instead of MX records
  silent        never answers
"""
import argparse, socket, struct, sys, threading
from dnslib import DNSRecord, RR, QTYPE, MX, CNAME, RCODE

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--host', default='127.0.0.1')
    ap.add_argument('--mx', action='append', default=[])
    ap.add_argument('--mode', default='normal')
    a = ap.parse_args()
    table = {}
    for item in a.mx:
        domain, answers = item.split('=', 1)
        table[domain.lower().rstrip('.')] = [(int(p), h) for p, h in (x.split(':', 1) for x in answers.split(','))]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((a.host, 0))
    sock.settimeout(0.1)
    queries, done = [], threading.Event()

    def serve():
        while not done.is_set():
            try:
                data, peer = sock.recvfrom(4096)
            except socket.timeout:
                continue
            try:
                q = DNSRecord.parse(data)
            except Exception as e:
                queries.append('BAD %s' % e)
                continue
            qn = str(q.q.qname).rstrip('.')
            queries.append('QUERY %d %s %s %s %d %d' % (q.header.id, qn, QTYPE[q.q.qtype], q.q.qclass,
                                                         q.header.rd, len(q.questions)))
            if a.mode == 'silent':
                continue
            r = q.reply()
            if a.mode == 'loop':
                raw = bytearray(r.pack())
                raw[6:8] = struct.pack('>H', 1)
                # owner: pointer to the question name; MX, IN, TTL, length 4; preference 10,
                # exchange: a pointer to its own offset.
                at = len(raw) + 12 + 2
                raw += struct.pack('>HHHIH', 0xC00C, 15, 1, 60, 4) + struct.pack('>H', 10) + struct.pack('>H', 0xC000 | at)
                sock.sendto(bytes(raw), peer)
                continue
            if a.mode == 'cname':
                r.add_answer(RR(q.q.qname, QTYPE.CNAME, rdata=CNAME('alias.' + qn), ttl=60))
            elif qn.lower() in table:
                for pref, host in table[qn.lower()]:
                    r.add_answer(RR(q.q.qname, QTYPE.MX, rdata=MX(host, pref), ttl=60))
            else:
                r.header.rcode = RCODE.NXDOMAIN
            if a.mode == 'wrong-id':
                r.header.id = (q.header.id + 1) & 0xFFFF
            sock.sendto(r.pack(), peer)

    t = threading.Thread(target=serve, daemon=True)
    t.start()
    print('READY %d' % sock.getsockname()[1], flush=True)
    sys.stdin.read()
    done.set()
    t.join(2)
    for line in queries:
        print(line)
    sys.stdout.flush()

if __name__ == '__main__':
    main()
