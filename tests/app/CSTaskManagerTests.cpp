#include "app/process/CSTaskManager.h"

#include "AppTestSupport.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/ChildEnvironment.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/ElapsedTime.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace app;
using namespace std::chrono_literals;
using apptest::ScratchFolder;
using foundation::Json;
namespace fs = std::filesystem;

namespace {

struct Event {
    enum Kind { Line, Object, End } kind;
    bool isError = false;
    std::string text;
    Json object;
    int status = 0;
};

// Runs `script` under python3 and records every report in the order it arrived.
struct Transcript {
    std::unique_ptr<CSTaskManager> manager = std::make_unique<CSTaskManager>();
    std::vector<Event> events;
    std::vector<Json> endNotifications;
    bool offMainThread = false;
    foundation::ScopedObserver endObserver;

    explicit Transcript(const ScratchFolder& folder, const std::string& script)
    {
        apptest::writeText(folder / "child.py", script);
        manager->task.launchPath = apptest::python3();
        manager->task.arguments = { "-u", (folder / "child.py").string() };
        manager->taskManagerDidReceiveOutput = [this](const std::string& line, bool isError) {
            offMainThread |= !dispatch::isMainThread();
            events.push_back({ Event::Line, isError, line, {}, 0 });
        };
        manager->taskManagerDidReceiveObject = [this](const Json& object) {
            offMainThread |= !dispatch::isMainThread();
            events.push_back({ Event::Object, false, {}, object, 0 });
        };
        manager->taskManagerDidEnd = [this](int status) {
            offMainThread |= !dispatch::isMainThread();
            events.push_back({ Event::End, false, {}, {}, status });
        };
        auto& center = foundation::NotificationCenter::defaultCenter();
        endObserver = foundation::ScopedObserver(center, center.addObserver(CSTaskManagerDidReceiveEnd, manager.get(),
                                                                            [this](const foundation::Notification& note) { endNotifications.push_back(note.userInfo); }));
    }

    bool runToEnd()
    {
        manager->run();
        return dispatch::runMainLoopUntil([&] { return !endNotifications.empty(); }, 60s);
    }

    std::vector<std::string> lines(bool isError) const
    {
        std::vector<std::string> result;
        for (const Event& event : events)
            if (event.kind == Event::Line && event.isError == isError)
                result.push_back(event.text);
        return result;
    }
};

// Python lines that write the child's process id to `file`, whole (through a rename).
std::string writeProcessIdTo(const fs::path& file)
{
    return "import os\nopen('" + file.string() + ".part', 'w').write(str(os.getpid()))\nos.rename('" + file.string() + ".part', '" + file.string() + "')\n";
}

// Runs the main loop until the child that wrote its process id to `file` has ended and been reaped,
// then drains the main queue. GLib reaps the child, marks the child watch ready and wakes the main
// loop; the drain goes on while anything is ready: when it ends, the watch's handler has run, and
// so has whatever reports that exit (the end, any output still to hand out).
bool runMainLoopUntilReaped(const fs::path& file)
{
    pid_t pid = 0;
    const bool reaped = dispatch::runMainLoopUntil([&] {
        if (pid == 0 && fs::exists(file))
            pid = std::stoi(apptest::readText(file));
        return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
    }, 20s);
    return reaped && testsupport::drainMainQueue();
}

} // namespace

