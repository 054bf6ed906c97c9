// The runtime-library update of a project against a file server on 127.0.0.1: both files replace
// the old ones, which are kept beside them; a refused, missing, damaged, cut-short or unwritable
// download changes nothing in the project and is told in an alert.

#include "DocumentFakes.h"
#include "LoopbackServer.h"

#include "app/process/CSTaskManager.h"
#include "platform/foundation/HttpClient.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

// A static file server on 127.0.0.1 over `folder`, stopped when the test ends.
class LocalServer {
public:
    // The script is written while the arguments of m_server are evaluated, so it is on disk before
    // Python is started with it. The folder goes along as the script's argument and becomes its
    // working directory.
    explicit LocalServer(const fs::path& folder)
        : m_server(writeScript(folder), folder)
    {
    }
    // Ends without a slash, so callers append paths that begin with one.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }

private:
    // Static because it runs before m_server, and so before the object is complete.
    static fs::path writeScript(const fs::path& folder)
    {
        // Binding to port 0 lets the system pick a free port, so no fixed one can be taken
        // already. The script reports it as one JSON line and flushes, since output to a pipe
        // could otherwise sit in the buffer for as long as serve_forever runs.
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

// A runtime and a map that pass the update's checks.
const std::string kNewRuntime = "window.Vorlen = { version: 'new runtime \u00E9' };\n";
// Has more than the update asks for: a map with nothing but "names" also gets as far as being
// written in the test with the size limit, so the check is for a JSON object and not for
// particular keys.
const std::string kNewMap = R"({"version":3,"file":"vorlen.js","sources":["vorlen.js"],"names":[],"mappings":""})";

// A site whose "latest" folder holds the given library files.
void publish(const fs::path& site, const std::string& runtime, const std::string& map)
{
    // The update requests these two paths below the configured address.
    writeText(site / "latest" / "vorlen.js", runtime);
    writeText(site / "latest" / "vorlen.js.map", map);
}

// A project with known old library files, opened and ready for one update. The paths are built
// from scratch in order of declaration, and scratch is destroyed last, after the document that has
// the project open.
struct LibraryProject {
    ScratchFolder scratch;
    fs::path project = makeProject(scratch / "Lib.vorlen");
    fs::path vorlen = project / "vorlen";
    TestDocument document;

    // The old files are in place before the document reads the project. The wait lets the
    // document's own local server come up first, so that its start does not overlap with the
    // update a test begins next.
    LibraryProject()
    {
        writeText(vorlen / "vorlen.js", "old runtime");
        writeText(vorlen / "vorlen.js.map", "old map");
        EXPECT_TRUE(document->readFromURL(project));
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return document->serverLocalUrl().has_value(); }, 60s));
    }

    // Runs one update to its end and checks what success and failure have in common: one progress
    // window opened and closed, and one more reload of the preview. The progress counts are
    // absolute, so a project can go through this only once. It does not fit an update without an
    // address, which shows no progress.
    void update(const std::string& server)
    {
        document->libraryServerURL = server;
        // Opening the project may have reloaded the preview already, so the count is compared with
        // its value just before the update.
        const int reloads = document.preview->reloads;
        document->updateVorlenLibrary();
        EXPECT_TRUE(document->isUpdatingLibrary());
        EXPECT_EQ(document.window->progressShown, 1);
        // The update finishes while the main loop runs. If the wait fails, the assertion leaves
        // only this method and the calling test goes on.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !document->isUpdatingLibrary(); }, 60s));
        EXPECT_EQ(document.window->progressClosed, 1);
        EXPECT_EQ(document.preview->reloads, reloads + 1);
    }

    // The files of the "vorlen" folder that are not the template's own, with their contents.
    std::map<std::string, std::string> libraryFiles() const
    {
        // Sorted by name, so a comparison does not depend on the order in which the directory is
        // listed.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(vorlen)) {
            const std::string name = entry.path().filename().string();
            // The prefix also takes in the kept copies, such as "vorlen.js.old1", and any other
            // leftover named this way, which would then make a comparison fail.
            if (name.starts_with("vorlen.js"))
                files[name] = readText(entry.path());
        }
        return files;
    }

    // The project is as it was before the update, and the user was told why in one alert.
    void expectUnchangedAndTold(const std::string& why)
    {
        EXPECT_EQ(libraryFiles(), (std::map<std::string, std::string> { { "vorlen.js", "old runtime" }, { "vorlen.js.map", "old map" } }));
        ASSERT_EQ(document.window->sheets.size(), 1u);
        const AlertContent& alert = document.window->sheets[0];
        EXPECT_EQ(alert.message, "Vorlen could not be updated.");
        // A caller may give just a part of the reason, for example without the system's own
        // message at its end.
        EXPECT_NE(alert.informativeText.find(why), std::string::npos) << alert.informativeText;
        EXPECT_TRUE(alert.informativeText.ends_with(" The project was not changed.")) << alert.informativeText;
    }
};

} // namespace

