"""Files of mounted project folders and of the resource folders: what is served, and what never is."""

import os
import shutil
import socket
import tempfile
import unittest

from server_fixture import RunningServer, application_url

PAGE = b'<!DOCTYPE html>\n<html>\n<head>\n\t<meta charset="utf-8">\n</head>\n<body>\n</body>\n</html>\n'
SECRET = b"sibling secret, never to be served"
BUNDLED_COMPILER = b"// the bundled compiler\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


class MountedFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="preview-server-")
        cls.project = os.path.join(cls.tmp, "projects", "My Project.vorlen")
        write(os.path.join(cls.project, "index.html"), PAGE)
        write(os.path.join(cls.project, "app.coffee"), "layer = new Layer\n# café ✓\n".encode("utf-8"))
        write(os.path.join(cls.project, "vorlen", "vorlen.js"), b"window.Vorlen = {};\n")
        write(os.path.join(cls.project, "images", "clip.mp4"), os.urandom(300 * 1024 + 7))
        # Past the size of files that are read whole and tagged: sent in pieces.
        write(os.path.join(cls.project, "images", "film.mp4"), os.urandom((4 << 20) + 300 * 1024 + 7))
        write(os.path.join(cls.project, "sub", "note.txt"), b"inside a folder without index\n")
        os.symlink("app.coffee", os.path.join(cls.project, "inner-link.coffee"))
        os.symlink("/etc", os.path.join(cls.project, "etc-link"))
        os.symlink("/etc/passwd", os.path.join(cls.project, "passwd-link"))
        os.symlink("../Sibling", os.path.join(cls.project, "sibling-link"))
        os.mkfifo(os.path.join(cls.project, "pipe"))
        # Hidden files a project folder may hold, beside the preview page the application writes.
        write(os.path.join(cls.project, ".git", "config"), SECRET)
        write(os.path.join(cls.project, ".env"), SECRET)
        write(os.path.join(cls.project, "sub", ".hidden.js"), SECRET)
        write(os.path.join(cls.project, ".cache", ".temp.html"), SECRET)
        write(os.path.join(cls.project, ".temp.html"), PAGE)
        os.symlink(".git/config", os.path.join(cls.project, "config-link"))
        os.symlink(".git", os.path.join(cls.project, "git-link"))
        write(os.path.join(cls.tmp, "projects", "Linked.vorlen", "index.html"), PAGE)
        os.symlink(os.path.join(cls.project, ".env"), os.path.join(cls.tmp, "projects", "Linked.vorlen", ".temp.html"))
        write(os.path.join(cls.tmp, "projects", "Sibling", "secret.txt"), SECRET)
        # A name with characters the application escapes: non-ASCII and a percent sign.
        cls.odd_project = os.path.join(cls.tmp, "projects", "Café 100% ✓.vorlen")
        write(os.path.join(cls.odd_project, "index.html"), PAGE)
        write(os.path.join(cls.odd_project, "vorlen", "coffee-script.js"), b"// the project's own compiler\n")

        cls.resources = os.path.join(cls.tmp, "Resources")
        write(os.path.join(cls.resources, "DeviceImages", "phone.svg"), b"<svg xmlns='http://www.w3.org/2000/svg'/>")
        write(os.path.join(cls.resources, "VorlenTranspiler", "coffee-script.js"), BUNDLED_COMPILER)
        write(os.path.join(cls.resources, "VorlenTranspiler", "inferencer.js"), b"var Inferencer = {};\n")
        write(os.path.join(cls.resources, "Secret", "key.txt"), SECRET)
        write(os.path.join(cls.resources, "DeviceImages", ".DS_Store"), SECRET)
        os.symlink("/etc", os.path.join(cls.resources, "DeviceImages", "etc-link"))
        os.symlink("../Secret", os.path.join(cls.resources, "DeviceImages", "secret-link"))

        cls.server = RunningServer(resources=cls.resources)
        cls.url = cls.server.mount(cls.project)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp)

    def read(self, relative):
        with open(os.path.join(self.project, relative), "rb") as file:
            return file.read()

    def test_mount_url_names_the_folder_under_a_random_token_and_stays_the_same(self):
        reply = self.server.api("mount", {"path": self.project}).json()
        self.assertRegex(reply["result"]["url"], r"^/[0-9a-f]{16}/My Project\.vorlen/$")
        self.assertEqual(application_url(reply["result"]["url"]), self.url)
        for same in (self.project + "/", os.path.join(self.project, ".", "sub", "..")):
            self.assertEqual(self.server.mount(same), self.url, same)
        other = self.server.api("mount", {"path": os.path.join(self.tmp, "projects", "Sibling")}).json()
        self.assertNotEqual(other["result"]["url"].split("/")[1], reply["result"]["url"].split("/")[1])

    def test_project_url_built_by_the_application_loads_the_page(self):
        for folder in (self.project, self.odd_project):
            with self.subTest(folder=os.path.basename(folder)):
                url = self.server.mount(folder)
                self.assertIn("%20", url)
                for page in (url, url + "index.html", url + "index.html?reloader=0"):
                    response = self.server.get(page)
                    self.assertEqual(response.status, 200, page)
                    self.assertEqual(response.header("Content-Type"), "text/html")
                    self.assertIn(b'<meta charset="utf-8">', response.body)

    def test_files_are_served_as_they_are_on_disk(self):
        cases = [
            ("app.coffee", "app.coffee", "text/plain; charset=utf-8"),
            ("vorlen/vorlen.js", "vorlen/vorlen.js", "text/javascript; charset=utf-8"),
            ("images/clip.mp4", "images/clip.mp4", "video/mp4"),
            ("inner-link.coffee", "app.coffee", "text/plain; charset=utf-8"),  # a link that stays inside
            ("sub/note.txt", "sub/note.txt", "text/plain; charset=utf-8"),
        ]
        for request, on_disk, content_type in cases:
            with self.subTest(request=request):
                response = self.server.get(self.url + request)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.body, self.read(on_disk))
                self.assertEqual(response.header("Content-Type"), content_type)
                self.assertEqual(int(response.header("Content-Length")), len(response.body))
                head = self.server.request("HEAD", self.url + request)
                self.assertEqual((head.status, head.body), (200, b""))
                self.assertEqual(head.header("Content-Length"), response.header("Content-Length"))

    def test_small_answers_on_a_kept_connection_come_whole_in_one_piece(self):
        # A head and a body sent in two writes leave the body waiting for the client's delayed
        # acknowledgement of the head on a kept-alive connection: tens of milliseconds per file.
        # Each small answer must arrive as one piece, head and body together, request after request.
        paths = [self.url + "app.coffee", self.url + "vorlen/vorlen.js", self.url + "index.html", "/_server/reloader.js",
                 self.url + "missing.js"]
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as connection:
            for round_number in range(8):
                for path in paths:
                    where = "%s, round %d" % (path, round_number)
                    connection.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode("utf-8"))
                    piece = connection.recv(1 << 20)
                    head, _, body = piece.partition(b"\r\n\r\n")
                    self.assertTrue(head.startswith(b"HTTP/1.1 "), where)
                    length = [int(line.split(b":", 1)[1]) for line in head.split(b"\r\n") if line.lower().startswith(b"content-length:")]
                    self.assertEqual(len(body), length[0], where)

    def test_html_pages_get_the_reloader_before_the_head_ends(self):
        tag = b'<script src="/_server/reloader.js"></script>'
        body = self.server.get(self.url + "index.html").body
        self.assertEqual(body.count(tag), 1)
        self.assertLess(body.index(tag), body.index(b"</head>"))
        self.assertEqual(body.replace(tag, b""), PAGE)
        script = self.server.get("/_server/reloader.js")
        self.assertEqual(script.status, 200)
        self.assertEqual(script.header("Content-Type"), "text/javascript; charset=utf-8")
        self.assertIn(b"/_server/events", script.body)

    def test_folders_are_never_listed(self):
        without_slash = self.server.get(self.url + "sub?x=1")
        self.assertEqual(without_slash.status, 301)
        self.assertTrue(without_slash.header("Location").endswith("/sub/?x=1"), without_slash.header("Location"))
        for path in (self.url + "sub/", "/_server/resources/DeviceImages/", "/_server/resources/", "/"):
            with self.subTest(path=path):
                response = self.server.get(path)
                self.assertEqual(response.status, 404)
                self.assertNotIn(b"note.txt", response.body)
                self.assertNotIn(b"phone.svg", response.body)

    def test_paths_that_leave_the_folder_get_no_byte(self):
        url = self.url
        # Refused as written (400): climbing out, NUL and backslash, decoded once.
        malformed = [
            url + "../Sibling/secret.txt",
            url + "%2e%2e/Sibling/secret.txt",
            url + "%2E%2E/%2e%2e/../etc/passwd",
            url + "..%2fSibling%2fsecret.txt",
            url + "..%2F..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd",
            url + "..%5cSibling%5csecret.txt",
            url + "sub%5c..%5c..%5cSibling%5csecret.txt",
            url + "app.coffee%00.png",
            url + "%00",
            "/..%2f..%2f..%2f..%2fetc/passwd",
            "/_server/resources/DeviceImages/../Secret/key.txt",
            "/_server/resources/DeviceImages/%2e%2e/Secret/key.txt",
            "/_server/resources/VorlenTranspiler/../../../../etc/passwd",
        ]
        # Well-formed but naming nothing that is served (404): links out of the folder, other folders.
        outside = [
            "//etc/passwd",
            url + "/etc/passwd",
            url + "//etc/passwd",
            url + "etc-link/passwd",
            url + "passwd-link",
            url + "sibling-link/secret.txt",
            url.replace("My%20Project.vorlen", "Sibling") + "secret.txt",
            "/_server/resources/DeviceImages/etc-link/passwd",
            "/_server/resources/DeviceImages/secret-link/key.txt",
            "/_server/resources/Secret/key.txt",
        ]
        with open("/etc/passwd", "rb") as passwd:
            first_line = passwd.readline().strip()
        for status, paths in ((400, malformed), (404, outside)):
            for path in paths:
                with self.subTest(path=path):
                    response = self.server.get(path)
                    self.assertEqual(response.status, status)
                    self.assertNotIn(SECRET, response.body)
                    self.assertNotIn(first_line, response.body)
                    self.assertEqual(response.header("Content-Type"), "application/json")
                    self.assertIn("error", response.json())

    def test_hidden_files_and_folders_are_not_found_but_the_preview_page_is_served(self):
        linked = self.server.mount(os.path.join(self.tmp, "projects", "Linked.vorlen"))
        hidden = [
            self.url + ".git/config",
            self.url + ".git/",
            self.url + ".git",
            self.url + "%2egit/config",
            self.url + ".env",
            self.url + "sub/.hidden.js",
            self.url + ".cache/.temp.html",  # the preview page's name, but not the project's page
            self.url + "sub/.temp.html",
            self.url + "config-link",  # links that lead to a hidden name
            self.url + "git-link/config",
            linked + ".temp.html",
            "/_server/resources/DeviceImages/.DS_Store",
        ]
        for path in hidden:
            with self.subTest(path=path):
                response = self.server.get(path)
                self.assertEqual(response.status, 404)
                self.assertNotIn(SECRET, response.body)
        tag = b'<script src="/_server/reloader.js"></script>'
        for path in (self.url + ".temp.html?reloader=0", self.url + "%2etemp.html", self.url + "./.temp.html"):
            with self.subTest(path=path):
                response = self.server.get(path)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.body.replace(tag, b""), PAGE)

    def test_a_named_pipe_is_refused_without_blocking(self):
        self.assertEqual(self.server.get(self.url + "pipe").status, 404)

    def test_byte_ranges(self):
        for name in ("images/clip.mp4", "images/film.mp4"):
            with self.subTest(file=name):
                self.check_byte_ranges(name)

    def check_byte_ranges(self, name):
        clip = self.read(name)
        size = len(clip)
        cases = [
            ("bytes=0-99", 206, 0, 100),
            ("bytes=1000-", 206, 1000, size),
            ("bytes=-50", 206, size - 50, size),
            ("bytes=100-99999999", 206, 100, size),
            ("bytes=%d-%d" % (size - 1, size - 1), 206, size - 1, size),
            ("bytes=9-2", 200, 0, size),  # malformed: ignored
            ("bytes=0-1,5-6", 200, 0, size),  # several ranges: the whole file
            ("items=0-1", 200, 0, size),
        ]
        for header, status, start, end in cases:
            with self.subTest(range=header):
                response = self.server.get(self.url + name, headers={"Range": header})
                self.assertEqual(response.status, status)
                self.assertEqual(response.body, clip[start:end])
                self.assertEqual(response.header("Accept-Ranges"), "bytes")
                if status == 206:
                    self.assertEqual(response.header("Content-Range"), "bytes %d-%d/%d" % (start, end - 1, size))
        past_end = self.server.get(self.url + name, headers={"Range": "bytes=%d-" % size})
        self.assertEqual(past_end.status, 416)
        self.assertEqual(past_end.header("Content-Range"), "bytes */%d" % size)
        current = self.server.get(self.url + name)
        validators = [current.header("Last-Modified")] + ([current.header("ETag")] if current.header("ETag") else [])
        for stale_validator in ("Thu, 01 Jan 1970 00:00:00 GMT", '"another version"', "W/" + (current.header("ETag") or '"x"')):
            with self.subTest(if_range=stale_validator):
                stale = self.server.get(self.url + name, headers={"Range": "bytes=0-9", "If-Range": stale_validator})
                self.assertEqual((stale.status, stale.body), (200, clip))
        for validator in validators:
            with self.subTest(if_range=validator):
                fresh = self.server.get(self.url + name, headers={"Range": "bytes=0-9", "If-Range": validator})
                self.assertEqual((fresh.status, fresh.body), (206, clip[:10]))

    def test_a_client_holding_the_body_is_told_it_is_not_modified(self):
        paths = [
            self.url + "vorlen/vorlen.js",
            self.url + ".temp.html?reloader=0",  # a page, with the reloader's tag in its body
            self.url + "images/clip.mp4",
            self.url + "vorlen/coffee-script.js",  # the bundled compiler in the project's place
            "/_server/resources/VorlenTranspiler/inferencer.js",
            "/_server/reloader.js",
        ]
        for path in paths:
            with self.subTest(path=path):
                first = self.server.get(path)
                tag = first.header("ETag")
                self.assertEqual(first.status, 200)
                self.assertRegex(tag or "", r'^"[0-9a-f]{32}"$')
                for header in (tag, "W/" + tag, '"other", ' + tag, "*"):
                    again = self.server.get(path, headers={"If-None-Match": header})
                    self.assertEqual((again.status, again.body), (304, b""), header)
                    self.assertEqual(again.header("ETag"), tag)
                    self.assertEqual(again.header("Cache-Control"), "no-cache")
                    self.assertEqual(again.header("Last-Modified"), first.header("Last-Modified"))
                head = self.server.request("HEAD", path, headers={"If-None-Match": tag})
                self.assertEqual(head.status, 304)
                for header in ('"other"', tag.upper(), tag[:-2] + '"'):
                    whole = self.server.get(path, headers={"If-None-Match": header})
                    self.assertEqual((whole.status, whole.body, whole.header("ETag")), (200, first.body, tag), header)
                # A date alone never answers 304: it cannot tell two versions of one second apart.
                dated = self.server.get(path, headers={"If-Modified-Since": "Fri, 01 Jan 2100 00:00:00 GMT"})
                self.assertEqual((dated.status, dated.body), (200, first.body))

    def test_a_changed_file_is_sent_again_even_with_the_same_size_and_time(self):
        path = os.path.join(self.project, "vorlen", "edited.js")
        write(path, b"var version = 1;\n")
        before = os.stat(path)
        first = self.server.get(self.url + "vorlen/edited.js")
        # Two saves within one step of the file system's clock leave the same size and time.
        write(path, b"var version = 2;\n")
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
        second = self.server.get(self.url + "vorlen/edited.js", headers={"If-None-Match": first.header("ETag")})
        self.assertEqual((second.status, second.body), (200, b"var version = 2;\n"))
        self.assertNotEqual(second.header("ETag"), first.header("ETag"))
        self.assertEqual(second.header("Last-Modified"), first.header("Last-Modified"))

    def test_only_files_read_whole_are_tagged(self):
        film = self.server.get(self.url + "images/film.mp4", headers={"If-None-Match": "*"})
        self.assertEqual((film.status, film.header("ETag")), (200, None))
        self.assertEqual(film.body, self.read("images/film.mp4"))
        for refused in (self.url + "missing.js", self.url + "sub", "/_server/api/mount"):
            with self.subTest(path=refused):
                self.assertIsNone(self.server.get(refused, headers={"If-None-Match": "*"}).header("ETag"))

    def test_missing_project_compiler_comes_from_the_bundle(self):
        bundled = self.server.get(self.url + "vorlen/coffee-script.js")
        self.assertEqual((bundled.status, bundled.body), (200, BUNDLED_COMPILER))
        own = self.server.get(self.server.mount(self.odd_project) + "vorlen/coffee-script.js")
        self.assertEqual((own.status, own.body), (200, b"// the project's own compiler\n"))

    def test_resource_folders_are_served(self):
        for path, relative in (("/_server/resources/DeviceImages/phone.svg", "DeviceImages/phone.svg"),
                               ("/_server/resources/VorlenTranspiler/inferencer.js", "VorlenTranspiler/inferencer.js")):
            with self.subTest(path=path):
                response = self.server.get(path)
                self.assertEqual(response.status, 200)
                with open(os.path.join(self.resources, relative), "rb") as file:
                    self.assertEqual(response.body, file.read())

    def test_unknown_tokens_and_folder_names_are_not_found(self):
        token = self.url.split("/")[1]
        for path in ("/0123456789abcdef/My%20Project.vorlen/index.html",
                     "/%s/Other.vorlen/index.html" % token,
                     "/%s/index.html" % token,
                     "/_server/nothing"):
            with self.subTest(path=path):
                self.assertEqual(self.server.get(path).status, 404)

    def test_every_response_says_no_cache(self):
        responses = [
            self.server.get(self.url + "index.html"),
            self.server.get(self.url + "images/clip.mp4", headers={"Range": "bytes=0-1"}),
            self.server.get(self.url + "sub"),
            self.server.get(self.url + "missing.js"),
            self.server.get(self.url + "%00"),
            self.server.get("/_server/api/mount"),
            self.server.api("mount", {"path": self.project}),
            self.server.api("mount", {}),
        ]
        self.assertEqual([r.status for r in responses], [200, 206, 301, 404, 400, 405, 200, 400])
        for response in responses:
            self.assertEqual(response.header("Cache-Control"), "no-cache")