TEST(CSTaskManager, TranscriptOfBothStreamsArrivesWholeInOrderThenTheEnd)
{
    ScratchFolder folder;
    Transcript transcript(folder, R"PY(
import os, sys, time, json
def out(b): os.write(1, b)
def err(b): os.write(2, b)
out(b'{"signal":"ready","url":"x"}\n')
out(b'plain one\n')
err(b'{broken\n')
err(b'error line\n')
out(b' {"leading":"space"}\n')
out(b'a\n\nb\n')
big = json.dumps({"blob": "x" * (200 * 1024)}).encode()
out(big[:70000]); time.sleep(0.05); out(big[70000:] + b'\n')
out(b'crlf line\r\n')
out(b'{"crlf":true}\r\n')
out(b'caf\xc3'); time.sleep(0.05); out(b'\xa9\n')
out(b'last words'); err(b'last error')
os._exit(3)
)PY");
    ASSERT_TRUE(transcript.runToEnd());
    EXPECT_FALSE(transcript.offMainThread);

    EXPECT_EQ(transcript.lines(false), (std::vector<std::string> { "plain one\n", " {\"leading\":\"space\"}\n", "a\n", "b\n", "crlf line\r\n", "café\n", "last words\n" }));
    EXPECT_EQ(transcript.lines(true), (std::vector<std::string> { "{broken\n", "error line\n", "last error\n" }));

    std::vector<Json> objects;
    for (const Event& event : transcript.events)
        if (event.kind == Event::Object)
            objects.push_back(event.object);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], (Json { { "signal", "ready" }, { "url", "x" } }));
    EXPECT_EQ(objects[1]["blob"].get<std::string>().size(), 200u * 1024u);
    EXPECT_EQ(objects[2], (Json { { "crlf", true } }));
    EXPECT_EQ(transcript.manager->objects(), objects);

    // Exactly one end, after everything else.
    ASSERT_FALSE(transcript.events.empty());
    EXPECT_EQ(transcript.events.back().kind, Event::End);
    EXPECT_EQ(transcript.events.back().status, 3);
    EXPECT_EQ(std::count_if(transcript.events.begin(), transcript.events.end(), [](const Event& e) { return e.kind == Event::End; }), 1);
    ASSERT_EQ(transcript.endNotifications.size(), 1u);
    EXPECT_EQ(transcript.endNotifications[0], (Json { { "terminationStatus", 3 } }));
    EXPECT_EQ(transcript.manager->terminationStatus(), 3);

    // `output` keeps every line, objects included, each once.
    const std::string& output = transcript.manager->output();
    EXPECT_NE(output.find("{\"signal\":\"ready\",\"url\":\"x\"}\n"), std::string::npos);
    EXPECT_EQ(output.find("a\n\n"), std::string::npos);
    EXPECT_EQ(output.find("café\n"), output.rfind("café\n"));
}

TEST(CSTaskManager, OutputKeptIsBoundedToTheReadyLineACountAndTheLatestLinesWhileEveryLineIsDelivered)
{
    ScratchFolder folder;
    // A server's life in short: its ready line, then a log line per request, 4 MB in all.
    Transcript transcript(folder, R"PY(
import os
os.write(1, b'{"signal": "ready", "url": "http://127.0.0.1:1"}\n')
for block in range(20):
    os.write(1, b''.join(b'192.0.2.1 GET /%09d HTTP/1.1 404 ' % (block * 1000 + n) + b'x' * 160 + b'\n' for n in range(1000)))
)PY");
    transcript.manager->run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 120s));
    EXPECT_EQ(transcript.lines(false).size(), 20000u);
    const std::string& output = transcript.manager->output();
    EXPECT_LT(output.size(), 512u * 1024u);
    EXPECT_EQ(output.rfind("{\"signal\": \"ready\", \"url\": \"http://127.0.0.1:1\"}\n[", 0), 0u) << output.substr(0, 200);
    EXPECT_NE(output.find(" lines dropped]\n192.0.2.1 GET /"), std::string::npos);
    EXPECT_TRUE(output.ends_with("GET /000019999 HTTP/1.1 404 " + std::string(160, 'x') + "\n"));
}

TEST(CSTaskManager, HostileLinesArriveOnceAsTextOrAreDroppedWhenNotUtf8)
{
    ScratchFolder folder;
    // A NUL byte inside a line; an object nested 10,000 levels deep (copying such a value would
    // overflow the stack); bytes that are not UTF-8; then a good object.
    Transcript transcript(folder, R"PY(
import os
def out(b): os.write(1, b)
out(b'before\x00after\n')
out(b'{"a":' + b'[' * 10000 + b']' * 10000 + b'}\n')
out(b'not \xff text\n')
out(b'{"last":true}\n')
)PY");
    ASSERT_TRUE(transcript.runToEnd());
    const std::string deep = "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}\n";
    EXPECT_EQ(transcript.lines(false), (std::vector<std::string> { "before\uFFFDafter\n", deep }));
    EXPECT_EQ(transcript.manager->objects(), (std::vector<Json> { Json { { "last", true } } }));
    EXPECT_EQ(transcript.manager->output(), "before\uFFFDafter\n" + deep + "{\"last\":true}\n");
}

