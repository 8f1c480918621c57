#!/usr/bin/python3
"""Checks that every #include of the project follows the layer table below.

usage: check_layers.py [ROOT]

Each folder of the table is a layer; a file may include files of its own folder
and of the folders its row lists, nothing else of the project. Tests (files
below a subsystem's tests/ or test_support/) may include their whole subsystem,
whatever it may include, tools/testsupport and the test_support folders of
those. Qt headers (<Q...>) belong to platform/qt alone (and to the benchmarks,
which may measure the layer against Qt itself; no program links them). No two
modules (a header with its source file) may include each other, directly or
through others, even inside one folder: every group of modules that reach each
other fails unless all its members are in CYCLES_TOLERATED, whatever order the
files are walked in. Exits 1 and lists every offending include.
"""

import os
import re
import sys

PLATFORM = ["platform/base", "platform/gdi", "platform/objects", "platform/win", "platform/ui", "platform/qt"]

# Which folders each folder may include, besides itself. Lower layers first.
# Inside workbook/ the subfolders are layers of their own, lowest first:
#   common (errors, strings, lists, rectangles) -- container (compound file)
#   -- records (record stream, encryption, byte reading) -- formulas (compiler,
#   decoder, link table) -- model (items, cells, ..., sheets, workbook)
#   -- file (reader, writer, file facade, drawings).
# Formulas sit below the model: the model's validations and workbook use the
# compiler, the decoder and the link table, and formulas need nothing of it.
LAYERS = {
    "platform/base": [],
    "platform/gdi": ["platform/base"],
    # The object model and form files need no windows; the window system needs no components.
    "platform/objects": ["platform/base"],
    "platform/win": ["platform/gdi", "platform/base"],
    "platform/ui": ["platform/win", "platform/objects", "platform/gdi", "platform/base"],
    "platform/qt": ["platform/ui", "platform/win", "platform/objects", "platform/gdi", "platform/base"],
    "core": ["platform/base"],
    "workbook/common": ["platform/base"],
    "workbook/container": ["platform/base"],
    "workbook/records": ["workbook/container", "workbook/common", "platform/base"],
    "workbook/formulas": ["workbook/records", "workbook/common", "platform/base"],
    "workbook/model": ["workbook/formulas", "workbook/records", "workbook/common", "platform/base"],
    "workbook/file": ["workbook/model", "workbook/formulas", "workbook/records", "workbook/container",
                      "workbook/common", "platform/base"],
    "kit": ["platform/ui", "platform/win", "platform/objects", "platform/gdi", "platform/base"],
    # The dialogs both programs show; neither program's folder holds them, so that neither knows the other.
    "shared_dialogs": ["core", "kit"] + PLATFORM,
    "tracing": ["platform/base"],
    "reporting": ["tracing", "platform/win", "platform/gdi", "platform/base"],
    "crossing": ["core", "workbook", "kit", "shared_dialogs"] + PLATFORM,
    "span": ["core", "kit", "shared_dialogs", "crossing", "tracing", "reporting"] + PLATFORM,
    # Helpers of the test executables; only tests may include them.
    "tools/testsupport": PLATFORM,
    # Programs that work on the tracing library's data.
    "tools/tracing": ["tracing", "platform/base"],
    # Benchmarks measure any library; no program links them.
    "bench": ["core", "workbook", "kit", "shared_dialogs", "tracing", "reporting", "crossing", "span"] + PLATFORM,
}

# Folders outside platform/qt that may include Qt headers.
QT_ALLOWED = ("platform/qt/", "bench/")

# Modules that still include each other, and why: a cycle is tolerated only when every module on it is
# listed here. The object model, the filer, the streams, the lists, the type information, the
# resource store and the class builder refer to each other as the units of the class library they
# follow do.
CYCLES_TOLERATED = {
    "platform/objects/" + m for m in
    ("object", "filer", "resources", "typinfo", "lists", "streams", "classbuilder")
}

