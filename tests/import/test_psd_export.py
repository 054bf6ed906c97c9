"""The Photoshop exporter (resources/vorlenps/run.py) on documents written by psdwriter.py: what
the preview draws from the export (psdcomposite.draw_export) against the document's own composite
(psdcomposite.Reference, itself checked against psd-tools' composite), the layers it names as not
drawable, its output lines, and its memory on a large document.

Run by Debian's interpreter, which has psd-tools, numpy and PIL."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy

import psdcomposite
import psdwriter

HERE = os.path.dirname(os.path.abspath(__file__))
EXPORTER = os.path.join(HERE, "..", "..", "resources", "vorlenps", "run.py")
# A colour no document uses: what the preview's screen shows where the design is transparent.
SCREEN = (0, 255, 255)
# "Within 1 %": at most this far from the composite in every channel, out of 255.
TOLERANCE = 2


def export(document, target):
    """Runs the exporter as the application does; answers (status, output lines, error text)."""
    result = subprocess.run([sys.executable, EXPORTER, "-o", target], env=dict(os.environ, DOCUMENT_PATH=document),
                            capture_output=True, text=True, timeout=1200)
    return result.returncode, result.stdout.splitlines(), result.stderr


class Folder:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="vorlen-psd-export-")
        return self.path

    def __exit__(self, *error):
        shutil.rmtree(self.path, ignore_errors=True)


def documents():
    """(name, size, layers) of every test document."""
    yield "realistic", psdwriter.REALISTIC_SIZE, psdwriter.realistic_layers()
    for name, (size, make) in psdwriter.DOCUMENTS.items():
        yield name, size, make()


class CompositeTests(unittest.TestCase):
    def test_the_reference_agrees_with_psd_tools_but_where_clipping_meets_a_half_covered_base(self):
        # psd-tools draws clipped layers over a half-covered base pixel by its own rule; everywhere
        # else the two composites agree to a level (psd-tools rounds down).
        with Folder() as folder:
            for name, (width, height), layers in documents():
                with self.subTest(document=name):
                    path = os.path.join(folder, name + ".psd")
                    psdwriter.write_psd(path, width, height, layers)
                    reference = psdcomposite.Reference(layers, (width, height))
                    theirs = psdcomposite.psd_tools_composite(path).astype(float) / 255
                    ours = reference.over((255, 255, 255)).astype(int)
                    drawn = psdcomposite.over(theirs[..., :3], theirs[..., 3], (255, 255, 255)).astype(int)
                    difference = numpy.abs(ours - drawn).max(axis=2)
                    compared = ~reference.clip_edges
                    self.assertLess(reference.clip_edges.sum(), width * height // 100)
                    self.assertLessEqual(int(difference[compared].max()), 1, numpy.argwhere((difference > 1) & compared)[:5].tolist())


class ExportTests(unittest.TestCase):
    def test_each_document_draws_its_composite_except_where_named_layers_show(self):
        with Folder() as folder:
            for name, (width, height), layers in documents():
                with self.subTest(document=name):
                    path = os.path.join(folder, name + ".psd")
                    psdwriter.write_psd(path, width, height, layers)
                    target = os.path.join(folder, "imported", name + "@1x")
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    status, lines, errors = export(path, target)
                    self.assertEqual(status, 0, errors)

                    reference = psdcomposite.Reference(layers, (width, height))
                    color, alpha = psdcomposite.draw_export(target, (width, height))
                    difference = numpy.abs(psdcomposite.over(color, alpha, SCREEN).astype(int) - reference.over(SCREEN).astype(int)).max(axis=2)
                    compared = ~reference.not_drawn
                    wrong = numpy.argwhere((difference > TOLERANCE) & compared)
                    self.assertEqual(len(wrong), 0, "%d pixels off by more than 1 %%, first at (row, column) %s" % (len(wrong), wrong[:5].tolist()))
                    self.assertGreater(compared.sum(), width * height // 2)

                    # The layers named are the ones the preview cannot draw, each in a status line,
                    # in the summary and in the JSON line.
                    objects = [json.loads(line) for line in lines if line.startswith("{")]
                    named = [entry["name"] for entry in objects[0]["notDrawable"]] if objects else []
                    self.assertEqual(sorted(named), sorted(reference.not_drawable))
                    self.assertLessEqual(len(objects), 1)
                    for layer in named:
                        plain = " ".join(layer.split("\n"))
                        self.assertTrue(any(line.startswith('Layer "%s"' % plain) for line in lines), layer)
                        self.assertTrue(any(line[:1].isdigit() and plain in line for line in lines), layer)
                    if objects:
                        self.assertEqual(objects[0]["summary"], [line for line in lines if line[:1].isdigit()])

    def test_names_visibility_and_clipping_are_kept_in_the_tree(self):
        with Folder() as folder:
            (width, height), make = psdwriter.DOCUMENTS["layout"]
            path = os.path.join(folder, "Layout.psd")
            psdwriter.write_psd(path, width, height, make())
            target = os.path.join(folder, "Layout@1x")
            status, _, errors = export(path, target)
            self.assertEqual(status, 0, errors)
            with open(os.path.join(target, "layers.json"), encoding="utf-8") as text:
                tree = json.load(text)

            found = {}

            def walk(nodes, origin):
                for node in nodes:
                    frame = node["frame"]
                    at = (origin[0] + frame["x"], origin[1] + frame["y"])
                    found.setdefault(node["name"], []).append((node, at))
                    walk(node["children"], at)
            walk(tree, (0, 0))
            self.assertEqual(len(found["Icon"]), 5)
            self.assertEqual(len(found["__proto__"]), 1)
            self.assertEqual(len(found["constructor"]), 1)
            # Clipped to a hidden base: hidden too. Clipped to a shown one: cut to its box.
            ghost_paint, _ = found["Ghost paint"][0]
            self.assertFalse(ghost_paint["visible"])
            pattern, at = found["Pattern"][0]
            half, half_at = found["Half"][0]
            self.assertTrue(pattern["visible"])
            self.assertGreaterEqual(at[0], half_at[0])
            self.assertLessEqual(at[0] + pattern["frame"]["width"], half_at[0] + half["frame"]["width"])
            # The half-transparent base keeps its opacity; what its pattern covers of it is cut
            # from its image, so that the two add up to the design.
            self.assertAlmostEqual(half["opacity"], 0.502, places=3)


class OutputTests(unittest.TestCase):
    def test_a_name_with_a_line_break_or_a_brace_stays_inside_its_line(self):
        with Folder() as folder:
            (width, height), make = psdwriter.DOCUMENTS["unusual"]
            path = os.path.join(folder, "Unusual.psd")
            psdwriter.write_psd(path, width, height, make())
            status, lines, errors = export(path, os.path.join(folder, "Unusual@1x"))
            self.assertEqual(status, 0, errors)
            objects = [line for line in lines if line.startswith("{")]
            self.assertEqual(len(objects), 1, lines)
            record = json.loads(objects[0])
            self.assertIn('Two\nlines {"x": 1}', [entry["name"] for entry in record["notDrawable"]])
            self.assertIn('Layer "Two lines {"x": 1}" uses the blend mode overlay, which the preview draws as normal', lines)
            self.assertIn("1 layer is an adjustment the preview does not apply: Inverted (invert)", lines)
            self.assertIn("1 layer has effects the preview does not draw: Button (drop shadow)", lines)
            self.assertEqual(len([line for line in lines if line.startswith("Exporting layer ")]), 4)
            self.assertEqual(lines[-1], objects[0])


# Runs a program and prints the largest resident size of its children, in KiB. The exporter is
# started from this small process: a child forked from the test process would count the test's
# own pages (Linux keeps a process's peak across its exec).
PEAK_OF_CHILD = """
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:]).returncode
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=sys.stderr)
sys.exit(status)
"""


class LargeDocumentTests(unittest.TestCase):
    LIMIT_MB = 400

    def test_a_large_document_exports_layer_by_layer_within_its_memory(self):
        # 4000 × 3000 pixels, 205 layers, written run-length encoded as the design application does.
        with Folder() as folder:
            path = os.path.join(folder, "Board.psd")
            subprocess.run([sys.executable, os.path.join(HERE, "psdwriter.py"), "--big", path], check=True)
            target = os.path.join(folder, "Board@1x")
            result = subprocess.run([sys.executable, "-c", PEAK_OF_CHILD, sys.executable, EXPORTER, "-o", target],
                                    env=dict(os.environ, DOCUMENT_PATH=path), capture_output=True, text=True, timeout=1200)
            self.assertEqual(result.returncode, 0, result.stderr)
            peak_mb = int(result.stderr.split()[-1]) / 1024
            print("\nexporter peak for a %.1f MB document of 205 layers: %.0f MB" % (os.path.getsize(path) / 1e6, peak_mb), file=sys.stderr)
            self.assertLessEqual(peak_mb, self.LIMIT_MB)
            self.assertIn("Exporting layer 205 of 205", result.stdout.splitlines())
            with open(os.path.join(target, "layers.json"), encoding="utf-8") as text:
                tree = json.load(text)

            def count(nodes):
                return sum(1 + count(node["children"]) for node in nodes)
            self.assertEqual(count(tree), 205)


if __name__ == "__main__":
    unittest.main()
