#!/usr/bin/python3
"""Compares the project's disassembler listing with GNU objdump (Intel syntax).

  x86_objdump.py slots MODE BINFILE OURS
      objdump -D -b binary of BINFILE; OURS holds "offset<TAB>length<TAB>text"
      lines (and a fourth column, the bytes in hexadecimal) for instructions
      decoded at chosen offsets of the file.
  x86_objdump.py elf MODE ELFFILE RANGES OURS
      objdump -d of the ELF file's address ranges RANGES ("start-stop,..." in
      hex, stop excluded); OURS as above with the file's virtual addresses.
  x86_objdump.py symbols ELFFILE MAX PATTERN...
      for each pattern, up to MAX defined functions (nm -S, then nm -D -S):
      "^name" matches name (and name@version), anything else is a substring.
      Prints "name<TAB>start<TAB>size" in hex.

MODE is 32 or 64. Prints one "DIFF<TAB>addr<TAB>kind<TAB>reason<TAB>ours<TAB>objdump"
line per disagreement (kind: length, text, missing), then
"SUMMARY<TAB>compared<TAB>agree<TAB>length<TAB>text" and one
"REASON<TAB>reason<TAB>count" line per reason. The reasons are the known
differences between the tables and objdump:
  extension   data here, an instruction of a later extension to objdump
              (SSE and later, 3DNow!, VMX, VEX; the tables stop at MMX);
  reg16       the register form of an operand whose memory form is 16 bits
              ("mov cx, es"): objdump names the operand-size register;
  jump16      with a 16-bit operand size the target is cut to 16 bits, as the
              processor does, where objdump keeps 32 bits; in 64-bit mode
              objdump reads a 16-bit displacement after 66, which the
              processor ignores;
  jcxz        jcxz/jecxz/jrcxz chosen by operand size rather than address size;
  fwait       objdump folds fwait into the floating-point instruction after it,
              or lists a REX prefix before it on a line of its own;
  segreg      8C/8E with segment register 6 or 7: the operand is empty (the
              templates' rule), objdump writes "?";
  pop8f       8F with a reg field other than 0 is listed as pop;
  prefix66    objdump refuses a 66 prefix that the processor ignores;
  missing     (functions) no objdump instruction starts here: an earlier
              length disagreement;
  unexplained anything else (a fault of the tables or the engine).

Both texts are brought to one form before they are compared. The rules are
the differences of notation between the two listings, not differences of
meaning:
  - "$1F" and "0x1f" are numbers; a number of ours and objdump's agree when
    they are equal modulo 2**k for a width k that holds both (objdump writes
    sign-extended values unsigned: "0xfffffffb" for "-$05");
  - memory operands: objdump's "ds:0x1234" is "[0x1234]"; "*1" and a zero
    displacement are dropped; the "ds:" segment is dropped everywhere;
  - size keywords ("dword ptr") are compared only when both texts have them;
  - jump and call targets: the test names them with their address;
  - objdump's explicit operands of string instructions ("movs DWORD PTR
    es:[edi],DWORD PTR ds:[esi]") become the size suffix ("movsd"), as do
    xlat's; "repz"/"repnz" are "repe"/"repne"; "movabs" is "mov";
  - the first-row floating-point forms "fadd st,st(1)" are written "fadd st(1)";
  - control, debug and test registers "cr0" are written "C0";
  - objdump's "(bad)" and our data lines ("DB $D6  //") agree; a data line
    with a comment ("DB $C4, $00  //les eax, [eax]") is compared by its comment.
"""
import re
import subprocess
import sys

