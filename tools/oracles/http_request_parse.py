#!/usr/bin/python3
"""Reads a raw HTTP request as a server received it and lists what it holds.

http_request_parse.py REQUEST OUTDIR prints tab-separated lines:
  LINE <request line>
  HEADER <name> <value>                  every request header, in order
  AUTH <user:password>                   the decoded Basic Authorization, if any
  BODY <length>
  PART <n> <name> <filename or -> <content type> <file>
                                         multipart bodies (Python's email parser), the payload in <file>
  FIELD <name> <value>                   url-encoded bodies (urllib.parse); in names and values of
                                         FIELD and QUERY, CR, LF, TAB and backslash are written \\r \\n \\t \\\\
  QUERY <name> <value>                   the query of the request target (urllib.parse)
  DEFECTS <count>
"""
import base64, email.parser, email.policy, os, sys, urllib.parse

def esc(text):
    # Field values may hold line breaks and tabs: written as \\r, \\n, \\t and \\\\.
    return text.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n').replace('\t', '\\t')

def main():
    path, out = sys.argv[1], sys.argv[2]
    raw = open(path, 'rb').read()
    head, _, body = raw.partition(b'\r\n\r\n')
    lines = head.decode('latin-1').split('\r\n')
    print('LINE\t%s' % lines[0])
    target = lines[0].split(' ')[1] if len(lines[0].split(' ')) > 1 else ''
    for k, v in urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query, keep_blank_values=True, encoding='latin-1'):
        print('QUERY\t%s\t%s' % (esc(k), esc(v)))
    headers = []
    for line in lines[1:]:
        name, _, value = line.partition(':')
        headers.append((name, value.strip()))
        print('HEADER\t%s\t%s' % (name, value.strip()))
    get = lambda n: next((v for k, v in headers if k.lower() == n.lower()), '')
    auth = get('Authorization')
    if auth.startswith('Basic '):
        print('AUTH\t%s' % base64.b64decode(auth[6:]).decode('latin-1'))
    print('BODY\t%d' % len(body))
    ctype = get('Content-Type')
    if ctype.startswith('multipart/'):
        msg = email.parser.BytesParser(policy=email.policy.compat32).parsebytes(
            b'Content-Type: ' + ctype.encode() + b'\r\n\r\n' + body)
        defects = len(msg.defects)
        for n, part in enumerate(msg.get_payload()):
            defects += len(part.defects)
            target = os.path.join(out, 'part-%d' % n)
            with open(target, 'wb') as f:
                f.write(part.get_payload(decode=True) or b'')
            print('PART\t%d\t%s\t%s\t%s\t%s' % (n, part.get_param('name', header='content-disposition'),
                                               part.get_filename() or '-', part.get_content_type(), target))
        print('DEFECTS\t%d' % defects)
    elif ctype == 'application/x-www-form-urlencoded':
        for k, v in urllib.parse.parse_qsl(body.decode('latin-1'), keep_blank_values=True, encoding='latin-1'):
            print('FIELD\t%s\t%s' % (esc(k), esc(v)))

main()
