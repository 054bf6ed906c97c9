#include "DocumentFakes.h"
#include "LoopbackServer.h"

#include "app/CSTaskManager.h"
#include "platform/foundation/HttpClient.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

// A static file server on 127.0.0.1 over `folder`, stopped when the test ends.
class LocalServer {
public:
    explicit LocalServer(const fs::path& folder)
        : m_server(writeScript(folder), folder)
    {
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }

private:
    static fs::path writeScript(const fs::path& folder)
    {
        writeText(folder / ".server.py", R"PY(
import http.server, os, sys
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Quiet)
print('{"port": %d}' % server.server_address[1], flush=True)
server.serve_forever()
)PY");
        return folder / ".server.py";
    }

    PythonHttpServer m_server;
};

struct LibraryProject {
    ScratchFolder scratch;
    fs::path project = makeProject(scratch / "Lib.vorlen");
    fs::path vorlen = project / "vorlen";
    TestDocument document;

    LibraryProject()
    {
        writeText(vorlen / "vorlen.js", "old runtime");
        writeText(vorlen / "vorlen.js.map", "old map");
        EXPECT_TRUE(document->readFromURL(project));
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return document->serverLocalUrl().has_value(); }, 60s));
    }

    void update(const std::string& server)
    {
        document->libraryServerURL = server;
        const int reloads = document.preview->reloads;
        document->updateVorlenLibrary();
        EXPECT_TRUE(document->isUpdatingLibrary());
        EXPECT_EQ(document.window->progressShown, 1);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !document->isUpdatingLibrary(); }, 60s));
        EXPECT_EQ(document.window->progressClosed, 1);
        EXPECT_EQ(document.preview->reloads, reloads + 1);
    }
};

} // namespace

TEST(LibraryUpdate, NewFilesReplaceTheOldOnesWhichMoveToTheFirstFreeName)
{
    ScratchFolder site;
    writeText(site / "latest" / "vorlen.js", "new runtime é");
    writeText(site / "latest" / "vorlen.js.map", "new map");
    LocalServer server(site.path());

    LibraryProject library;
    writeText(library.vorlen / "vorlen.js.old", "older runtime");
    library.document.preview->mappable = true;
    library.update(server.url());

    EXPECT_EQ(readText(library.vorlen / "vorlen.js"), "new runtime é");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.old"), "older runtime");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.old1"), "old runtime");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.map"), "new map");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.map.old"), "old map");
    EXPECT_EQ(library.document.preview->deviceUpdates, 1);
}

TEST(LibraryUpdate, AFailedDownloadLeavesTheOldFileInPlace)
{
    ScratchFolder site;
    writeText(site / "latest" / "vorlen.js", "new runtime");
    // No map on the server: a 404 page must not replace the project's map.
    LocalServer server(site.path());

    LibraryProject library;
    library.update(server.url());
    EXPECT_EQ(readText(library.vorlen / "vorlen.js"), "new runtime");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.map"), "old map");
    EXPECT_FALSE(fs::exists(library.vorlen / "vorlen.js.map.old"));
}

TEST(LibraryUpdate, ANewFileThatCannotBeWrittenLeavesTheOldOneInPlace)
{
    ScratchFolder site;
    writeText(site / "latest" / "vorlen.js", std::string(64 * 1024, 'n'));
    LocalServer server(site.path());
    LibraryProject library;

    // Files of this process may not grow past 1 KiB while the update runs, as on a full disk.
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    library.update(server.url());
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readText(library.vorlen / "vorlen.js"), "old runtime");
    EXPECT_FALSE(fs::exists(library.vorlen / "vorlen.js.old"));
}

TEST(LibraryUpdate, AnUnreachableServerChangesNothing)
{
    LibraryProject library;
    library.update("http://127.0.0.1:9");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js"), "old runtime");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.map"), "old map");
    EXPECT_FALSE(fs::exists(library.vorlen / "vorlen.js.old"));
}

TEST(LibraryUpdate, ADocumentClosedDuringTheDownloadIsLeftAlone)
{
    ScratchFolder site;
    writeText(site / "latest" / "vorlen.js", "new runtime");
    LocalServer server(site.path());
    auto library = std::make_unique<LibraryProject>();
    library->document->libraryServerURL = server.url();
    library->document->updateVorlenLibrary();
    auto window = library->document.window;
    library->document.document.reset();
    // The download runs on the global queue and reports on the main queue: once both have run dry
    // it has ended and found the document gone.
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork(30s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(window->progressClosed, 0);
}

TEST(HttpClient, GetAnswersStatusAndBody)
{
    ScratchFolder site;
    writeText(site / "file.txt", "body");
    LocalServer server(site.path());
    auto found = foundation::HttpClient::getSynchronously(server.url() + "/file.txt", 5s);
    EXPECT_TRUE(found.succeeded());
    EXPECT_EQ(found.body, "body");
    auto missing = foundation::HttpClient::getSynchronously(server.url() + "/none.txt", 5s);
    EXPECT_EQ(missing.status, 404u);
    EXPECT_FALSE(missing.succeeded());
    auto refused = foundation::HttpClient::getSynchronously("http://127.0.0.1:9/", 5s);
    EXPECT_TRUE(refused.transportError.has_value());
    EXPECT_FALSE(foundation::HttpClient::getSynchronously("not a url", 5s).succeeded());
}

TEST(LibraryUpdate, ADownloadCutShortLeavesTheOldFilesInPlace)
{
    ScratchFolder site;
    // Announces 100000 bytes, sends 10 and hangs up, for every request.
    writeText(site / "short.py", R"PY(
import socket
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print('{"port": %d}' % listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    connection.recv(65536)
    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: text/plain\r\n\r\n0123456789")
    connection.close()
)PY");
    CSTaskManager server;
    int port = 0;
    server.task.launchPath = python3();
    server.task.arguments = { (site / "short.py").string() };
    server.taskManagerDidReceiveObject = [&](const foundation::Json& object) { port = object.value("port", 0); };
    server.run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return port != 0; }, 60s));

    LibraryProject library;
    library.update("http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(readText(library.vorlen / "vorlen.js"), "old runtime");
    EXPECT_EQ(readText(library.vorlen / "vorlen.js.map"), "old map");
    EXPECT_FALSE(fs::exists(library.vorlen / "vorlen.js.old"));
    server.terminate();
    dispatch::runMainLoopUntil([&] { return server.hasEnded(); }, 60s);
}
