// The sharing upload: the real upload program against a sink on 127.0.0.1, and small stand-in
// programs for the orders of results, the time-out and programs that end without a result.

#include "app/process/NRSharingUploadManager.h"

#include "app/process/ApplicationTermination.h"
#include "platform/foundation/NotificationCenter.h"

#include "LoopbackServer.h"
#include "support/ElapsedTime.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>

using namespace apptest;
using app::NRSharingUploadManager;

namespace {

// What the blocks were called with, in order: "error:MESSAGE", "success:LINK" or "success:<none>".
struct Outcomes {
    std::vector<std::string> calls;
    bool onMainThread = true;
    void attach(NRSharingUploadManager& manager)
    {
        manager.uploadError = [this](const std::string& message) {
            onMainThread = onMainThread && dispatch::isMainThread();
            calls.push_back("error:" + message);
        };
        manager.uploadSuccess = [this](const std::optional<std::string>& link) {
            onMainThread = onMainThread && dispatch::isMainThread();
            calls.push_back("success:" + link.value_or("<none>"));
        };
    }
};

TEST(NRSharingUploadManager, TheUploadProgramSendsTheProjectAndReportsItsLink)
{
    ScratchFolder scratch;
    LoopbackServer sink(scratch / "sink");
    const fs::path project = scratch / "demo.vorlen";
    writeText(project / "app.coffee", "layer = new Layer\n");
    writeText(project / "images" / "a.png", "png");
    fs::create_symlink("/etc/passwd", project / "passwd");
    fs::create_directory_symlink("/etc", project / "modules");

    NRSharingUploadManager manager;
    manager.uploadURL = sink.url() + "/upload";
    Outcomes outcomes;
    outcomes.attach(manager);
    manager.uploadWithPath(project, "ann@example.com");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !outcomes.calls.empty(); }, 60s));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return manager.taskManager->hasEnded(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());

    EXPECT_EQ(outcomes.calls, std::vector<std::string> { "success:" + sink.url() + "/shared/1" });
    EXPECT_TRUE(outcomes.onMainThread);
    ASSERT_EQ(sink.posts().size(), 1u);
    // The body is the project as a zip archive: its files, under the folder's name, no links.
    const fs::path received = scratch / "received.zip";
    writeText(received, sink.posts()[0]);
    const fs::path unpacked = scratch / "unpacked";
    fs::create_directories(unpacked);
    const std::string python = python3();
    const gchar* argv[] = { python.c_str(), "-m", "zipfile", "-e", received.c_str(), unpacked.c_str(), nullptr };
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(readText(unpacked / "demo.vorlen" / "app.coffee"), "layer = new Layer\n");
    EXPECT_EQ(readText(unpacked / "demo.vorlen" / "images" / "a.png"), "png");
    EXPECT_FALSE(fs::exists(unpacked / "demo.vorlen" / "passwd"));
    EXPECT_FALSE(fs::exists(unpacked / "demo.vorlen" / "modules"));
    EXPECT_NE(readText(scratch / "sink" / "posts" / "1.headers").find("ann%40example.com"), std::string::npos);
}

TEST(NRSharingUploadManager, AnUploadThatCannotBeMadeIsOneError)
{
    struct Case {
        const char* name;
        // Where the upload goes: "" (not set up), "sink-down" (a port nobody listens on), "refused"
        // (the sink answers 500).
        std::string target;
        std::string expectedStart;
    } cases[] = {
        { "not set up", "", "error:Sharing is not set up" },
        { "sink down", "sink-down", "error:The upload failed:" },
        { "sink refuses", "refused", "error:The sharing service answered 500" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        LoopbackServer sink(scratch / "sink");
        writeText(scratch / "demo.vorlen" / "app.coffee", "x = 1\n");
        NRSharingUploadManager manager;
        if (c.target == "sink-down") {
            manager.uploadURL = sink.url() + "/upload";
            sink.stop();
        } else if (c.target == "refused") {
            writeText(scratch / "sink" / "post-status", "500");
            manager.uploadURL = sink.url() + "/upload";
        } else {
            manager.uploadURL = "";
        }
        Outcomes outcomes;
        outcomes.attach(manager);
        manager.uploadWithPath(scratch / "demo.vorlen", "");
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return manager.taskManager->hasEnded(); }, 60s));
        ASSERT_TRUE(testsupport::drainMainQueue());
        ASSERT_EQ(outcomes.calls.size(), 1u);
        EXPECT_EQ(outcomes.calls[0].rfind(c.expectedStart, 0), 0u) << outcomes.calls[0];
    }
}