STRING_OPS = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"}
D8_FORMS = {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"}
SIZE_SUFFIX = {"byte": "b", "word": "w", "dword": "d", "qword": "q"}
KEYWORD = re.compile(r"\b(byte|word|dword|qword|tbyte|fword|xmmword|ymmword|zmmword|oword|mmword) ptr\s*")


def run_objdump(args):
    out = subprocess.run(["objdump"] + args, capture_output=True, text=True, check=True).stdout
    insns = []
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$", line)
        if not m:
            continue
        addr = int(m.group(1), 16)
        nbytes = len(m.group(2).split())
        text = m.group(3)
        if text is None and insns:
            # continuation line of a long instruction's bytes
            insns[-1][1] += nbytes
            continue
        insns.append([addr, nbytes, text or ""])
    return {a: (n, t) for a, n, t in insns}


def split_operands(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def number(tok):
    tok = tok.strip()
    neg = tok.startswith("-")
    tok = tok.lstrip("+-")
    if tok.startswith("$"):
        v = int(tok[1:], 16)
    elif tok.startswith("0x"):
        v = int(tok, 16)
    else:
        v = int(tok, 10)
    return -v if neg else v


NUM = r"(?:\$[0-9a-f]+|0x[0-9a-f]+|\d+)"


def canon_memory(body):
    """[terms] -> ('mem', [registers...], number)"""
    terms = re.findall(r"[+-]?[^+-]+", body)
    regs, total = [], 0
    for t in terms:
        s = t.strip()
        sign = -1 if s.startswith("-") else 1
        s = s.lstrip("+-").strip()
        if re.fullmatch(r"[er]iz(\*\d)?", s):
            continue  # objdump's name for "no index register"
        if re.fullmatch(NUM, s):
            total += sign * number(s)
        else:
            s = s.replace("*1", "") if s.endswith("*1") else s
            regs.append(s)
    return regs, total


def canon_operand(op):
    op = op.strip()
    kw = None
    m = KEYWORD.search(op)
    if m:
        kw = m.group(1)
        op = KEYWORD.sub("", op).strip()
    seg = None
    m = re.match(r"^([cdefgs]s):(.*)$", op)
    if m:
        seg, op = m.group(1), m.group(2).strip()
        if not op.startswith("["):
            op = "[" + op + "]"
    if seg == "ds":
        seg = None
    if op.startswith("[") and op.endswith("]"):
        regs, total = canon_memory(op[1:-1])
        return {"kw": kw, "seg": seg, "mem": regs, "num": total}
    op = re.sub(r"\s*<.*>$", "", op)  # objdump's symbol name after a target
    if re.fullmatch(r"[+-]?" + NUM, op):
        return {"kw": kw, "seg": seg, "imm": number(op)}
    m = re.fullmatch(r"(" + NUM + r"):(" + NUM + r")", op)
    if m:
        return {"kw": kw, "seg": seg, "far": (number(m.group(1)), number(m.group(2)))}
    m = re.fullmatch(r"([cdt])r(\d+)", op)
    if m:
        op = m.group(1) + m.group(2)
    return {"kw": kw, "seg": seg, "reg": op.replace(" ", "")}


UNUSED_PREFIX = re.compile(r"^(data16|data32|addr16|addr32|[cdefgs]s|rex(\.[wrxb]+)?|notrack)\s+(?=\S)")
# objdump marks the operand size of these in the mnemonic; the templates do not
SUFFIXED = {"push", "pop", "ret", "retf", "enter", "leave", "iret", "pusha", "popa", "pushf", "popf",
            "call", "jmp", "sgdt", "sidt", "lgdt", "lidt", "lret", "sysret"}


def canon(text, ours):
    text = text.strip().lower()
    if ours and text.startswith("db "):
        comment = text.split("//", 1)[1].strip() if "//" in text else ""
        # only a padded mnemonic in the comment is an instruction (les, lds)
        if not re.match(r"^[a-z][a-z0-9]+ {2,}\S", comment):
            return {"bad": True}
        text = comment
    if not ours:
        text = re.sub(r"\s+#.*$", "", text)
        text = re.sub(r"\s*<[^>]*>\s*$", "", text)
        while UNUSED_PREFIX.match(text):
            text = UNUSED_PREFIX.sub("", text, count=1)
        if "(bad)" in text:
            return {"bad": True}
        if text in ("xchg   ax,ax", "xchg ax,ax"):
            text = "nop"
    words = text.split(None, 1)
    prefixes = []
    while words and words[0] in ("rep", "repe", "repz", "repne", "repnz", "lock") and len(words) > 1:
        prefixes.append({"repz": "repe", "repnz": "repne"}.get(words[0], words[0]))
        words = words[1].split(None, 1)
    if not words:
        return {"mnemonic": " ".join(prefixes), "ops": []}
    mnem = words[0]
    rest = words[1] if len(words) > 1 else ""
    if mnem == "movabs":
        mnem = "mov"
    ops = split_operands(rest)
    if not ours:
        if mnem in STRING_OPS and ops:
            m = KEYWORD.search(ops[0]) or (KEYWORD.search(ops[1]) if len(ops) > 1 else None)
            if m and m.group(1) in SIZE_SUFFIX:
                mnem += SIZE_SUFFIX[m.group(1)]
                ops = []
        elif mnem == "xlat":
            ops = []
        # objdump -d writes branch targets as bare hexadecimal numbers
        if mnem in BRANCHES and len(ops) == 1:
            target = re.sub(r"\s*<.*>$", "", ops[0])
            if re.fullmatch(r"[0-9a-f]+", target):
                ops = ["0x" + target]
        if mnem in D8_FORMS and len(ops) == 2 and ops[0] == "st" and ops[1].startswith("st("):
            ops = ops[1:]
    return {"mnemonic": " ".join(prefixes + [mnem]), "ops": [canon_operand(o) for o in ops]}


def numbers_agree(a, b, width):
    if a == b:
        return True
    for k in (8, 16, 32, 64):
        if k > width:
            break
        if abs(a) < (1 << k) and abs(b) < (1 << k) and (a - b) % (1 << k) == 0:
            return True
    return False


def same_mnemonic(ours, theirs):
    if ours == theirs:
        return True
    o, t = ours.split(" "), theirs.split(" ")
    return (len(o) == len(t) and o[:-1] == t[:-1] and o[-1] in SUFFIXED and t[-1][:-1] == o[-1]
            and t[-1][-1] in "wdlq")


def agree(ours, theirs, width):
    if ours.get("bad") or theirs.get("bad"):
        return bool(ours.get("bad")) and bool(theirs.get("bad"))
    if not same_mnemonic(ours["mnemonic"], theirs["mnemonic"]) or len(ours["ops"]) != len(theirs["ops"]):
        return False
    for o, t in zip(ours["ops"], theirs["ops"]):
        if o["kw"] and t["kw"] and o["kw"] != t["kw"]:
            return False
        if o["seg"] != t["seg"]:
            return False
        if "mem" in o or "mem" in t:
            if "mem" not in o or "mem" not in t or o["mem"] != t["mem"]:
                return False
            if not numbers_agree(o["num"], t["num"], width):
                return False
        elif "imm" in o or "imm" in t:
            if "imm" not in o or "imm" not in t or not numbers_agree(o["imm"], t["imm"], width):
                return False
        elif "far" in o or "far" in t:
            if o.get("far") != t.get("far"):
                return False
        elif o["reg"] != t["reg"]:
            return False
    return True


WIDE = {"ax": ("eax", "rax"), "cx": ("ecx", "rcx"), "dx": ("edx", "rdx"), "bx": ("ebx", "rbx"),
        "sp": ("esp", "rsp"), "bp": ("ebp", "rbp"), "si": ("esi", "rsi"), "di": ("edi", "rdi")}
WIDE.update({"r%dw" % i: ("r%dd" % i, "r%d" % i) for i in range(8, 16)})
BRANCHES = {"jo", "jno", "jb", "jae", "je", "jne", "jbe", "ja", "js", "jns", "jp", "jnp", "jl", "jge", "jle", "jg",
            "jmp", "call", "loop", "loope", "loopne", "jcxz", "jecxz", "jrcxz"}


def opcode_and_modrm(raw, width):
    """The opcode bytes after the prefixes, and the ModRM reg field (or None)."""
    i = 0
    while i < len(raw) and (raw[i] in (0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65)
                            or (width == 64 and 0x40 <= raw[i] <= 0x4F)):
        i += 1
    op = raw[i:i + 1]
    if op == b"\x0f":
        op = raw[i:i + 2]
    reg = (raw[i + len(op)] >> 3) & 7 if i + len(op) < len(raw) else None
    return op, reg, raw[:i]


def explain(co, ct, width, raw):
    """The documented reason for a disagreement, or "unexplained"."""
    op, reg, prefixes = opcode_and_modrm(raw, width)
    if co.get("bad") and not ct.get("bad"):
        return "extension"  # data here: an instruction of a later extension
    if op in (b"\x8c", b"\x8e") and reg is not None and reg > 5:
        return "segreg"  # no segment register 6 or 7: the operand is left empty
    if op == b"\x8f" and reg:
        return "pop8f"  # only 8F /0 is defined; the template reads every form as pop
    if ct.get("bad") and 0x66 in prefixes and not co.get("bad"):
        return "prefix66"  # objdump refuses an operand-size prefix the processor ignores
    if co.get("bad") or ct.get("bad"):
        return "unexplained"
    if co["mnemonic"] == "fwait":
        return "fwait"  # objdump folds fwait into the next instruction, or lists a REX alone
    if width == 64 and 0x66 in prefixes and co["mnemonic"] in BRANCHES:
        return "jump16"  # objdump takes a 16-bit displacement after 66; the processor ignores 66
    if co["mnemonic"] in ("jcxz", "jecxz", "jrcxz") and ct["mnemonic"] in ("jcxz", "jecxz", "jrcxz"):
        return "jcxz"  # the templates pick the register by operand size
    if co["mnemonic"] == ct["mnemonic"] and co["mnemonic"] in BRANCHES and len(co["ops"]) == 1 \
            and "imm" in co["ops"][0] and "imm" in ct["ops"][0] and co["ops"][0]["imm"] == ct["ops"][0]["imm"] & 0xFFFF:
        return "jump16"  # a 16-bit operand size cuts the target to 16 bits
    # a register where the memory form is 16 bits: objdump names the full register
    for i, op in enumerate(co["ops"]):
        if op.get("reg") in WIDE:
            for wide in WIDE[op["reg"]]:
                trial = dict(co, ops=list(co["ops"]))
                trial["ops"][i] = dict(op, reg=wide)
                if agree(trial, ct, width):
                    return "reg16"
    return "unexplained"


def compare(mode, theirs, ours_file):
    width = 64 if mode == "64" else 32
    compared = ok = nlen = ntext = 0
    reasons = {}
    with open(ours_file) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3:
                continue
            addr, length, text = int(parts[0], 16), int(parts[1]), parts[2]
            raw = bytes.fromhex(parts[3]) if len(parts) > 3 else b""
            compared += 1
            if addr not in theirs:
                print("DIFF\t%x\tmissing\tmissing\t%s\t" % (addr, text))
                reasons["missing"] = reasons.get("missing", 0) + 1
                ntext += 1
                continue
            tlen, ttext = theirs[addr]
            co, ct = canon(text, True), canon(ttext, False)
            text_ok = agree(co, ct, width)
            # objdump's length of a "(bad)" is its own choice; ours is the bytes read
            len_ok = tlen == length or (co.get("bad") and ct.get("bad"))
            if text_ok and len_ok:
                ok += 1
                continue
            why = explain(co, ct, width, raw)
            if not len_ok and why not in ("extension", "fwait", "pop8f", "jump16"):
                why = "unexplained"
            reasons[why] = reasons.get(why, 0) + 1
            if not len_ok:
                nlen += 1
                print("DIFF\t%x\tlength\t%s\t%d %s\t%d %s" % (addr, why, length, text, tlen, ttext))
            else:
                ntext += 1
                print("DIFF\t%x\ttext\t%s\t%s\t%s" % (addr, why, text, ttext))
    print("SUMMARY\t%d\t%d\t%d\t%d" % (compared, ok, nlen, ntext))
    for why in sorted(reasons):
        print("REASON\t%s\t%d" % (why, reasons[why]))


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "slots":
        mode, binfile, ours = sys.argv[2], sys.argv[3], sys.argv[4]
        arch = "i386:x86-64" if mode == "64" else "i386"
        theirs = run_objdump(["-D", "-b", "binary", "-m", arch, "-M", "intel", binfile])
        compare(mode, theirs, ours)
    elif len(sys.argv) >= 6 and sys.argv[1] == "elf":
        mode, elf, ranges, ours = sys.argv[2:6]
        theirs = {}
        for r in ranges.split(","):
            start, stop = r.split("-")
            theirs.update(run_objdump(["-d", "-M", "intel", "--start-address=0x" + start,
                                       "--stop-address=0x" + stop, elf]))
        compare(mode, theirs, ours)
    elif len(sys.argv) >= 5 and sys.argv[1] == "symbols":
        elf, limit, patterns = sys.argv[2], int(sys.argv[3]), sys.argv[4:]
        symbols = {}
        for flags in (["-S", "--defined-only"], ["-D", "-S", "--defined-only"]):
            out = subprocess.run(["nm"] + flags + [elf], capture_output=True, text=True).stdout
            for line in out.splitlines():
                f = line.split()
                if len(f) == 4 and f[2] in "tTiW" and int(f[1], 16) > 0:
                    symbols.setdefault(f[3], (int(f[0], 16), int(f[1], 16)))
        for pattern in patterns:
            if pattern.startswith("^"):
                hits = [n for n in symbols if n == pattern[1:] or n.startswith(pattern[1:] + "@")]
            else:
                hits = [n for n in symbols if pattern in n]
            for name in sorted(hits)[:limit]:
                print("%s\t%x\t%x" % (name, symbols[name][0], symbols[name][1]))
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