TEST(LibraryUpdate, NewFilesReplaceTheOldOnesWhichMoveToTheFirstFreeName)
{
    ScratchFolder site;
    publish(site.path(), kNewRuntime, kNewMap);
    LocalServer server(site.path());

    LibraryProject library;
    // With this name taken, the old runtime has to go to "vorlen.js.old1". The map is numbered on
    // its own: "vorlen.js.map.old" is still free and is used.
    writeText(library.vorlen / "vorlen.js.old", "older runtime");
    library.document.preview->mappable = true;
    // A trailing "/" on the configured address is not doubled.
    library.update(server.url() + "/");

    EXPECT_EQ(library.libraryFiles(), (std::map<std::string, std::string> { { "vorlen.js", kNewRuntime },
                                                                             { "vorlen.js.old", "older runtime" },
                                                                             { "vorlen.js.old1", "old runtime" },
                                                                             { "vorlen.js.map", kNewMap },
                                                                             { "vorlen.js.map.old", "old map" } }));
    EXPECT_EQ(library.document.preview->deviceUpdates, 1);
    EXPECT_TRUE(library.document.window->sheets.empty());
}

TEST(LibraryUpdate, AMissingOrDamagedFileChangesNothingAndIsTold)
{
    // A file without a value is not published, so the server answers 404 for it; an empty one is
    // published with no bytes. The word PORT in the expected text is replaced below, as the port
    // is known only once the server runs.
    struct Case {
        const char* what;
        std::optional<std::string> runtime, map;
        std::string told;
    };
    // In the rows with a bad or missing map the runtime is good and still must not be installed:
    // one bad file holds back both. The PNG bytes are given with their length of 10, because a
    // plain C string would end at the first NUL, after 8.
    const std::vector<Case> cases = {
        { "the map is not on the server", kNewRuntime, std::nullopt,
          "\u201Cvorlen.js.map\u201D could not be downloaded from http://127.0.0.1:PORT/latest/vorlen.js.map: the server answered with status 404." },
        { "an error page served as the runtime", "<!DOCTYPE html><html><body>Please sign in</body></html>\n", kNewMap,
          "The \u201Cvorlen.js\u201D that came from http://127.0.0.1:PORT/latest/vorlen.js is damaged: it is not a script the preview can "
          "run (SyntaxError: Unexpected token '<' (line 1))." },
        { "a runtime that ends in the middle", "window.Vorlen = { layers: [1, 2,\n", kNewMap, "is not a script the preview can run (SyntaxError" },
        { "a runtime that is not text", std::string("\x89PNG\r\n\x1a\n\0\0", 10), kNewMap, "is damaged: it is not UTF-8 text." },
        { "an empty runtime", "", kNewMap, "is damaged: it is empty." },
        { "a map that is not JSON", kNewRuntime, "old map, new map", "vorlen.js.map\u201D that came from http://127.0.0.1:PORT/latest/vorlen.js.map is damaged: it is not a source map (a JSON object)." },
        { "a map that is a JSON list", kNewRuntime, "[1, 2]", "it is not a source map (a JSON object)." },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder site;
        if (test.runtime)
            writeText(site / "latest" / "vorlen.js", *test.runtime);
        if (test.map)
            writeText(site / "latest" / "vorlen.js.map", *test.map);
        LocalServer server(site.path());
        LibraryProject library;
        library.update(server.url());
        std::string told = test.told;
        if (size_t at = told.find("PORT"); at != std::string::npos)
            told.replace(at, 4, server.url().substr(server.url().rfind(':') + 1));
        library.expectUnchangedAndTold(told);
    }
}