TEST(CSTaskManager, ObjectAndOutputNotificationsCarryTheLine)
{
    ScratchFolder folder;
    Transcript transcript(folder, "import os\nos.write(1, b'{\"k\":1}\\nhello\\n')\n");
    std::vector<foundation::Notification> seen;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::ScopedObserver objects(center, center.addObserver(CSTaskManagerDidReceiveObject, transcript.manager.get(), [&](const auto& n) { seen.push_back(n); }));
    foundation::ScopedObserver lines(center, center.addObserver(CSTaskManagerDidReceiveOutput, transcript.manager.get(), [&](const auto& n) { seen.push_back(n); }));
    ASSERT_TRUE(transcript.runToEnd());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, CSTaskManagerDidReceiveObject);
    EXPECT_EQ(seen[0].userInfo, (Json { { "k", 1 } }));
    EXPECT_EQ(seen[1].name, CSTaskManagerDidReceiveOutput);
    EXPECT_EQ(seen[1].userInfo, (Json { { "output", "hello\n" } }));
}

TEST(CSTaskManager, AProgramThatCannotStartStillEnds)
{
    for (std::string launchPath : { std::string("/nonexistent/program"), std::string() }) {
        CSTaskManager manager;
        manager.task.launchPath = launchPath;
        std::vector<int> ends;
        manager.taskManagerDidEnd = [&](int status) { ends.push_back(status); };
        manager.run();
        EXPECT_TRUE(manager.launchError().has_value()) << launchPath;
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !ends.empty(); }, 60s)) << launchPath;
        // A second report would have come through the main loop as well.
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(ends, std::vector<int> { CSTaskManager::kLaunchFailureStatus });
    }
}

TEST(CSTaskManager, AManagerReleasedBeforeItsFailedLaunchIsReportedGetsNoReport)
{
    bool called = false;
    {
        CSTaskManager manager;
        manager.task.launchPath = "/nonexistent/program";
        manager.taskManagerDidEnd = [&](int) { called = true; };
        manager.run();
    }
    // The report comes through the main loop: it is handled once the loop is idle.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(called);
}

TEST(CSTaskManager, InputReachesTheChildAndEnvironmentAndFolderAreItsOwn)
{
    ScratchFolder folder;
    Transcript transcript(folder, R"PY(
import sys, os, json
for line in sys.stdin:
    print(line.strip())
print(json.dumps({"cwd": os.getcwd(), "env": dict(os.environ)}))
)PY");
    transcript.manager->task.environment = std::map<std::string, std::string> { { "ONLY_THIS", "1" } };
    transcript.manager->task.currentDirectoryPath = folder.path().string();
    transcript.manager->run();
    EXPECT_TRUE(transcript.manager->sendJsonInput(Json { { "x", 1 } }));
    EXPECT_TRUE(transcript.manager->sendInput("\nplain\n"));
    transcript.manager->closeInput();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));

    const auto& objects = transcript.manager->objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], (Json { { "x", 1 } }));
    EXPECT_EQ(fs::canonical(objects[1]["cwd"].get<std::string>()), fs::canonical(folder.path()));
    // Python may add a variable of its own (LC_CTYPE), never one of ours.
    EXPECT_EQ(objects[1]["env"].value("ONLY_THIS", ""), "1");
    EXPECT_FALSE(objects[1]["env"].contains("HOME"));
    EXPECT_EQ(transcript.lines(false), std::vector<std::string> { "plain\n" });
}

TEST(CSTaskManager, AChildInheritsTheEnvironmentButWhatIsSetForWebProcessesOnly)
{
    // What the application sets for its web processes (the C library's trim threshold) would make
    // a Python child that works on large arrays fault fresh pages in for every one of them.
    ScratchFolder folder;
    setenv("VORLEN_TEST_USERS_OWN", "kept", 1);
    foundation::setForWebProcessesOnly("VORLEN_TEST_USERS_OWN", "replaced");
    foundation::setForWebProcessesOnly("VORLEN_TEST_WEB_ONLY", "16777216");
    ASSERT_STREQ(std::getenv("VORLEN_TEST_WEB_ONLY"), "16777216") << "the web processes inherit it";
    EXPECT_TRUE(foundation::isForWebProcessesOnly("VORLEN_TEST_WEB_ONLY"));
    EXPECT_FALSE(foundation::isForWebProcessesOnly("VORLEN_TEST_USERS_OWN"));

    Transcript transcript(folder, "import os, json\nprint(json.dumps(dict(os.environ)))\n");
    transcript.manager->run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));
    ASSERT_EQ(transcript.manager->objects().size(), 1u);
    const Json& environment = transcript.manager->objects()[0];
    EXPECT_FALSE(environment.contains("VORLEN_TEST_WEB_ONLY"));
    EXPECT_EQ(environment.value("VORLEN_TEST_USERS_OWN", ""), "kept");
    EXPECT_EQ(environment.value("HOME", ""), std::string(std::getenv("HOME") ? std::getenv("HOME") : ""));
    const std::vector<std::string> entries = foundation::environmentForChildren();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& entry) { return entry.rfind("VORLEN_TEST_WEB_ONLY=", 0) == 0; }), 0);
    unsetenv("VORLEN_TEST_USERS_OWN");
}

