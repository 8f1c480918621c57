"""Writes the options stream of the tracing library's default module options,
built straight from the published field table (order and widths) and the
defaults of every field, independently of the C++ code.

usage: tracing_options_golden.py TEXTS_JSON OUT_FILE [SENDER]
TEXTS_JSON holds the 158 default texts ("texts": index -> text; a missing
index has the empty default). SENDER is the default sender address.
"""
import json
import struct
import sys

texts_json, out_file = sys.argv[1], sys.argv[2]
sender = sys.argv[3] if len(sys.argv) > 3 else "telvanlog@localhost"
texts = json.load(open(texts_json, encoding="utf-8"))["texts"]

template = "\r\n".join([
    "<html>",
    "  <head>",
    "  </head>",
    "  <body TopMargin=10 LeftMargin=10>",
    '    <table width="100%" border="0">',
    "      <tr>",
    "        <td nowrap>",
    '          <font face="Lucida Console, Courier" size="2">',
    "            <%HTML_TAG%>",
    "          </font>",
    "        </td>",
    "      </tr>",
    "    </table>",
    "  </body>",
    "</html>",
])


def text(s):
    b = s.encode("utf-8")
    if len(b) > 1 and b.find(b"\r\n") == len(b) - 2:
        b = b[:-2]
    return struct.pack("<i", len(b)) + bytes(x ^ 0x3D for x in b)


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def i32(v): return struct.pack("<i", v)


fields = [
    u8(0),            # 1 LogSwitch false
    u8(1),            # 2 FiltersEnabled true
    u8(48),           # 3 LogFlags bits 4, 5
    u8(0),            # 4 ReportInMailBody false
    u8(1),            # 5 KeepLogFile true
    u8(0),            # 6 InitialTab 0
    u8(0),            # 7 FreezeDetection false
    i32(60),          # 8 FreezeSeconds
    text(sender),     # 9 MailSenderAddress
    text(""),         # 10 MailServerHost
    u16(25),          # 11 MailServerPort
    text(""),         # 12 MailServerUser
    text(""),         # 13 MailServerUserPassword
    u8(2),            # 14 TerminateButtonMode restart
    i32(32),          # 15 MaxLogEntries
    i32(3),           # 16 TerminateButtonAfter
    text(""),         # 17 MailRecipients
    text(""),         # 18 MailSubjectText
    u8(0),            # 19 MailMode none
    b"\xff" * 6,      # 20 ReportFields: all 48 set
    text(""),         # 21 LogLocation
    u8(0),            # 22 WebMode none
    text(""),         # 23 WebAddress
    text(""),         # 24 WebUser
    text(""),         # 25 WebUserPassword
    i32(0),           # 26 WebPortNumber
    text(""),         # 27 ExtraAttachments
    u16(81),          # 28 SendFlags bits 0, 4, 6
    u16(399),         # 29 DialogFlags bits 0-3, 7, 8
    i32(0),           # 30 DialogAutoCloseSeconds
    text(""),         # 31 SupportLink
    text(template),   # 32 WebPageTemplate
    u8(15),           # 33 StackFlags bits 0-3
    u16(88),          # 34 BehaviourFlags bits 3, 4, 6
    u8(30),           # 35 LeakFlags bits 1-4
    u8(2),            # 36 CrashLoopAction restart
    i32(10),          # 37 CrashLoopCount
    i32(1),           # 38 CrashLoopMinutes
    u8(1),            # 39 BuildOptions bit 0
    u8(2),            # 40 DialogKind dkMsStyle
    text(""),         # 41 ProxyHost
    text(""),         # 42 ProxyUser
    text(""),         # 43 ProxyUserPassword
    u16(8080),        # 44 ProxyPortNumber
    text(""), text(""), text(""), text(""), text(""), text(""),  # 45-50 tracker fields
    text(""),         # 51 ArchivePassword
    i32(0),           # 52 no filters (53 is empty)
    text(""),         # 54 MailBodyText
]
fields += [text(texts.get(str(i), "")) for i in range(158)]  # 55
fields.append(text("English"))                                 # 56
open(out_file, "wb").write(b"".join(fields))