TEST(LibraryUpdate, AFileThatCannotBeWrittenLeavesBothOldFilesInPlace)
{
    // Files of this process may not grow past 1 KiB while the update runs, as on a full disk:
    // once the runtime cannot be written, once the map (after the runtime was replaced).
    const std::string large = "// " + std::string(64 * 1024, 'n') + "\n";
    struct Case {
        const char* what;
        std::string runtime, map, told;
    };
    // In each row one file is over 64 KiB and the other stays below the limit of 1024 bytes. The
    // filler sits in a script comment or in a JSON string, so both files pass the checks and the
    // failure comes from the writing alone.
    const std::vector<Case> cases = {
        { "the runtime", large + kNewRuntime, kNewMap, "The new \u201Cvorlen.js\u201D could not be written: " },
        { "the map", kNewRuntime, R"({"names": [")" + std::string(64 * 1024, 'n') + R"("]})", "The new \u201Cvorlen.js.map\u201D could not be written: " },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder site;
        publish(site.path(), test.runtime, test.map);
        LocalServer server(site.path());
        LibraryProject library;

        rlimit previous {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write fails with an error instead, and the update can report it.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        // Only the soft limit is lowered; a process may raise that again up to the hard limit, so
        // the old value can be restored without special rights.
        small.rlim_cur = 1024;
        // The limit holds for the whole process, so it is set after the large site files are
        // written. The server was started earlier and keeps its own limit.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        library.update(server.url());
        // Reached even if the wait in update() fails, so later tests do not inherit the limit. The
        // limit goes back before the signal handler, which leaves no moment where a large write
        // could end the process.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        // For the map row this also shows that the old runtime was put back and that no ".old"
        // copy stayed behind.
        library.expectUnchangedAndTold(test.told);
    }
}

TEST(LibraryUpdate, ARefusedConnectionOrNoAddressChangesNothingAndIsTold)
{
    {
        LibraryProject library;
        // Nothing is assumed to listen on port 9, so the connection is refused at once.
        library.update("http://127.0.0.1:9");
        library.expectUnchangedAndTold("\u201Cvorlen.js\u201D could not be downloaded from http://127.0.0.1:9/latest/vorlen.js: ");
    }
    LibraryProject library;
    library.document->libraryServerURL = "";
    // Called directly, because update() expects a progress window and none is shown when there is
    // no address.
    library.document->updateVorlenLibrary();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !library.document->isUpdatingLibrary(); }, 60s));
    EXPECT_EQ(library.document.window->progressShown, 0);
    library.expectUnchangedAndTold("No address to download the Vorlen library from is set.");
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
    // The main loop has not run since the update began, so no result can have been delivered
    // before the document goes.
    library->document.document.reset();
    // The download runs on the global queue and reports on the main queue: once both have run dry
    // it has ended and found the document gone.
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork(30s));
    // In the other order the main queue could be empty while the download was still running, and
    // its report would come after the check.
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
    // An error status is an answer without success, while the refused connection below has no
    // answer and sets transportError.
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
    // The port stays 0 until the script's JSON line arrives, which is what the wait below looks
    // for. The handler is set before run() so that the line cannot be missed.
    server.taskManagerDidReceiveObject = [&](const foundation::Json& object) { port = object.value("port", 0); };
    server.run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return port != 0; }, 60s));

    LibraryProject library;
    // The 10 bytes arrive with status 200, so only the announced length of 100000 shows that the
    // file is incomplete.
    library.update("http://127.0.0.1:" + std::to_string(port));
    library.expectUnchangedAndTold("\u201Cvorlen.js\u201D could not be downloaded from http://127.0.0.1:");
    server.terminate();
    // Waits for the process to end, so that the manager and the variables its handler refers to
    // are not destroyed while it still runs.
    dispatch::runMainLoopUntil([&] { return server.hasEnded(); }, 60s);
}
