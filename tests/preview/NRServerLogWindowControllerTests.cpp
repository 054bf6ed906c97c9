// The Server Log window: it catches up with the server's output when it first loads, then shows
// every plain output line of any child process, and never a JSON object line.

#include "preview/NRServerLogWindowController.h"

#include "PreviewTestSupport.h"
#include "app/process/CSTaskManager.h"
#include "platform/appkit/LogView.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "preview/NRServerController.h"
#include "support/Waiting.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using preview::NRServerController;
using preview::NRServerLogWindowController;

namespace {

constexpr auto kBound = 60s;

// A server child that says something, becomes ready, says more, and runs until it is stopped.
std::shared_ptr<NRServerController> startedServer(const previewtest::ScratchFolder& scratch)
{
    preview::NRServerProgram program = preview::NRServerProgram::bundled();
    program.temporaryDirectory = scratch.path();
    program.script = scratch / "server.py";
    previewtest::writeText(program.script, R"PY(
import json, sys, time
print("booting the preview server", flush=True)
print(json.dumps({"signal": "ready", "url": "http://127.0.0.1:9"}), flush=True)
print("listening", flush=True)
while True:
    time.sleep(60)
)PY");
    preview::NRServerTimings timings;
    timings.readyTimeout = kBound;
    auto server = std::make_shared<NRServerController>(program, timings);
    server->start();
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return server->running() && server->serverTaskManager()->output().find("listening") != std::string::npos; }, kBound))
        << (server->serverTaskManager() ? server->serverTaskManager()->output() : "");
    return server;
}

// Runs a child through the task runner, as the module builder and the export scripts run.
void runChild(const std::string& shellScript)
{
    app::CSTaskManager child;
    gchar* shell = g_find_program_in_path("sh");
    child.task.launchPath = shell ? shell : "/bin/sh";
    g_free(shell);
    child.task.arguments = { "-c", shellScript };
    child.run();
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return child.hasEnded(); }, kBound));
}

bool logShows(NRServerLogWindowController& controller, const std::string& text)
{
    return dispatch::runMainLoopUntil([&] { return controller.logTextView()->text().find(text) != std::string::npos; }, kBound);
}

} // namespace

TEST(NRServerLogWindowController, CatchesUpWithTheServerThenShowsThePlainLinesOfEveryChild)
{
    previewtest::ScratchFolder scratch;
    auto server = startedServer(scratch);
    auto controller = std::make_shared<NRServerLogWindowController>("NRServerLogWindowController", server);

    // Before the window loads nothing is listened to.
    runChild("echo before the window");
    EXPECT_EQ(controller->logTextView(), nullptr);

    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->window()->title(), "Server Log");
    ASSERT_TRUE(logShows(*controller, "listening\n"));
    EXPECT_EQ(controller->logTextView()->text(),
              "booting the preview server\n{\"signal\": \"ready\", \"url\": \"http://127.0.0.1:9\"}\nlistening\n")
        << "the ready line as the server printed it";

    runChild("echo 'module built'; echo '{\"signal\": \"progress\"}'; echo '{not json'");
    ASSERT_TRUE(logShows(*controller, "{not json\n"));
    const std::string text = controller->logTextView()->text();
    EXPECT_NE(text.find("module built\n"), std::string::npos);
    EXPECT_EQ(text.find("progress"), std::string::npos) << "JSON object lines are messages, not log text";
    EXPECT_EQ(text.find("before the window"), std::string::npos);
    EXPECT_TRUE(controller->logTextView()->isScrolledToEnd());

    // The server controller's own account of the child's end lands here too.
    server->stop();
    EXPECT_TRUE(logShows(*controller, "The preview server ended with status"));
}

TEST(NRServerLogWindowController, AppendsFromAnyThreadOnTheMainQueueInOrder)
{
    auto controller = std::make_shared<NRServerLogWindowController>("NRServerLogWindowController", nullptr);
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->logTextView()->text(), "");

    dispatch::globalQueue().async([controller] {
        for (int i = 0; i < 100; ++i)
            controller->appendLogText("line " + std::to_string(i) + "\n");
    });
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(controller->logTextView()->lineCount(), 100u);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(controller->logTextView()->lineAt(i), "line " + std::to_string(i));
    EXPECT_TRUE(controller->logTextView()->isScrolledToEnd());
}

TEST(NRServerLogWindowController, AnAppendQueuedBeforeTheControllerWentIsDropped)
{
    auto controller = std::make_shared<NRServerLogWindowController>("NRServerLogWindowController", nullptr);
    ASSERT_NE(controller->window(), nullptr);
    controller->appendLogText("late\n");
    controller.reset();
    EXPECT_TRUE(testsupport::drainMainQueue());
    // Also: a notification after the controller went reaches no observer of it.
    foundation::NotificationCenter::defaultCenter().post(app::CSTaskManagerDidReceiveOutput, nullptr, foundation::Json { { "output", "x\n" } });
    EXPECT_TRUE(testsupport::drainMainQueue());
}