# Layers whose tests may include more than the code: they show the library's windows on the Qt host.
TESTS_ALSO = {
    "reporting": ["platform/qt", "platform/ui", "platform/objects"],
    # The kit's Xvfb suite drags real tabs and panels in a demo form on the Qt host.
    "kit": ["platform/qt"],
}

# Subsystems whose subfolders are layers in the order given, lowest first: a subfolder may include the
# subfolders before it (and what its subsystem may include), never one after it; files at the top of the
# subsystem may include any of its subfolders.
SUBFOLDER_ORDER = {
    # base: the shared value types; services: themes, versions, monitors, blinking, frame controller;
    # graphics: colours, gradients, frames and glyphs; then the controls, simplest first.
    "kit": ["base", "services", "graphics", "panels", "popups", "buttons", "labels", "edits", "radiogroup",
            "toolbar", "tabs", "grids", "flat"],
    # Helpers and options first; the exception processing above everything it gathers; the start-up last.
    "tracing": ["util", "options", "modules", "hooking", "disasm", "threads", "stacks", "debuginfo",
                "exceptions", "leaks", "pipeline", "watchdog", "startup"],
    # The report's parts first, then what writes, shows and sends it.
    "reporting": ["zip", "png", "system", "report", "log", "assembler", "artefacts", "screenshot", "web",
                  "delivery", "dialogs", "application", "program"],
    # The windows' parts first, the main window and the program's start-up last.
    "crossing": ["dialogs", "climate", "catalogue", "editors", "reports", "import", "sketch", "app", "program"],
}
for _subsystem, _order in SUBFOLDER_ORDER.items():
    for _i, _sub in enumerate(_order):
        LAYERS[f"{_subsystem}/{_sub}"] = [f"{_subsystem}/{s}" for s in _order[:_i]] + LAYERS[_subsystem]

# The report library's dialog program starts the Qt host, as every program's main does; the library itself
# never includes it.
LAYERS["reporting/program"] = LAYERS["reporting/program"] + ["platform/qt"]
# The glue a program on the class library registers (its report and GUI services, the application's
# exception handler): the one part of the library that knows the class library's application and forms.
LAYERS["reporting/application"] = LAYERS["reporting/application"] + ["platform/ui", "platform/objects"]

# Subsystems: a subsystem's tests/, test_support/ and fuzz/ folders belong to it.
SUBSYSTEMS = PLATFORM + ["core", "workbook", "kit", "shared_dialogs", "tracing", "reporting", "crossing", "span"]
# Subsystems whose subfolders are layers of their own.
LAYERED = {"workbook"} | set(SUBFOLDER_ORDER)

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Qt?[A-Z]")


def folder_of(path):
    """The subsystem, the layer folder and the role ('code', 'test', 'fuzz') of a file path."""
    subsystem = next((s for s in sorted(SUBSYSTEMS, key=len, reverse=True)
                      if path.startswith(s + "/")), None)
    if subsystem is None:
        if path.startswith("tools/testsupport/"):
            return "tools/testsupport", "tools/testsupport", "test"
        if path.startswith("bench/"):
            return None, "bench", "code"
        parts = path.split("/")
        if parts[0] == "tools" and len(parts) > 2:
            return None, "tools/" + parts[1], "code"  # a program among the tools: it must be in the table
        return None, None, "code"
    rest = path[len(subsystem) + 1:].split("/")
    if rest[0] in ("tests", "test_support"):
        return subsystem, subsystem, "test"
    if rest[0] == "fuzz":
        return subsystem, subsystem, "fuzz"
    if subsystem in LAYERED:
        if len(rest) == 1:
            return subsystem, subsystem, "code"  # a file at the top of a layered subsystem
        return subsystem, subsystem + "/" + rest[0], "code"
    return subsystem, subsystem, "code"


def covers(folder, target):
    """Whether `target` (a file path) lies in `folder`, or in any layer of it."""
    return target == folder or target.startswith(folder + "/")