class InstalledResourcesTest(unittest.TestCase):
    """Without BUNDLE_RESOURCE_PATH the resource folder is the one the script lies in."""

    def test_resources_beside_the_script_are_served(self):
        from server_fixture import SERVER_SCRIPT, server_environment
        resources = os.path.dirname(os.path.dirname(os.path.abspath(SERVER_SCRIPT)))
        expected = {"/_server/resources/VorlenTranspiler/inferencer.js": "VorlenTranspiler/inferencer.js"}
        tmp = tempfile.mkdtemp(prefix="preview-installed-")
        server = RunningServer(environment=server_environment())
        try:
            # The bundled compiler exists only in the built resource folder.
            if os.path.exists(os.path.join(resources, "VorlenTranspiler", "coffee-script.js")):
                os.makedirs(os.path.join(tmp, "Old.vorlen", "vorlen"))
                url = server.mount(os.path.join(tmp, "Old.vorlen"))
                expected[url + "vorlen/coffee-script.js"] = "VorlenTranspiler/coffee-script.js"
            for path, relative in expected.items():
                with self.subTest(path=path):
                    response = server.get(path)
                    self.assertEqual(response.status, 200)
                    with open(os.path.join(resources, relative), "rb") as file:
                        self.assertEqual(response.body, file.read())
        finally:
            server.stop()
            shutil.rmtree(tmp)


if __name__ == "__main__":
    unittest.main(verbosity=2)
