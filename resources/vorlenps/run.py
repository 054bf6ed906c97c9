#!/usr/bin/env python3
"""Exports the layers of a Photoshop document into a folder of the project.

    DOCUMENT_PATH=<file.psd> run.py -o <target folder>

Every layer that has pixels (hidden ones too) goes to "images/<n>.png", numbered by a counter so
that no layer name ever becomes part of a path, with its masks and clipping baked in (exporter.py).
"layers.json" describes the layer tree, top layer first at every level, each frame relative to its
group's, and "layers.json.js" registers the same tree with the preview's runtime under
"imported/<target folder name>". The document is read once and its layers one at a time.

The export is built in a temporary folder beside the target and moved over the target only once
it is complete, so a failed run leaves an earlier export as it was. Progress goes to standard
output as text lines, with a line for each layer the preview cannot draw as the design does and a
summary of them at the end, followed by one JSON line that lists them; a failure is one line on
standard error and exit status 1.
"""

import json
import os
import shutil
import sys
import tempfile

# The exporter's own modules lie beside this script; the resource folder may be read-only, and
# nothing but the export folder is written.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from exporter import Exporter  # noqa: E402
from pixels import ExportError, check_pixel_count  # noqa: E402


def parse_arguments(argv):
    if len(argv) != 3 or argv[1] != "-o" or not argv[2]:
        raise ExportError("usage: run.py -o <target folder>")
    return os.path.abspath(argv[2])


def say(line):
    print(line, flush=True)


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

    say("Reading %s" % os.path.basename(document))
    from psd_tools import PSDImage
    try:
        psd = PSDImage.open(document)
    except Exception as error:
        raise ExportError("%s is not a Photoshop document (%s)" % (os.path.basename(document), error))
    check_pixel_count(psd.width, psd.height, "the document")

    work_folder = tempfile.mkdtemp(prefix="." + os.path.basename(target) + ".", suffix=".tmp", dir=parent)
    try:
        exporter = Exporter(psd, work_folder, say)
        exporter.run(os.path.basename(target))
        replace_folder(work_folder, target)
    except BaseException:
        shutil.rmtree(work_folder, ignore_errors=True)
        raise
    say("Exported to %s" % target)
    # What the preview draws otherwise than the design: a line per kind for the user, all of it
    # in one JSON line for the log.
    for line in exporter.not_drawable.summary():
        say(line)
    if exporter.not_drawable.entries:
        say(json.dumps(exporter.not_drawable.record(), ensure_ascii=True))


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
