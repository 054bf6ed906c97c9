#!/usr/bin/env python3
"""Exports the layers of a Photoshop document into a folder of the project.

    DOCUMENT_PATH=<file.psd> run.py -o <target folder>

Every layer that has pixels (hidden ones too) is rendered on its own to "images/<n>.png", numbered
by a counter so that no layer name ever becomes part of a path. "layers.json" describes the layer
tree, top layer first at every level, each frame relative to its group's, and "layers.json.js"
registers the same tree with the preview's runtime under "imported/<target folder name>".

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


def only(layer):
    """A layer filter that draws `layer` alone: shown even when hidden, without its clipped layers."""
    return lambda other: other is layer


def intersection(a, b):
    left, top, right, bottom = max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])
    return (left, top, right, bottom) if right > left and bottom > top else None


class Exporter:
    """Writes the tree top layer first at every level, as the preview stacks it. A frame is relative
    to the parent group's frame; a group's frame holds all of its layers (hidden ones too). A layer's
    image has its mask but not its own opacity, which the preview applies to the layer (and so to a
    group's layers). A layer clipped to the one below it is an image of its own, cut to where the
    base layer has pixels; the base layer's image is the base alone."""

    def __init__(self, psd, work_folder):
        self.psd = psd
        self.work_folder = work_folder
        self.images_folder = os.path.join(work_folder, "images")
        self.counter = 0
        self.rendered = 0
        self.total = sum(1 for _ in psd.descendants())
        self.clip_bases = {}
        for layer in psd.descendants():
            for clipped in getattr(layer, "clip_layers", None) or []:
                self.clip_bases[id(clipped)] = layer

    def render(self, layer):
        """The layer's pixels as an RGBA image over its bounding box (left, top), or None."""
        box = tuple(layer.bbox)
        base = self.clip_bases.get(id(layer)) if layer.clipping_layer else None
        if base is not None:
            box = intersection(box, tuple(base.bbox))
            if box is None:
                return None, None
        left, top, right, bottom = box
        if right <= left or bottom <= top:
            return None, None
        check_pixel_count(right - left, bottom - top, "a layer")
        opacity = layer.opacity
        had_target = getattr(layer, "_has_clip_target", True)
        try:
            layer.opacity = 255
            layer._has_clip_target = False  # drawn on its own here, cut to its base below
            image = layer.composite(viewport=box, layer_filter=only(layer))
        finally:
            layer.opacity = opacity
            layer._has_clip_target = had_target
        if image is None or image.width == 0 or image.height == 0:
            return None, None
        image = image.convert("RGBA")
        if base is not None:
            base_opacity = base.opacity
            try:
                base.opacity = 255
                coverage = base.composite(viewport=box, layer_filter=only(base))
            finally:
                base.opacity = base_opacity
            if coverage is None:
                return None, None
            from PIL import ImageChops
            image.putalpha(ImageChops.multiply(image.getchannel("A"), coverage.convert("RGBA").getchannel("A")))
        return image, box

    def describe(self, layer):
        """The layer's node with its frame in document pixels; `place` makes it relative."""
        node = {
            "name": layer.name,
            "id": layer.layer_id if layer.layer_id >= 0 else self.counter,
            "kind": layer.kind,
            "visible": bool(layer.visible),
            "opacity": round(layer.opacity / 255.0, 4),
            "frame": {"x": 0, "y": 0, "width": 0, "height": 0},
            "image": None,
            "children": [],
        }
        if layer.is_group():
            node["children"] = [self.visit(child) for child in reversed(list(layer))]
            boxes = [child["_box"] for child in node["children"] if child.get("_box")]
            box = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes)) if boxes else None
            for child in node["children"]:
                self.place(child, box)
                child.pop("_box", None)
        else:
            image, box = self.render(layer)
            if image is not None:
                name = "%d.png" % self.counter
                image.save(os.path.join(self.images_folder, name), format="PNG")
                node["image"] = {"path": "images/" + name, "width": image.width, "height": image.height}
            else:
                left, top, right, bottom = layer.bbox
                box = (left, top, right, bottom) if right > left and bottom > top else None
        if box is not None:
            node["_box"] = box
        return node

    @staticmethod
    def place(node, parent_box):
        """Sets the node's frame from its document box, relative to the parent's box."""
        box = node.get("_box")
        if box is None:
            return
        origin_x, origin_y = (parent_box[0], parent_box[1]) if parent_box else (0, 0)
        node["frame"] = {"x": box[0] - origin_x, "y": box[1] - origin_y, "width": box[2] - box[0], "height": box[3] - box[1]}

    def visit(self, layer):
        self.counter += 1
        self.rendered += 1
        print("Exporting layer %d of %d" % (self.rendered, self.total), flush=True)
        return self.describe(layer)

    def run(self, folder_name):
        os.mkdir(self.images_folder)
        tree = [self.visit(layer) for layer in reversed(list(self.psd))]
        for node in tree:
            self.place(node, None)
            node.pop("_box", None)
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
