#pragma once
// Test support for link opening and sharing: a real HTTP server on 127.0.0.1 that serves a folder
// and takes uploads, zip archives made by Python's zipfile, digests, and user defaults kept in a
// scratch folder instead of the user's own.

#include "AppTestSupport.h"

#include "app/process/CSTaskManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "support/ScratchFolder.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace apptest {

using namespace std::chrono_literals;

// The standard user defaults are read on first use: point them at a scratch folder before any
// test runs, so that no test reads or writes the user's own.
inline const fs::path& defaultsHome()
{
    static const testsupport::ProgramScratchHome home("vorlen-app-test-config", "XDG_CONFIG_HOME");
    return home.path();
}
inline const bool g_defaultsRedirected = !defaultsHome().empty();

// A python3 script serving HTTP on 127.0.0.1, run with `folder` as its argument; it prints
// {"port": N} once it listens. Stopped when this ends.
class PythonHttpServer {
public:
    PythonHttpServer(const fs::path& script, const fs::path& folder)
    {
        m_runner.task.launchPath = python3();
        m_runner.task.arguments = { script.string(), folder.string() };
        m_runner.taskManagerDidReceiveObject = [this](const foundation::Json& object) { m_port = object.value("port", 0); };
        m_runner.run();
        EXPECT_TRUE(dispatch::runMainLoopUntil([this] { return m_port != 0 || m_runner.hasEnded(); }, 60s));
    }
    ~PythonHttpServer() { stop(); }
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    void stop()
    {
        if (m_runner.hasEnded())
            return;
        m_runner.terminate();
        dispatch::runMainLoopUntil([this] { return m_runner.hasEnded(); }, 60s);
    }
    int port() const { return m_port; }
    const std::string& output() const { return m_runner.output(); }

private:
    app::CSTaskManager m_runner;
    int m_port = 0;
};

// python3 http.server on 127.0.0.1 at a free port. GET serves files of `folder` ("/stall/…" sends
// the first 1000 of a million announced bytes and then nothing); a POST is kept as
// "posts/N" (its body) and "posts/N.headers" and answered with {"url": ".../shared/N"}, unless
// the folder holds "post-status", whose number is then the answer's status.
class LoopbackServer {
public:
    explicit LoopbackServer(const fs::path& folder)
        : m_folder(folder)
        , m_server(writeScript(folder), folder)
    {
        EXPECT_NE(m_server.port(), 0) << m_server.output();
    }

    void stop() { m_server.stop(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(m_server.port()); }
    int port() const { return m_server.port(); }
    // The bodies of the POSTs received so far.
    std::vector<std::string> posts() const
    {
        std::vector<std::string> bodies;
        for (int n = 1; fs::exists(m_folder / "posts" / std::to_string(n)); ++n)
            bodies.push_back(readText(m_folder / "posts" / std::to_string(n)));
        return bodies;
    }

private:
    static fs::path writeScript(const fs::path& folder)
    {
        writeText(folder / ".server.py", R"PY(
import http.server, json, os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "posts"), exist_ok=True)
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path.startswith("/stall/"):
            # A download that never ends: a part of the announced body, then nothing until the
            # client goes away.
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"z" * 1000)
            self.wfile.flush()
            self.rfile.read(1)
            return
        super().do_GET()
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        posts = os.path.join(root, "posts")
        n = len([p for p in os.listdir(posts) if not p.endswith(".headers")]) + 1
        with open(os.path.join(posts, "%d.headers" % n), "w") as f:
            f.write(json.dumps(dict(self.headers.items())))
        with open(os.path.join(posts, str(n)), "wb") as f:
            f.write(body)
        status = 200
        if os.path.exists(os.path.join(root, "post-status")):
            status = int(open(os.path.join(root, "post-status")).read())
        answer = json.dumps({"url": "http://127.0.0.1:%d/shared/%d" % (self.server.server_address[1], n)}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print('{"port": %d}' % server.server_address[1], flush=True)
server.serve_forever()
)PY");
        return folder / ".server.py";
    }

    fs::path m_folder;
    PythonHttpServer m_server;
};

// One entry of a test archive: a file with its bytes, a folder (name ending in "/"), or a
// symbolic link to `linkTarget`.
struct ZipEntry {
    ZipEntry(std::string entryName, std::string bytes, std::string target = {})
        : name(std::move(entryName)), data(std::move(bytes)), linkTarget(std::move(target))
    {
    }
    std::string name;
    std::string data;
    std::string linkTarget;
};

// Writes a zip archive with Python's zipfile; answers whether it was made.
inline bool makeZip(const fs::path& archive, const std::vector<ZipEntry>& entries)
{
    std::string script = "import zipfile, stat, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    const auto quoted = [](const std::string& text) {
        std::string out = "bytes([";
        for (unsigned char c : text)
            out += std::to_string(c) + ",";
        return out + "]).decode('utf-8')";
    };
    for (const auto& entry : entries) {
        if (!entry.linkTarget.empty())
            script += "i = zipfile.ZipInfo(" + quoted(entry.name) + "); i.create_system = 3; i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                      "z.writestr(i, " + quoted(entry.linkTarget) + ")\n";
        else
            script += "z.writestr(" + quoted(entry.name) + ", " + quoted(entry.data) + ")\n";
    }
    script += "z.close()\n";
    const std::string python = python3();
    const gchar* argv[] = { python.c_str(), "-c", script.c_str(), archive.c_str(), nullptr };
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

inline std::string sha256OfFile(const fs::path& path)
{
    std::string bytes = foundation::FileManager::readFile(path).value_or("");
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = digest;
    g_free(digest);
    return text;
}

} // namespace apptest
