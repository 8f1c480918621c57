#!/usr/bin/python3
"""Parses a mail with Python's email package and lists what it holds.

mail_parse.py MESSAGE OUTDIR prints tab-separated lines:
  HEADER <name> <value>                 every top-level header, in order
  MULTIPART <content type> <boundary>
  PART <n> <content type> <filename or -> <transfer encoding> <file>
                                        every part, its decoded payload written to <file>
  DEFECTS <count>                       defects the parser found in the whole message
"""
import email, email.policy, os, sys

def main():
    path, out = sys.argv[1], sys.argv[2]
    with open(path, 'rb') as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    for name, value in msg.items():
        print('HEADER\t%s\t%s' % (name, ' '.join(value.split())))
    print('MULTIPART\t%s\t%s' % (msg.get_content_type(), msg.get_boundary()))
    defects = 0
    for n, part in enumerate(msg.walk()):
        defects += len(part.defects)
        if n == 0:
            continue
        target = os.path.join(out, 'part-%d' % n)
        with open(target, 'wb') as f:
            f.write(part.get_payload(decode=True) or b'')
        print('PART\t%d\t%s\t%s\t%s\t%s' % (n, part.get_content_type(), part.get_filename() or '-',
                                           part.get('Content-Transfer-Encoding', '-'), target))
    print('DEFECTS\t%d' % defects)

if __name__ == '__main__':
    main()
