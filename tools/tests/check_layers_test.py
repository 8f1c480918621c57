#!/usr/bin/python3
"""Tests of the layer check's cycle rule on small trees written to a temporary folder: a cycle is tolerated
only when all its modules are among the object model's units, whatever order the files are walked in."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(SOURCE, "tools", "check_layers.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import check_layers  # noqa: E402


def include(*modules):
    return "".join(f'#include "{m}.h"\n' for m in modules)


class Tree:
    """A throwaway source tree: files written by relative path, the check run on it."""

    def __init__(self, test):
        self.root = tempfile.mkdtemp(prefix="layer_check_")
        test.addCleanup(shutil.rmtree, self.root)

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def run(self):
        """The exit code and output of the script itself on the tree."""
        done = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)
        return done.returncode, done.stdout


OBJ = "platform/objects/"


def object_model(tree):
    """The tolerated circle of the object model in miniature: object.cpp needs the filer, the filer needs
    the object model and the type information, which needs the object model."""
    tree.write(OBJ + "object.h", "#pragma once\n")
    tree.write(OBJ + "object.cpp", include(OBJ + "object", OBJ + "filer"))
    tree.write(OBJ + "typinfo.h", include(OBJ + "object"))
    tree.write(OBJ + "filer.h", include(OBJ + "object"))


class CycleRule(unittest.TestCase):
    def test_the_object_models_own_circle_passes(self):
        tree = Tree(self)
        object_model(tree)
        tree.write(OBJ + "filer.cpp", include(OBJ + "filer", OBJ + "typinfo"))
        code, out = tree.run()
        self.assertEqual(code, 0, out)

    def test_a_new_module_joining_the_circle_fails_whatever_the_walk_order(self):
        # The new header includes object.h and the filer includes it; in every order of names and includes
        # the group filer -> new -> object -> filer holds a module outside the tolerated ones.
        for name in ("resource_names", "aaa_names", "zzz_names"):
            for new_first in (False, True):
                with self.subTest(name=name, new_first=new_first):
                    tree = Tree(self)
                    object_model(tree)
                    tree.write(OBJ + name + ".h", include(OBJ + "object"))
                    order = [OBJ + name, OBJ + "typinfo"] if new_first else [OBJ + "typinfo", OBJ + name]
                    tree.write(OBJ + "filer.cpp", include(OBJ + "filer", *order))
                    code, out = tree.run()
                    self.assertEqual(code, 1, out)
                    self.assertIn("include cycle", out)
                    self.assertIn(OBJ + name, out)

    def test_two_modules_elsewhere_that_include_each_other_fail_and_a_chain_passes(self):
        cases = [
            ("circle through three", {"core/a.h": ["core/b"], "core/b.h": ["core/c"], "core/c.cpp": ["core/a"]}, 1),
            ("header and source", {"core/a.h": [], "core/a.cpp": ["core/b"], "core/b.h": ["core/a"]}, 1),
            ("chain", {"core/a.h": ["core/b"], "core/b.h": ["core/c"], "core/c.h": []}, 0),
        ]
        for label, files, expected in cases:
            with self.subTest(label):
                tree = Tree(self)
                for rel, targets in files.items():
                    tree.write(rel, include(*targets))
                code, out = tree.run()
                self.assertEqual(code, expected, out)

    def test_a_copy_of_the_project_with_a_planted_module_fails(self):
        # A copy of the project's sources: as they are, the object model's circle is tolerated; with a new
        # header that includes object.h, included by filer.cpp after typinfo.h, the check fails (a walk that
        # reaches the filer before the object model sees no back edge on this way round).
        tree = Tree(self)
        for dirpath, dirnames, filenames in os.walk(SOURCE):
            dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
            for name in filenames:
                if name.endswith(check_layers.SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(dirpath, name), SOURCE)
                    os.makedirs(os.path.join(tree.root, os.path.dirname(rel)), exist_ok=True)
                    shutil.copyfile(os.path.join(dirpath, name), os.path.join(tree.root, rel))
        code, out = tree.run()
        self.assertEqual(code, 0, out)
        tree.write(OBJ + "resource_names.h", include(OBJ + "object"))
        filer = os.path.join(tree.root, OBJ + "filer.cpp")
        with open(filer, encoding="utf-8") as f:
            lines = f.readlines()
        at = next(i for i, line in enumerate(lines) if line.startswith('#include "platform/objects/typinfo.h"'))
        lines.insert(at + 1, include(OBJ + "resource_names"))
        with open(filer, "w", encoding="utf-8") as f:
            f.writelines(lines)
        code, out = tree.run()
        self.assertEqual(code, 1, out)
        self.assertIn(OBJ + "resource_names", out)


class Components(unittest.TestCase):
    def test_components_and_a_cycle_through_a_member(self):
        graph = {"a": ["b"], "b": ["c", "d"], "c": ["a"], "d": ["e"], "e": ["d"], "f": ["a"]}
        groups = sorted(check_layers.strongly_connected(graph))
        self.assertEqual(groups, [["a", "b", "c"], ["d", "e"], ["f"]])
        self.assertEqual(check_layers.cycle_through(graph, "b", {"a", "b", "c"}), ["b", "c", "a", "b"])


if __name__ == "__main__":
    unittest.main()