TEST(CSTaskManager, ReleasingTheManagerClosesTheChildsInputAndLetsItFinish)
{
    ScratchFolder folder;
    // The child says it is waiting for its input to end, and once that came, writes its id and ends.
    const fs::path finished = folder / "stdin-closed";
    auto manager = std::make_unique<CSTaskManager>();
    apptest::writeText(folder / "child.py", "import sys\nprint('waiting', flush=True)\nsys.stdin.read()\nprint('x' * 100000)\n" + writeProcessIdTo(finished));
    manager->task.launchPath = apptest::python3();
    manager->task.arguments = { (folder / "child.py").string() };
    bool waiting = false;
    bool ended = false;
    manager->taskManagerDidReceiveOutput = [&](const std::string& line, bool) { waiting |= line == "waiting\n"; };
    manager->taskManagerDidEnd = [&](int) { ended = true; };
    manager->run();
    EXPECT_TRUE(manager->isRunning());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return waiting; }, 60s));
    manager.reset();
    ASSERT_TRUE(runMainLoopUntilReaped(finished));
    EXPECT_FALSE(ended);
}

TEST(CSTaskManager, AHandlerMayReleaseTheManagerInTheMiddleOfAChunk)
{
    ScratchFolder folder;
    const fs::path finished = folder / "written";
    auto transcript = std::make_unique<Transcript>(folder, "import os\nos.write(1, b'one\\ntwo\\nthree\\n')\n" + writeProcessIdTo(finished));
    int lines = 0;
    transcript->manager->taskManagerDidReceiveOutput = [&](const std::string&, bool) {
        ++lines;
        transcript->manager.reset();
    };
    transcript->manager->run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript->manager; }, 60s));
    // The rest of the chunk, and the child's end, would have been delivered by the time it is reaped.
    ASSERT_TRUE(runMainLoopUntilReaped(finished));
    EXPECT_EQ(lines, 1);
}

TEST(CSTaskManager, TerminateEndsALongRunningChild)
{
    ScratchFolder folder;
    Transcript transcript(folder, "import time\nprint('started')\ntime.sleep(60)\n");
    transcript.manager->run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.events.empty(); }, 60s));
    transcript.manager->terminate();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));
    EXPECT_EQ(transcript.manager->terminationStatus(), SIGTERM);
    EXPECT_FALSE(transcript.manager->isRunning());
}

TEST(CSTaskManager, KillEndsAChildThatIgnoresTerminateAndItsIdGoesWithIt)
{
    ScratchFolder folder;
    Transcript transcript(folder, "import signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nprint('started')\ntime.sleep(60)\n");
    EXPECT_FALSE(transcript.manager->processIdentifier());
    transcript.manager->run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.events.empty(); }, 60s));
    const std::optional<int> pid = transcript.manager->processIdentifier();
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(::kill(*pid, 0), 0);
    transcript.manager->terminate();
    transcript.manager->kill();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));
    EXPECT_EQ(transcript.manager->terminationStatus(), SIGKILL);
    // Reaped: the id may belong to another process now, so it is no longer given out.
    EXPECT_FALSE(transcript.manager->processIdentifier());
}

TEST(CSTaskManager, LargeInputNeverBlocksTheCallerAndArrivesWhole)
{
    ScratchFolder folder;
    // The child reads nothing until the test lets it (or ten seconds pass), so the pipe is full
    // long before the input is all sent: a sendInput that waited for the reader would take the
    // whole ten seconds.
    const fs::path go = folder / "go";
    Transcript transcript(folder, "import os, sys, time, json\n"
                                  "deadline = time.time() + 10\n"
                                  "while not os.path.exists(" + Json(go.string()).dump() + ") and time.time() < deadline:\n"
                                  "    time.sleep(0.01)\n"
                                  "print(json.dumps({'length': len(sys.stdin.buffer.read())}))\n");
    transcript.manager->run();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(transcript.manager->sendInput(std::string(4 << 20, 'x')));
    transcript.manager->closeInput();
    EXPECT_TRUE(testsupport::tookLessThan(started, 5s, "sending 4 MiB to a child that reads only later"));
    apptest::writeText(go, "");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));
    ASSERT_EQ(transcript.manager->objects().size(), 1u);
    EXPECT_EQ(transcript.manager->objects()[0], (Json { { "length", 4 << 20 } }));
    EXPECT_FALSE(transcript.manager->sendInput("late"));
}

