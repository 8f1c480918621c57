#!/usr/bin/python3
"""A fake bug tracker on the loopback interface for the tracker-sender tests.

No real tracker is packaged for Debian, so this serves fixture pages that carry
the markers the senders look for, one tracker at a time (--kind mantis,
bugzilla or fogbugz, under /<kind>/), in the state the test asks for:

  new          the search finds nothing: a new report is filed
  existing     the search finds report 123 whose summary counter stands at 41
  limit        as existing, with the counter at 9999
  closed       as existing, and the report is closed
  badlogin     the login is refused (the page lacks the logged-in marker)
  forbidden    the login is answered with the status 403 Forbidden (bugzilla)
  badproject   the project cannot be selected / the new-report form is missing
  badsearch    the search page lacks its marker
  badinsert    the new report is refused
  badmodify    the update is refused

The login is --user/--password; after it a session cookie is set, and any later
request without that cookie gets a plain page without markers. Prints
"READY <port>", serves until standard input closes, then prints one
"REQUEST <file>" line per request (the raw request as received) and ends.
"""
import argparse, threading, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from request_spool import RequestSpool

COOKIE = 'TRACKERSESSION=s355ion'

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kind', required=True)
    ap.add_argument('--state', default='new')
    ap.add_argument('--user', default='reporter')
    ap.add_argument('--password', default='secret')
    ap.add_argument('--spool', required=True)
    a = ap.parse_args()
    spool = RequestSpool(a.spool)
    record = spool.record
    counter = '9999' if a.state == 'limit' else '41'
    summary = '[v1.0 - %s]: 1A2B (EAccessViolation)' % counter

    def page(title, body):
        return '<html><head><title>%s</title></head><body>\n%s\n</body></html>' % (title, body)

    def mantis(h, doc, q, f):
        if doc == 'login.php':
            if f.get('username') == a.user and f.get('password') == a.password and a.state != 'badlogin':
                return h.redirect('login_select_proj_page.php', cookie=True)
            return h.redirect('login_page.php?error=1')
        if doc == 'login_page.php':
            return h.html(page('Login', '<form action="login.php"><input name="username"></form>'))
        if doc == 'login_select_proj_page.php':
            return h.html(page('Select', '<select name="project_id"><option value="1">Other</option>'
                                         '<option value="7">Line Tools</option></select>'))
        if doc == 'set_project.php':
            return h.redirect('my_view_page.php?p=' + f.get('project_id', ''))
        if doc == 'my_view_page.php':
            chosen = q.get('p') == '7' and a.state != 'badproject'
            options = '<option value="7" selected>Line Tools</option>' if chosen else '<option value="1">Other</option>'
            return h.html(page('My view', '<select name="project_id">%s</select>'
                                          '<a href="bug_report_page.php">Report</a>' % options))
        if doc == 'view_all_set.php':
            return h.redirect('view_all_bug_page.php')
        if doc == 'view_all_bug_page.php':
            if a.state == 'badsearch':
                return h.html(page('Error', 'APPLICATION ERROR'))
            found = '<a href="bug_update_page.php?bug_id=123">edit</a>' if a.state in ('existing', 'limit', 'closed', 'badmodify') else ''
            return h.html(page('View', '<input type="submit" name="reset_query_button" value="Reset">' + found))
        if doc == 'bug_report_advanced_page.php':
            return h.html(page('Report', '''<form method="post" enctype="multipart/form-data" action="bug_report.php">
<input type="hidden" name="m_id" value="0"/>
<input type="hidden" name="project_id" value="7"/>
<select name="handler_id"><option value="0"></option><option value="12">Ann Dev</option></select>
<select name="category"><option value="1">General</option><option value="4">Reports</option></select>
<select name="severity"><option value="10">feature</option><option value="70" selected="selected">crash</option></select>
<select name="priority"><option value="30" selected>normal</option></select>
<input type="text" name="platform" value="x86-64"/>
<input type="hidden" name="report_stay" value="1"/>
<input type="hidden" name="bug_report_token" value="tok-77"/>
<select name="category_id"><option value="4">Reports</option></select>
<input name="file" type="file" size="40"/>
</form>'''))
        if doc == 'bug_report.php':
            if a.state == 'badinsert':
                return h.html(page('Error', 'APPLICATION ERROR #11'))
            return h.html(page('Done', 'Operation successful. <a href="view.php?id=124">View</a>'))
        if doc == 'bug_update_page.php':
            status = '80' if a.state == 'closed' else '50'
            return h.html(page('Update', '''<form method="post" action="bug_update.php">
<input type="hidden" name="update_mode" value="1"/>
<select name="category"><option value="4" selected>Crash reports</option></select>
<select name="severity"><option value="70" selected>crash</option></select>
<select name="reproducibility"><option value="10" selected>always</option></select>
<select name="reporter_id"><option value="3" selected>reporter</option></select>
<select name="view_state"><option value="10" selected>public</option></select>
<select name="handler_id"><option value="12" selected>Ann Dev</option></select>
<select name="priority"><option value="30" selected>normal</option></select>
<select name="status"><option value="%s" selected>status</option></select>
<select name="resolution"><option value="" selected></option></select>
<input type="text" name="summary" value="%s"/>
<textarea name="description">Old text</textarea>
<textarea name="additional_information"></textarea>
<textarea name="bugnote_text"></textarea>
<input type="hidden" name="bug_update_token" value="tok-88"/>
</form>''' % (status, summary)))
        if doc == 'bug_update.php':
            if a.state == 'badmodify':
                return h.html(page('Error', 'APPLICATION ERROR #12'))
            return h.redirect('view.php?id=123')
        if doc == 'view.php':
            return h.html(page('View', '<a href="view.php?id=123">123</a>'))
        return h.html(page('Unknown', 'nothing here'), 404)

    def bugzilla(h, doc, q, f):
        if doc == 'enter_bug.cgi' and h.command == 'POST':
            if a.state == 'forbidden':
                return h.html(page('Forbidden', 'Access denied'), 403)
            if f.get('Bugzilla_login') == a.user and f.get('Bugzilla_password') == a.password and a.state != 'badlogin':
                return h.html(page('Enter', '<a href="index.cgi?logout=1">Log out</a>'), cookie=True)
            return h.html(page('Login', 'Invalid login or password'))
        if doc == 'buglist.cgi':
            if a.state == 'badsearch':
                return h.html(page('Error', 'bad query'))
            found = '<a href="show_bug.cgi?id=123">123</a>' if a.state in ('existing', 'limit', 'closed', 'badmodify') else ''
            return h.html(page('Bug list', '<a href="query.cgi?format=advanced">Edit search</a>' + found))
        if doc == 'enter_bug.cgi':
            if a.state == 'badproject':
                return h.html(page('Enter', 'choose a product'))
            return h.html(page('Enter', '''<form name="Create" action="post_bug.cgi" method="post">
<input type="hidden" name="product" value="Line Tools">
<select name="version"><option value="0.9">0.9</option><option value="1.0">1.0</option></select>
<select name="component"><option value="Reports">Reports</option></select>
<script>var components = new Array(1); components[0] = "Reports";</script>
<select name="rep_platform"><option value="PC" selected>PC</option></select>
<select name="op_sys"><option value="Linux" selected>Linux</option></select>
<select name="priority"><option value="P2" selected>P2</option></select>
<select name="bug_severity"><option value="critical" selected>critical</option></select>
<select name="target_milestone"><option value="---" selected>---</option></select>
<input type="hidden" name="bug_status" value="NEW">
<input name="qa_contact" value="qa@example.test">
<input name="estimated_time" value="0.0">
<input name="keywords" value="crash">
</form>'''))
        if doc == 'post_bug.cgi':
            if a.state == 'badinsert':
                return h.html(page('Error', 'You must enter a summary'))
            return h.html(page('Bug 124 Submitted', '<a href="show_bug.cgi?id=124">Bug 124</a>'
                                                    '<form><input type="hidden" name="id" value="124"></form>'))
        if doc == 'attachment.cgi':
            return h.html(page('Attachment', '<a href="attachment.cgi?id=9">Attachment 9</a> added'))
        if doc == 'show_bug.cgi':
            reopen = '<input type="radio" name="knob" value="reopen">' if a.state == 'closed' else ''
            return h.html(page('Bug 123', '''<form name="changeform" method="post" action="process_bug.cgi">
<input type="hidden" name="delta_ts" value="2026-12-01 10:00:00">
<input type="hidden" name="longdesclength" value="3">
<input type="hidden" name="id" value="123">
<input type="hidden" name="token" value="tok-99">
<input name="short_desc" value="%s">
<select id="component" name="component"><option value="Reports" selected>Reports</option></select>
<select name="product"><option value="Line Tools" selected>Line Tools</option></select>
<select name="version"><option value="1.0" selected>1.0</option></select>
<textarea name="comment"></textarea>
<input type="hidden" name="form_name" value="process_bug">
%s
</form>''' % (summary, reopen)))
        if doc == 'process_bug.cgi':
            if a.state == 'badmodify':
                return h.html(page('Error', 'Mid-air collision'))
            return h.html(page('Bug 123 processed', 'Changes submitted for <a href="show_bug.cgi?id=123">bug 123</a>'))
        return h.html(page('Unknown', 'nothing here'), 404)

    def fogbugz(h, doc, q, f):
        v = dict(q)
        v.update(f)
        if v.get('pre') == 'preLogon':
            if v.get('sPerson') == a.user and v.get('sPassword') == a.password and a.state != 'badlogin':
                return h.html(page('FogBugz', '<a href="default.asp?pre=preLogOff">Log off</a>'), cookie=True)
            return h.html(page('FogBugz', 'Incorrect password'))
        if v.get('pre') == 'preSearch':
            if a.state == 'badsearch':
                return h.html(page('FogBugz', 'no search'))
            found = '<a href="default.asp?pg=pgEditBug&amp;command=view&amp;ixBug=55">55</a>' if a.state in ('existing', 'limit', 'closed', 'badmodify') else ''
            return h.html(page('FogBugz', '<a href="default.asp?pg=pgList&amp;searchFor=x">again</a>' + found))
        if v.get('pre') == 'preSubmitBug':
            if (a.state == 'badinsert' and v.get('command') == 'new') or (a.state == 'badmodify' and v.get('command') == 'edit'):
                return h.html(page('FogBugz', 'refused'))
            return h.html(page('FogBugz', '<a href="default.asp?command=resolve&amp;ixBug=55">Resolve</a>'))
        if v.get('command') == 'new':
            return h.html(page('New case', '''<a href="default.asp?pre=preSubmitBug&sActionToken=tokNew42">x</a>
<form method="post" enctype="multipart/form-data">
<input type="hidden" name="command" value="new">
<input type="hidden" name="dtTimeStamp" value="12/12/2026">
<input type="hidden" name="ixBug" value="0">
<input type="hidden" name="ixBugEventLatest" value="0">
<select name="ixProject"><option value="1">Inbox</option><option value="3">Line Tools</option></select>
<select name="ixArea"><option value="8">Line Tools: Misc</option><option value="9">Line Tools: Reports</option></select>
<select name="ixPersonAssignedTo"><option value="2" selected>Up For Grabs</option><option value="5">Ann Dev</option></select>
<select name="ixCategory"><option value="1" selected>Bug</option></select>
<select name="ixFixFor"><option value="1" selected>Undecided</option></select>
<input type="text" name="sComputer" value="">
<input type="hidden" name="dblTimeStamp" value="46000.5">
</form>'''))
        if v.get('command') == 'edit':
            notes = '<a href="default.asp?pg=pgEditReleaseNotes&amp;ixBug=55">notes</a>' if a.state == 'closed' else ''
            return h.html(page('Edit case', '''<a href="default.asp?pre=preSubmitBug&sActionToken=tokEd77">x</a>
<form method="post">
<input type="hidden" name="command" value="edit">
<input type="hidden" name="dtTimeStamp" value="12/12/2026">
<input name="sTitle" value="%s">
<select name="ixProject"><option value="3" selected>Line Tools</option></select>
<select name="ixPriority"><option value="3" selected>3</option></select>
<textarea name="sEvent"></textarea>
<input type="submit" name="OK" value="OK">
%s
</form>''' % (summary, notes)))
        return h.html(page('Unknown', 'nothing here'), 404)

    flows = {'mantis': mantis, 'bugzilla': bugzilla, 'fogbugz': fogbugz}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *args):
            pass

        def send(self, code, body, headers):
            data = body.encode('utf-8')
            self.send_response(code)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header('Content-Type', 'text/html; charset=utf-8')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def cookie_headers(self, cookie):
            return [('Set-Cookie', COOKIE + '; Path=/')] if cookie else []

        def html(self, body, code=200, cookie=False):
            self.send(code, body, self.cookie_headers(cookie))

        def redirect(self, location, cookie=False):
            self.send(302, 'moved', [('Location', location)] + self.cookie_headers(cookie))

        def handle_any(self):
            length = int(self.headers.get('Content-Length') or 0)
            body = self.rfile.read(length) if length else b''
            head = self.requestline + '\r\n' + ''.join('%s: %s\r\n' % kv for kv in self.headers.items())
            record(head.encode('latin-1') + b'\r\n' + body)
            url = urllib.parse.urlsplit(self.path)
            prefix = '/%s/' % a.kind
            if not url.path.startswith(prefix):
                return self.html(page('Unknown', 'wrong root'), 404)
            doc = url.path[len(prefix):]
            q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            f = {}
            ctype = self.headers.get('Content-Type', '')
            if ctype.startswith('application/x-www-form-urlencoded'):
                f = dict(urllib.parse.parse_qsl(body.decode('latin-1'), keep_blank_values=True, encoding='latin-1'))
            elif ctype.startswith('multipart/'):
                import email.parser, email.policy
                msg = email.parser.BytesParser(policy=email.policy.compat32).parsebytes(
                    b'Content-Type: ' + ctype.encode() + b'\r\n\r\n' + body)
                for part in msg.get_payload():
                    name = part.get_param('name', header='content-disposition')
                    if part.get_filename() is None and name not in f:
                        f[name] = (part.get_payload(decode=True) or b'').decode('latin-1')
            is_login = (doc in ('login.php', 'login_page.php') or (a.kind == 'bugzilla' and doc == 'enter_bug.cgi' and self.command == 'POST')
                        or f.get('pre') == 'preLogon')
            if not is_login and COOKIE not in (self.headers.get('Cookie') or ''):
                return self.html(page('Please log in', 'session expired'))
            return flows[a.kind](self, doc, q, f)

        do_GET = do_POST = handle_any

    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    spool.serve_until_stdin_closes(server.server_address[1])

main()