// A stand-in program: prints the given lines, then, if `waitForInput`, waits for a line on its
// standard input and prints `afterInput`.
fs::path writeProgram(const fs::path& folder, const std::vector<std::string>& lines, bool waitForInput = false, const std::string& afterInput = "")
{
    std::string script = "import sys\n";
    for (const auto& line : lines)
        script += "print(" + foundation::Json(line).dump() + ", flush=True)\n";
    if (waitForInput)
        script += "sys.stdin.readline()\nprint(" + foundation::Json(afterInput).dump() + ", flush=True)\n";
    const fs::path program = folder / "program.py";
    writeText(program, script);
    return program;
}

TEST(NRSharingUploadManager, ResultsAreReportedInTheOrderTheProgramGivesThem)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    } cases[] = {
        { "error then done", { R"({"error": "first"})", R"({"action": "done", "url": "https://x/1"})" }, { "error:first", "success:https://x/1" } },
        { "done without a link", { "uploading…", R"({"action": "done"})" }, { "success:<none>" } },
        { "other objects are only logged", { R"({"action": "progress", "value": 0.5})", R"({"action": "done", "url": "u"})" }, { "success:u" } },
        // The mend: ending without a result is reported at once, long before the time-out.
        { "ends silently", { "plain output" }, { "error:The upload ended without a result (status 0)." } },
        { "ends with an unrelated object", { R"({"action": "started"})" }, { "error:The upload ended without a result (status 0)." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        NRSharingUploadManager manager;
        manager.uploadProgram = writeProgram(scratch.path(), c.lines);
        manager.timeout = std::chrono::hours(1);
        Outcomes outcomes;
        outcomes.attach(manager);
        manager.uploadWithPath(scratch.path(), "");
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return manager.taskManager->hasEnded(); }, 60s));
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(outcomes.calls, c.expected);
        EXPECT_FALSE(manager.isWaiting());
    }
}

TEST(NRSharingUploadManager, TheTimeOutReportsOnceAndALateSuccessStillArrives)
{
    ScratchFolder scratch;
    NRSharingUploadManager manager;
    manager.uploadProgram = writeProgram(scratch.path(), { "working" }, true, R"({"action": "done", "url": "late"})");
    manager.timeout = std::chrono::milliseconds(200);
    Outcomes outcomes;
    outcomes.attach(manager);
    manager.uploadWithPath(scratch.path(), "");
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(manager.timeout));
    EXPECT_EQ(outcomes.calls, std::vector<std::string> { std::string("error:") + NRSharingUploadManager::kTimeoutMessage });

    // The program was left running; once it answers, the success still comes, and its end adds
    // nothing.
    EXPECT_FALSE(manager.taskManager->hasEnded());
    manager.taskManager->sendInput("go\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return manager.taskManager->hasEnded(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(outcomes.calls, (std::vector<std::string> { std::string("error:") + NRSharingUploadManager::kTimeoutMessage, "success:late" }));
}

// A program that fails only after the time-out was reported (a slow start on a busy machine, then
// a refused connection): the user has heard of the failure once, and hears nothing more.
TEST(NRSharingUploadManager, AnErrorAfterTheTimeOutIsNotReportedAgain)
{
    ScratchFolder scratch;
    NRSharingUploadManager manager;
    manager.uploadProgram = writeProgram(scratch.path(), { "working" }, true, R"({"error": "Connection refused"})");
    manager.timeout = std::chrono::milliseconds(200);
    Outcomes outcomes;
    outcomes.attach(manager);
    manager.uploadWithPath(scratch.path(), "");
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(manager.timeout));
    manager.taskManager->sendInput("go\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return manager.taskManager->hasEnded(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(outcomes.calls, std::vector<std::string> { std::string("error:") + NRSharingUploadManager::kTimeoutMessage });
}