TEST(CSTaskManager, InputToAChildThatNeverReadsItIsDroppedWhenItEnds)
{
    ScratchFolder folder;
    Transcript transcript(folder, "import time\ntime.sleep(0.2)\n");
    transcript.manager->run();
    EXPECT_TRUE(transcript.manager->sendInput(std::string(1 << 20, 'x')));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));
    EXPECT_EQ(transcript.manager->terminationStatus(), 0);
}

TEST(CSTaskManager, AChildThatWritesWithoutPauseNeverHoldsUpTheMainLoop)
{
    ScratchFolder folder;
    // Short lines as fast as the pipe takes them: handing them out is slower than writing them.
    Transcript transcript(folder, "import os\nchunk = b'xxxxx\\n' * 2000\nfor _ in range(150):\n    os.write(1, chunk)\n");
    transcript.manager->run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.events.empty(); }, 60s));
    // Other work queued on the main loop runs while the output streams in, not after it.
    bool endedFirst = false;
    bool ran = false;
    dispatch::mainQueue().async([&] {
        ran = true;
        endedFirst = !transcript.endNotifications.empty();
    });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transcript.endNotifications.empty(); }, 60s));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(endedFirst);
    EXPECT_EQ(transcript.lines(false).size(), 150u * 2000u);
}

TEST(CSTaskManager, AHandlerThatRunsTheMainLoopStillGetsEveryLineOnceAndTheEndLast)
{
    ScratchFolder folder;
    // The child writes everything in one go and exits while the first line's handler waits.
    const fs::path started = folder / "started";
    Transcript transcript(folder, writeProcessIdTo(started) + "os.write(1, b''.join(b'line %d\\n' % i for i in range(200)))\n");
    bool nested = false;
    transcript.manager->taskManagerDidReceiveOutput = [&](const std::string& line, bool isError) {
        transcript.events.push_back({ Event::Line, isError, line, {}, 0 });
        if (!nested) {
            nested = true; // as a modal panel shown from a handler would, until the child has gone
            EXPECT_TRUE(runMainLoopUntilReaped(started));
        }
    };
    ASSERT_TRUE(transcript.runToEnd());
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i)
        expected.push_back("line " + std::to_string(i) + "\n");
    EXPECT_EQ(transcript.lines(false), expected);
    ASSERT_FALSE(transcript.events.empty());
    EXPECT_EQ(transcript.events.back().kind, Event::End);
}

TEST(CSTaskManager, ReportsOnTheContextThatWasTheThreadDefaultWhenItRan)
{
    // A caller that waits for one child alone pushes a context of its own: lines and the end (of a
    // child that ran and of one that could not start) arrive there, with nothing from the main loop.
    struct Case {
        std::vector<std::string> command;
        std::string output;
    } cases[] = {
        { { "/bin/echo", "hello" }, "hello\n" },
        { { "/nonexistent/program" }, "" },
    };
    for (const Case& c : cases) {
        bool mainLoopRan = false;
        dispatch::mainQueue().async([&] { mainLoopRan = true; });
        GMainContext* own = g_main_context_new();
        g_main_context_push_thread_default(own);
        CSTaskManager runner;
        runner.task.launchPath = c.command.front();
        runner.task.arguments.assign(c.command.begin() + 1, c.command.end());
        runner.run();
        bool timedOut = false;
        GSource* deadline = g_timeout_source_new(30000);
        g_source_set_callback(deadline, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &timedOut, nullptr);
        g_source_attach(deadline, own);
        while (!runner.hasEnded() && !timedOut)
            g_main_context_iteration(own, TRUE);
        g_source_destroy(deadline);
        g_source_unref(deadline);
        g_main_context_pop_thread_default(own);
        g_main_context_unref(own);

        EXPECT_TRUE(runner.hasEnded()) << c.command.front();
        EXPECT_EQ(runner.output(), c.output) << c.command.front();
        EXPECT_FALSE(mainLoopRan) << c.command.front();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return mainLoopRan; }, 60s));
    }
}
