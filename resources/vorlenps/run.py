#!/usr/bin/env python3
"""Exports the layers of a Photoshop document into a folder of the project.

    DOCUMENT_PATH=<file.psd> run.py -o <target folder>

Every layer that has pixels (hidden ones too) is rendered on its own to "images/<n>.png", numbered
by a counter so that no layer name ever becomes part of a path. "layers.json" describes the layer
tree in document pixels, and "layers.json.js" registers the same tree with the preview's runtime
under "imported/<target folder name>".

The export is built in a temporary folder beside the target and moved over the target only once
it is complete, so a failed run leaves an earlier export as it was. Progress goes to standard
output as text lines; a failure is one line on standard error and exit status 1.
"""

import json
import os
import shutil
import sys
import tempfile


class ExportError(Exception):
    pass


def parse_arguments(argv):
    if len(argv) != 3 or argv[1] != "-o" or not argv[2]:
        raise ExportError("usage: run.py -o <target folder>")
    return os.path.abspath(argv[2])


def check_pixel_count(width, height, what):
    # The same limit PIL applies to images it opens: psd-tools makes its images from raw channel
    # data, which PIL's own guard never sees.
    from PIL import Image
    limit = Image.MAX_IMAGE_PIXELS
    if limit and width * height > 2 * limit:
        raise ExportError("%s is too large (%d x %d pixels)" % (what, width, height))


def show_all(layer):
    return True


class Exporter:
    def __init__(self, psd, work_folder):
        self.psd = psd
        self.work_folder = work_folder
        self.images_folder = os.path.join(work_folder, "images")
        self.counter = 0
        self.rendered = 0
        self.total = sum(1 for _ in psd.descendants())

    def describe(self, layer):
        left, top, right, bottom = layer.bbox
        node = {
            "name": layer.name,
            "id": layer.layer_id if layer.layer_id >= 0 else self.counter,
            "kind": layer.kind,
            "visible": bool(layer.visible),
            "opacity": round(layer.opacity / 255.0, 4),
            "frame": {"x": left, "y": top, "width": max(0, right - left), "height": max(0, bottom - top)},
            "image": None,
            "children": [],
        }
        if layer.is_group():
            node["children"] = [self.visit(child) for child in layer]
        elif right > left and bottom > top:
            check_pixel_count(right - left, bottom - top, "a layer")
            image = layer.composite(layer_filter=show_all)
            if image is not None and image.width > 0 and image.height > 0:
                name = "%d.png" % self.counter
                image.save(os.path.join(self.images_folder, name), format="PNG")
                node["image"] = {"path": "images/" + name, "width": image.width, "height": image.height}
        return node

    def visit(self, layer):
        self.counter += 1
        self.rendered += 1
        print("Exporting layer %d of %d" % (self.rendered, self.total), flush=True)
        return self.describe(layer)

    def run(self, folder_name):
        os.mkdir(self.images_folder)
        tree = [self.visit(layer) for layer in self.psd]
        text = json.dumps(tree, ensure_ascii=True, indent=2)
        with open(os.path.join(self.work_folder, "layers.json"), "w", encoding="utf-8") as out:
            out.write(text + "\n")
        key = json.dumps("imported/" + folder_name, ensure_ascii=True)
        script = json.dumps(tree, ensure_ascii=True).replace("</", "<\\/")
        with open(os.path.join(self.work_folder, "layers.json.js"), "w", encoding="utf-8") as out:
            out.write("(window.VorlenImported = window.VorlenImported || {})[%s] = %s;\n" % (key, script))


def replace_folder(work_folder, target):
    """Moves the finished export over the target, keeping the earlier export until it has."""
    parent = os.path.dirname(target)
    previous = None
    if os.path.lexists(target):
        previous = tempfile.mkdtemp(prefix="." + os.path.basename(target) + ".", suffix=".old", dir=parent)
        os.rmdir(previous)
        os.rename(target, previous)
    try:
        os.rename(work_folder, target)
    except OSError:
        if previous is not None:
            os.rename(previous, target)
        raise
    if previous is not None:
        shutil.rmtree(previous, ignore_errors=True)


def export(argv, environment):
    target = parse_arguments(argv)
    document = environment.get("DOCUMENT_PATH", "")
    if not document:
        raise ExportError("DOCUMENT_PATH names no document")
    if not os.path.isfile(document):
        raise ExportError("%s is not a file" % document)
    parent = os.path.dirname(target)
    if not os.path.isdir(parent):
        raise ExportError("%s is not a folder" % parent)

    print("Reading %s" % os.path.basename(document), flush=True)
    from psd_tools import PSDImage
    try:
        psd = PSDImage.open(document)
    except Exception as error:
        raise ExportError("%s is not a Photoshop document (%s)" % (os.path.basename(document), error))
    check_pixel_count(psd.width, psd.height, "the document")

    work_folder = tempfile.mkdtemp(prefix="." + os.path.basename(target) + ".", suffix=".tmp", dir=parent)
    try:
        Exporter(psd, work_folder).run(os.path.basename(target))
        replace_folder(work_folder, target)
    except BaseException:
        shutil.rmtree(work_folder, ignore_errors=True)
        raise
    print("Exported to %s" % target, flush=True)


def main():
    try:
        export(sys.argv, os.environ)
    except ExportError as error:
        sys.stderr.write("Error: %s\n" % error)
        return 1
    except Exception as error:
        message = " ".join(str(error).split()) or type(error).__name__
        sys.stderr.write("Error: %s\n" % message)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