TEST(NRSharingUploadManager, AProgramThatIsMissingIsAnErrorAtOnce)
{
    ScratchFolder scratch;
    NRSharingUploadManager manager;
    manager.uploadProgram = scratch / "no-such-program.py";
    manager.timeout = std::chrono::hours(1);
    Outcomes outcomes;
    outcomes.attach(manager);
    manager.uploadWithPath(scratch.path(), "");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !outcomes.calls.empty(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(outcomes.calls.size(), 1u);
    EXPECT_EQ(outcomes.calls[0].rfind("error:", 0), 0u);
}

} // namespace

namespace {

bool processIsGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The upload program is stopped by its owner: when the manager goes (the graces then run in the
// main loop) and when the application quits (bounded by the wait for stopping children); a program
// that ignores the request is killed after the grace.
TEST(NRSharingUploadManager, TheProgramIsStoppedWhenTheManagerGoesAndWhenTheApplicationQuits)
{
    struct Case {
        const char* name;
        bool atQuit;
        bool ignoresTerminate;
    } cases[] = {
        { "released", false, false },
        { "released, ignoring the request", false, true },
        { "quit", true, false },
        { "quit, ignoring the request", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path program = scratch / "upload.py";
        writeText(program, std::string("import os, signal, time\n") + (c.ignoresTerminate ? "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n" : "")
                               + "print(os.getpid(), flush=True)\ntime.sleep(600)\n");
        auto manager = std::make_unique<NRSharingUploadManager>();
        manager->uploadProgram = program;
        manager->timeout = std::chrono::hours(1);
        Outcomes outcomes;
        outcomes.attach(*manager);
        manager->uploadWithPath(scratch.path(), "");
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !manager->taskManager->output().empty(); }, 60s));
        const int pid = std::stoi(manager->taskManager->output());
        ASSERT_FALSE(processIsGone(pid));

        const auto start = std::chrono::steady_clock::now();
        if (c.atQuit) {
            foundation::NotificationCenter::defaultCenter().post(app::NRApplicationWillTerminateNotification, nullptr);
            EXPECT_TRUE(app::CSTaskManager::waitForStoppingChildren(app::CSTaskManager::kStopGrace + 2s));
            EXPECT_TRUE(processIsGone(pid));
        } else {
            manager.reset();
            EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return processIsGone(pid); }, 60s));
        }
        // A program that ignores the request lasts the grace, and not much longer.
        EXPECT_TRUE(testsupport::tookLessThan(start, app::CSTaskManager::kStopGrace + 5s, "stopping an upload program that ignores SIGTERM"));
        // The stopped upload's end is no failure to tell: at quit an alert would hold the
        // application open.
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(outcomes.calls, std::vector<std::string> {});
    }
}

TEST(CSTaskManagerStop, TheWaitAtQuitIsBoundedAndKillsWhatIsLeft)
{
    ScratchFolder scratch;
    writeText(scratch / "stubborn.py", "import os, signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nprint(os.getpid(), flush=True)\ntime.sleep(600)\n");
    app::CSTaskManager runner;
    runner.task.launchPath = python3();
    runner.task.arguments = { (scratch / "stubborn.py").string() };
    runner.run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !runner.output().empty(); }, 60s));
    const int pid = std::stoi(runner.output());
    // A grace longer than the wait: the wait's own kill ends it.
    runner.stop(std::chrono::hours(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(app::CSTaskManager::waitForStoppingChildren(500ms));
    EXPECT_TRUE(testsupport::tookLessThan(start, 30s, "waiting for a stubborn child with a 0.5 s bound"));
    EXPECT_TRUE(processIsGone(pid));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runner.hasEnded(); }, 60s));
    EXPECT_EQ(runner.terminationStatus(), SIGKILL);
    // Nothing left: the next wait returns at once.
    EXPECT_TRUE(app::CSTaskManager::waitForStoppingChildren(0ms));
}

} // namespace
