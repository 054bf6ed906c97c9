"""Uploads a project folder for sharing.

Usage: upload.py EMAIL PROJECT_FOLDER

The folder is zipped (symbolic links left out) and POSTed as application/zip to the address in
$VORLEN_SHARING_UPLOAD_URL, with the e-mail address and the project's name in the headers
"X-Vorlen-Email" and "X-Vorlen-Project" (percent-encoded UTF-8). The service answers a JSON object
whose "url" is the shared project's address.

The result is one JSON object on its own line of standard output:
    {"action": "done", "url": LINK}    the upload finished
    {"error": MESSAGE}                  the upload failed; the message is for the user
"""

import io
import json
import os
import sys
import urllib.error
import urllib.parse
import urllib.request
import zipfile

TIMEOUT_SECONDS = 25


def report(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def zip_folder(folder):
    buffer = io.BytesIO()
    base = os.path.basename(os.path.normpath(folder))
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for root, folders, files in os.walk(folder, followlinks=False):
            # Links could point anywhere on this machine: nothing outside the project is sent.
            folders[:] = [name for name in folders if not os.path.islink(os.path.join(root, name))]
            relative_root = os.path.relpath(root, folder)
            for name in sorted(files):
                path = os.path.join(root, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                archived = os.path.normpath(os.path.join(base, relative_root, name))
                archive.write(path, archived)
    return buffer.getvalue()


def upload(email, folder, address):
    body = zip_folder(folder)
    name = os.path.basename(os.path.normpath(folder))
    request = urllib.request.Request(address, data=body, method="POST")
    request.add_header("Content-Type", "application/zip")
    request.add_header("X-Vorlen-Email", urllib.parse.quote(email))
    request.add_header("X-Vorlen-Project", urllib.parse.quote(name))
    with urllib.request.urlopen(request, timeout=TIMEOUT_SECONDS) as response:
        answer = json.loads(response.read().decode("utf-8"))
    link = answer.get("url") if isinstance(answer, dict) else None
    if not isinstance(link, str) or not link:
        raise ValueError("the sharing service gave no link")
    return link


def main(arguments):
    if len(arguments) != 3:
        report({"error": "usage: upload.py EMAIL PROJECT_FOLDER"})
        return 2
    email, folder = arguments[1], arguments[2]
    address = os.environ.get("VORLEN_SHARING_UPLOAD_URL", "")
    if not address:
        report({"error": "Sharing is not set up"})
        return 1
    if not os.path.isdir(folder):
        report({"error": "The project folder was not found"})
        return 1
    try:
        link = upload(email, folder, address)
    except urllib.error.HTTPError as error:
        report({"error": "The sharing service answered %d %s" % (error.code, error.reason)})
        return 1
    except Exception as error:  # every failure becomes the one error object the caller reads
        report({"error": "The upload failed: %s" % error})
        return 1
    report({"action": "done", "url": link})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