def allowed_folders(subsystem, folder, role):
    if role in ("test", "fuzz"):
        # The whole subsystem and whatever any of its layers may include.
        own = [f for f in LAYERS if f == subsystem or f.startswith(subsystem + "/")] or [subsystem]
        result = {subsystem}
        for f in own:
            result.update(LAYERS.get(f, []))
        result.update(TESTS_ALSO.get(subsystem, []))
        return result
    return {folder, *LAYERS.get(folder, [])}


def is_test_only(target):
    if target.startswith("tools/testsupport/"):
        return True
    return any(target.startswith(s + "/tests/") or target.startswith(s + "/test_support/") for s in SUBSYSTEMS)


def check(root):
    errors = []
    graph = {}
    for top in sorted(set(f.split("/")[0] for f in list(LAYERS) + SUBSYSTEMS)):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith((".", "build")))
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                subsystem, folder, role = folder_of(rel)
                if folder is None:
                    continue  # scripts at the top of tools/
                if role == "code" and folder not in LAYERS:
                    errors.append(f"{rel}: folder {folder} is not in the layer table")
                    continue
                allowed = allowed_folders(subsystem, folder, role)
                module = os.path.splitext(rel)[0]
                graph.setdefault(module, [])
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        where = f"{rel}:{number}"
                        if kind == "<":
                            if QT_HEADER.match(target) and not rel.startswith(QT_ALLOWED):
                                errors.append(f"{where}: includes the Qt header <{target}> outside platform/qt")
                            continue
                        if "/" not in target:
                            continue  # a file beside it
                        if os.path.splitext(target)[0] != module:
                            graph[module].append(os.path.splitext(target)[0])
                        if is_test_only(target):
                            if role not in ("test", "fuzz"):
                                errors.append(f"{where}: includes the test-only {target}")
                            elif target.startswith("tools/testsupport/"):
                                continue
                            else:
                                owner = next(s for s in SUBSYSTEMS if target.startswith(s + "/"))
                                if owner != subsystem and owner not in allowed:
                                    errors.append(f"{where}: includes {target}, test support of {owner}")
                            continue
                        if not any(covers(a, target) for a in allowed):
                            errors.append(f"{where}: includes {target}; {folder} may include only "
                                          + (", ".join(sorted(allowed - {folder})) or "nothing of the project")
                                          + " besides itself")
    errors.extend(find_cycles(graph))
    return errors


def strongly_connected(graph):
    """The strongly connected components of `graph` (Tarjan's algorithm, without recursion): two modules share a
    component exactly when each reaches the other, so every include cycle lies inside one component whatever
    order the files are walked in."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(graph[root]))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in graph:
                    continue
                if nxt not in index:
                    index[nxt] = low[nxt] = len(index)
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(graph[nxt])))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def cycle_through(graph, start, members):
    """A shortest include cycle from `start` back to itself inside `members`, as a list of modules."""
    previous = {}
    queue = [start]
    for node in queue:
        for nxt in graph.get(node, []):
            if nxt not in members:
                continue
            if nxt == start:
                path = [node]
                while path[-1] != start:
                    path.append(previous[path[-1]])
                return path[::-1] + [start]
            if nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return [start]


def find_cycles(graph):
    """One message per group of modules that include each other (directly or through others) when one of them
    is not in CYCLES_TOLERATED; a cycle among tolerated modules alone passes."""
    errors = []
    for component in strongly_connected(graph):
        if len(component) < 2:
            continue
        outside = [m for m in component if m not in CYCLES_TOLERATED]
        if not outside:
            continue
        members = set(component)
        for module in outside:
            errors.append("include cycle: " + " -> ".join(cycle_through(graph, module, members))
                          + (f" (one group of {len(component)} modules)" if len(component) > 2 else ""))
    return errors


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    errors = check(root)
    for e in errors:
        print(e)
    if errors:
        print(f"layer check: {len(errors)} include(s) break the layer table")
        return 1
    print("layer check: every include follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
