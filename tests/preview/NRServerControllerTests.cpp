#include "preview/NRServerController.h"

#include "PreviewTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "preview/BonjourService.h"
#include "preview/NRServerAlertPresenter.h"
#include "support/ElapsedTime.h"
#include "support/Waiting.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <regex>
#include <unistd.h>

using namespace std::chrono_literals;
using foundation::Json;
using preview::NRServerController;
using previewtest::LogRecorder;
using previewtest::ScratchFolder;
namespace fs = std::filesystem;

namespace {

// Python's start alone can take seconds on a loaded machine.
constexpr auto kStartBound = 60s;

struct RecordedAlerts : preview::NRServerAlertPresenter {
    std::vector<std::pair<std::string, std::string>> alerts;
    void presentServerAlert(const std::string& message, const std::string& informative) override { alerts.emplace_back(message, informative); }
};

// One answer to a mount or an eval.
struct Reply {
    Json body;
    std::optional<std::string> error;
};

struct Replies {
    std::vector<std::pair<std::string, Reply>> received; // tagged, in arrival order
    NRServerController::ReplyHandler handler(std::string tag)
    {
        return [this, tag](const Json& body, const std::optional<std::string>& error) { received.push_back({ tag, { body, error } }); };
    }
};

// A controller over a server script, with its alerts, end reports and log lines recorded.
struct ServerUnderTest {
    ScratchFolder scratch;
    std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
    std::vector<int> endStatuses;
    int startNotifications = 0;
    LogRecorder log { "server" };
    std::unique_ptr<NRServerController> controller;
    foundation::ScopedObserver endObserver;
    foundation::ScopedObserver startObserver;

    // `script` empty: the application's own server.
    explicit ServerUnderTest(const std::string& script = {}, preview::NRServerTimings timings = {})
    {
        preview::NRServerProgram program = preview::NRServerProgram::bundled();
        program.temporaryDirectory = scratch.path();
        if (!script.empty()) {
            program.script = scratch / "server.py";
            previewtest::writeText(program.script, script);
        }
        controller = std::make_unique<NRServerController>(program, timings);
        controller->setAlertPresenter(alerts);
        auto& center = foundation::NotificationCenter::defaultCenter();
        endObserver = foundation::ScopedObserver(center, center.addObserver(preview::NRServerDidEndNotification, nullptr, [this](const auto& note) {
            endStatuses.push_back(note.userInfo.at("terminationStatus").template get<int>());
        }));
        startObserver = foundation::ScopedObserver(center, center.addObserver(preview::NRServerDidStartNotification, nullptr,
                                                                              [this](const auto&) { ++startNotifications; }));
    }
    ~ServerUnderTest()
    {
        if (!controller)
            return;
        auto ended = std::make_shared<bool>(false);
        controller->stop([ended] { *ended = true; });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return *ended; }, kStartBound)) << "the server did not end";
    }

    bool waitUntilReady() { return dispatch::runMainLoopUntil([&] { return controller->running(); }, kStartBound); }
    bool waitForEnd() { return dispatch::runMainLoopUntil([&] { return !endStatuses.empty(); }, kStartBound); }
};

bool processIsGone(int pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

std::string escapedPath(const std::string& path)
{
    gchar* escaped = g_uri_escape_string(path.c_str(), G_URI_RESERVED_CHARS_GENERIC_DELIMITERS G_URI_RESERVED_CHARS_SUBCOMPONENT_DELIMITERS, FALSE);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

std::string servedUrl(const Reply& reply)
{
    const Json* result = foundation::member(reply.body, "result");
    const Json* url = result ? foundation::member(*result, "url") : nullptr;
    return url && url->is_string() ? url->get<std::string>() : std::string();
}

} // namespace

// The application's own server on 127.0.0.1: mounts asked before it is ready are sent in order
// once it is; the project's files are served under the mount's address; eval reaches no page;
// stop leaves no process behind.
TEST(NRServerController, ServesProjectFoldersFromTheRealServerAndStopsIt)
{
    // A loaded machine may take longer than the usual ready time-out to start Python; no alert
    // is expected here.
    preview::NRServerTimings patient;
    patient.readyTimeout = kStartBound;
    ServerUnderTest server({}, patient);
    const fs::path first = server.scratch / "My Project";
    const fs::path second = server.scratch / "Other";
    previewtest::writeText(first / "index.html", "<p>first</p>");
    previewtest::writeText(first / "notes.txt", "served as it is\n");
    previewtest::writeText(second / "index.html", "<p>second</p>");

    Replies replies;
    server.controller->start();
    server.controller->mount(first, replies.handler("first"));
    server.controller->mount(second, replies.handler("second"));
    EXPECT_FALSE(server.controller->running());
    EXPECT_FALSE(server.controller->url());
    ASSERT_TRUE(server.waitUntilReady()) << server.controller->serverTaskManager()->output();

    const std::string base = server.controller->url().value_or("");
    EXPECT_TRUE(std::regex_match(base, std::regex(R"(http://127\.0\.0\.1:\d+)"))) << base;
    EXPECT_EQ(server.startNotifications, 1);
    // Announced on the network under the computer's name at the server's port (or logged once
    // where no Avahi daemon runs).
    ASSERT_TRUE(server.controller->bonjourService());
    EXPECT_EQ(server.controller->bonjourService()->name(), preview::BonjourService::computerName());
    EXPECT_EQ(std::to_string(server.controller->bonjourService()->port()), base.substr(base.rfind(':') + 1));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 2; }, 60s));
    // The two requests run side by side on the server: each handler gets its own folder's answer.
    std::map<std::string, std::string> served;
    for (const auto& [tag, reply] : replies.received) {
        EXPECT_FALSE(reply.error) << tag << ": " << reply.error.value_or("");
        EXPECT_TRUE(std::regex_match(servedUrl(reply), std::regex(R"(/[0-9a-f]{16}/[^/]+/)"))) << servedUrl(reply);
        served[tag] = servedUrl(reply);
    }
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served["first"].substr(18), "My Project/");
    EXPECT_EQ(served["second"].substr(18), "Other/");

    // The project address as the document forms it: the base URL and the escaped mount path.
    const std::string projectUrl = base + escapedPath(served["first"]);
    EXPECT_NE(projectUrl.find("My%20Project/"), std::string::npos) << projectUrl;
    foundation::HttpResponse file = foundation::HttpClient::getSynchronously(projectUrl + "notes.txt", 10s);
    EXPECT_EQ(file.status, 200u) << file.transportError.value_or("");
    EXPECT_EQ(file.body, "served as it is\n");

    Replies evals;
    server.controller->eval("location.reload()", evals.handler("eval"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !evals.received.empty(); }, 60s));
    EXPECT_FALSE(evals.received[0].second.error) << evals.received[0].second.error.value_or("");
    EXPECT_EQ(evals.received[0].second.body, (Json { { "result", { { "clients", 0 } } } }));

    // A request the server refuses reaches the handler as an error carrying the server's reason.
    Replies refused;
    server.controller->mount(server.scratch / "no such folder", refused.handler("refused"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !refused.received.empty(); }, 60s));
    ASSERT_TRUE(refused.received[0].second.error.has_value());
    EXPECT_EQ(refused.received[0].second.error->rfind("the server answered 4", 0), 0u) << *refused.received[0].second.error;

    const std::optional<int> pid = server.controller->processIdentifier();
    ASSERT_TRUE(pid.has_value());
    server.controller->stop();
    ASSERT_TRUE(server.waitForEnd());
    EXPECT_TRUE(processIsGone(*pid));
    EXPECT_FALSE(server.controller->running());
    EXPECT_FALSE(server.controller->url());
    EXPECT_TRUE(server.alerts->alerts.empty());
    EXPECT_TRUE(server.log.contains("ended with status"));

    // A second stop only reports the end that has been; mounts and evals fail at once, without a request.
    bool secondStopEnded = false;
    server.controller->stop([&] { secondStopEnded = true; });
    EXPECT_FALSE(secondStopEnded) << "the completion runs from the main queue";
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return secondStopEnded; }, 60s));
    Replies late;
    server.controller->mount(first, late.handler("mount"));
    server.controller->eval("1", late.handler("eval"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return late.received.size() == 2; }, 60s));
    for (const auto& [tag, reply] : late.received) {
        EXPECT_EQ(reply.error, "the preview server is not running") << tag;
        EXPECT_TRUE(reply.body.is_null()) << tag;
    }
    EXPECT_EQ(server.endStatuses.size(), 1u);
}

// A server that ignores SIGTERM is killed once the grace has passed. stop itself returns at once
// without running the main loop: what was already queued there waits, and the end is announced
// later, to the completion as to the observers.
TEST(NRServerController, StopKillsAServerThatIgnoresTerminationAfterTheGrace)
{
    ServerUnderTest server(R"PY(
import json, signal, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
print(json.dumps({"signal": "ready", "url": "http://127.0.0.1:9"}), flush=True)
while True:
    time.sleep(60)
)PY");
    server.controller->start();
    ASSERT_TRUE(server.waitUntilReady()) << server.controller->serverTaskManager()->output();
    const int pid = server.controller->processIdentifier().value_or(0);
    ASSERT_GT(pid, 0);

    auto queuedBlockRan = std::make_shared<bool>(false);
    dispatch::mainQueue().async([queuedBlockRan] { *queuedBlockRan = true; });
    std::vector<std::string> completions;
    const auto asked = std::chrono::steady_clock::now();
    server.controller->stop([&] { completions.push_back("first"); });
    EXPECT_FALSE(*queuedBlockRan) << "stop ran the main loop";
    EXPECT_TRUE(server.endStatuses.empty());
    EXPECT_EQ(::kill(pid, 0), 0) << "the server ignores SIGTERM and is given its grace";
    EXPECT_FALSE(server.controller->running());
    server.controller->stop([&] { completions.push_back("second"); });
    // No second child while the first is still ending.
    server.controller->start();
    EXPECT_EQ(server.controller->processIdentifier(), pid);

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return completions.size() == 2; }, 60s));
    const dispatch::Seconds took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(completions, (std::vector<std::string> { "first", "second" }));
    EXPECT_GE(took, 3s) << "the server ended after " << took.count() << " s, before its grace";
    EXPECT_TRUE(testsupport::tookLessThan(asked, 13s, "stopping a server that ignores SIGTERM"));
    EXPECT_EQ(server.endStatuses, std::vector<int> { SIGKILL });
    EXPECT_TRUE(processIsGone(pid));
    EXPECT_FALSE(server.controller->running());
    EXPECT_TRUE(server.log.contains("killing it"));
}

// The child gets the six variables and the launch's key, and nothing of this process's environment
// (an interpreter wrapper or Python itself may add its own), and its one argument is the script, run
// without `site`. Objects are told apart by their "signal": a ready object may carry other keys in
// any order. A child that dies is replaced at once; one that dies again soon after is replaced after
// a delay that doubles with each such death, and the user is told of that once.
TEST(NRServerController, StartsTheScriptWithItsVariablesTakesAReadyObjectInAnyKeyOrderAndReplacesItAfterGrowingDelaysWhenItKeepsDying)
{
    g_setenv("VORLEN_TEST_NOT_INHERITED", "1", TRUE);
    preview::NRServerTimings timings;
    timings.firstRestartDelay = 0.5s;
    timings.longestRestartDelay = 1s;
    ServerUnderTest server(R"PY(
import json, os, signal, sys, time
signal.signal(signal.SIGUSR1, lambda *_: os._exit(4))
print(json.dumps({"environment": dict(os.environ), "arguments": sys.argv, "noSite": sys.flags.no_site}), flush=True)
print(json.dumps({"url": "http://127.0.0.1:1", "extra": 1, "signal": "ready"}), flush=True)
while True:
    time.sleep(60)
)PY",
                           timings);
    server.controller->start();
    ASSERT_TRUE(server.waitUntilReady()) << server.controller->serverTaskManager()->output();
    EXPECT_EQ(server.controller->url(), "http://127.0.0.1:1");

    const auto& objects = server.controller->serverTaskManager()->objects();
    ASSERT_FALSE(objects.empty());
    const Json expected {
        { "PYTHONUNBUFFERED", "1" },
        { "DESKTOPAPP", "1" },
        { "PYTHONDONTWRITEBYTECODE", "1" },
        { "BUNDLE_RESOURCE_PATH", foundation::Bundle::main().resourcePath().string() },
        { "TEMPDIR", server.scratch.path().string() },
        { "PARENT_PROCESS", std::to_string(::getpid()) },
        { "PREVIEW_KEY", server.controller->pageKey() },
    };
    EXPECT_TRUE(std::regex_match(server.controller->pageKey(), std::regex("[0-9a-f]{32}"))) << server.controller->pageKey();
    EXPECT_NE(server.controller->pageKey(), NRServerController(preview::NRServerProgram::bundled()).pageKey());
    const Json& environment = objects[0].at("environment");
    for (const auto& [name, value] : expected.items())
        EXPECT_EQ(environment.value(name, Json()), value) << name;
    EXPECT_FALSE(environment.contains("VORLEN_TEST_NOT_INHERITED"));
    EXPECT_FALSE(environment.contains("HOME"));
    g_unsetenv("VORLEN_TEST_NOT_INHERITED");
    EXPECT_EQ(objects[0].at("arguments"), (Json { (server.scratch / "server.py").string() }));
    // Without `site`: no hook of the Python installation runs before the server.
    EXPECT_EQ(objects[0].at("noSite"), 1);

    // The child dies after it was ready: the end is logged, the user is pointed at the Server Log
    // window, and a new child is started, asked to listen on the dead one's port.
    const app::CSTaskManager* first = server.controller->serverTaskManager();
    ::kill(server.controller->processIdentifier().value_or(0), SIGUSR1);
    ASSERT_TRUE(server.waitForEnd());
    EXPECT_EQ(server.endStatuses, std::vector<int> { 4 });
    EXPECT_TRUE(server.log.contains("ended with status 4"));
    ASSERT_TRUE(server.waitUntilReady()) << "no new server";
    EXPECT_NE(server.controller->serverTaskManager(), first);
    ASSERT_EQ(server.alerts->alerts.size(), 1u);
    EXPECT_EQ(server.alerts->alerts[0].first, "The preview server stopped");
    EXPECT_NE(server.alerts->alerts[0].second.find("status 4"), std::string::npos) << server.alerts->alerts[0].second;
    EXPECT_NE(server.alerts->alerts[0].second.find("Server Log window"), std::string::npos) << server.alerts->alerts[0].second;
    const auto& restarted = server.controller->serverTaskManager()->objects();
    ASSERT_FALSE(restarted.empty());
    EXPECT_EQ(restarted[0].at("environment").value("PREVIEW_PORT", Json()), "1");

    const auto startedWhenDead = [&] {
        const size_t ends = server.endStatuses.size();
        ::kill(server.controller->processIdentifier().value_or(0), SIGUSR1);
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return server.endStatuses.size() == ends + 1; }, kStartBound));
        const auto died = std::chrono::steady_clock::now();
        EXPECT_TRUE(server.waitUntilReady()) << "no new server";
        return std::chrono::steady_clock::now() - died;
    };

    // Dying again soon after that start: a new server comes after the first delay, and the user is
    // told that it will, and that the wait grows. A mount asked meanwhile waits for it.
    ::kill(server.controller->processIdentifier().value_or(0), SIGUSR1);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.endStatuses.size() == 2; }, kStartBound));
    const auto secondDeath = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.controller->running());
    EXPECT_FALSE(server.controller->url());
    Replies waiting;
    server.controller->mount(server.scratch.path(), waiting.handler("mount"));
    EXPECT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(waiting.received.empty()) << "the mount did not wait for the new server";
    ASSERT_TRUE(server.waitUntilReady()) << "no new server after the delay";
    EXPECT_GE(std::chrono::steady_clock::now() - secondDeath, 0.5s);
    EXPECT_EQ(server.startNotifications, 3);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !waiting.received.empty(); }, 60s)) << "the waiting mount was not sent";
    ASSERT_EQ(server.alerts->alerts.size(), 2u);
    EXPECT_EQ(server.alerts->alerts[1].first, "The preview server stopped again");
    const std::string& told = server.alerts->alerts[1].second;
    EXPECT_NE(told.find("started in 0.5 seconds"), std::string::npos) << told;
    EXPECT_NE(told.find("twice as long, up to 1 seconds"), std::string::npos) << told;
    EXPECT_NE(told.find("Server Log window"), std::string::npos) << told;
    EXPECT_EQ(server.controller->serverTaskManager()->objects()[0].at("environment").value("PREVIEW_PORT", Json()), "1");

    // Again: the wait doubles, up to its bound, and is logged without another alert.
    EXPECT_GE(startedWhenDead(), 1s);
    EXPECT_TRUE(server.log.contains("a new one is started in 1 seconds"));
    EXPECT_GE(startedWhenDead(), 1s);
    EXPECT_EQ(server.alerts->alerts.size(), 2u);

    // Stopped while a new server is due: none comes, and a mount that waited for it fails.
    ::kill(server.controller->processIdentifier().value_or(0), SIGUSR1);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.endStatuses.size() == 5; }, kStartBound));
    Replies late;
    server.controller->mount(server.scratch.path(), late.handler("mount"));
    bool stopped = false;
    server.controller->stop([&] { stopped = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return stopped && !late.received.empty(); }, 60s));
    EXPECT_EQ(late.received[0].second.error, "the preview server is not running");
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(1s));
    EXPECT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(server.controller->running());
    EXPECT_FALSE(server.controller->processIdentifier());
    EXPECT_EQ(server.startNotifications, 5);
}

// A server that stayed up for the restart interval before it died is replaced at once again, and
// the user is told as of a first death.
TEST(NRServerController, AServerThatStayedUpIsReplacedAtOnceAgain)
{
    preview::NRServerTimings timings;
    timings.restartInterval = 0.01s;
    timings.firstRestartDelay = 600s; // a delayed start would not come within the test's bounds
    ServerUnderTest server(R"PY(
import json, os, signal, time
signal.signal(signal.SIGUSR1, lambda *_: os._exit(4))
print(json.dumps({"signal": "ready", "url": "http://127.0.0.1:1"}), flush=True)
while True:
    time.sleep(60)
)PY",
                           timings);
    server.controller->start();
    for (int death = 1; death <= 3; ++death) {
        ASSERT_TRUE(server.waitUntilReady()) << "no server before death " << death;
        ::kill(server.controller->processIdentifier().value_or(0), SIGUSR1);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.endStatuses.size() == size_t(death); }, kStartBound));
    }
    ASSERT_TRUE(server.waitUntilReady()) << "no server after the third death";
    ASSERT_EQ(server.alerts->alerts.size(), 3u);
    for (const auto& [message, informative] : server.alerts->alerts)
        EXPECT_EQ(message, "The preview server stopped");
    EXPECT_FALSE(server.log.contains("a new one is started in"));
}

// The server died just before the application quits: the alert it asked for, not yet on the screen,
// is not shown once the server is stopped, since its modal loop would hold up the quit (which runs
// the main loop while the server ends) until someone answered; an alert asked for after the stop
// is shown.
TEST(NRServerController, AnAlertNotYetShownWhenTheServerIsStoppedIsNotShown)
{
    ServerUnderTest server(R"PY(
import json
print(json.dumps({"signal": "ready", "url": "http://127.0.0.1:1"}), flush=True)
)PY");
    auto presenter = std::make_shared<preview::NRServerAlert>();
    server.controller->setAlertPresenter(presenter);
    // Every modal alert is answered, so that one shown wrongly fails the test instead of holding it.
    int shown = 0;
    auto answerer = dispatch::Timer::scheduled(dispatch::Seconds(0.02), true, [&](dispatch::Timer&) {
        if (!appkit::Application::shared().modalWindow())
            return;
        ++shown;
        appkit::Application::shared().stopModalWithCode(appkit::ModalResponse::FirstButton);
    });
    server.controller->start();
    ASSERT_TRUE(server.waitForEnd());
    ASSERT_EQ(shown, 0) << "the death's alert came before the stop";
    bool stopped = false;
    server.controller->stop([&] { stopped = true; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return stopped; }, kStartBound));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(shown, 0);

    presenter->presentServerAlert("After the stop", "");
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return shown == 1; }, kStartBound)) << "no alert within 60 s of one asked for after the stop";
    answerer->invalidate();
}

// The application's own server killed: a new one listens on the same port, serves every folder
// mounted before under its old address, and each folder's mount handler runs again, which is
// how the documents reload their previews.
TEST(NRServerController, AKilledServerIsReplacedOnItsPortWithEveryFolderUnderItsOldAddress)
{
    preview::NRServerTimings patient;
    patient.readyTimeout = kStartBound;
    ServerUnderTest server({}, patient);
    const fs::path project = server.scratch / "Killed Project";
    previewtest::writeText(project / "notes.txt", "still served\n");
    Replies replies;
    server.controller->start();
    server.controller->mount(project, replies.handler("project"));
    ASSERT_TRUE(server.waitUntilReady()) << server.controller->serverTaskManager()->output();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 1; }, 60s));
    const std::string base = server.controller->url().value_or("");
    const std::string served = servedUrl(replies.received[0].second);
    ASSERT_FALSE(served.empty()) << replies.received[0].second.error.value_or("");
    const int pid = server.controller->processIdentifier().value_or(0);

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(server.waitForEnd());
    EXPECT_EQ(server.endStatuses, std::vector<int> { SIGKILL });
    ASSERT_TRUE(server.waitUntilReady()) << "no new server";
    EXPECT_NE(server.controller->processIdentifier().value_or(pid), pid);
    EXPECT_EQ(server.controller->url(), base);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 2; }, 60s));
    EXPECT_EQ(replies.received[1].first, "project");
    EXPECT_FALSE(replies.received[1].second.error) << replies.received[1].second.error.value_or("");
    EXPECT_EQ(servedUrl(replies.received[1].second), served);
    foundation::HttpResponse file = foundation::HttpClient::getSynchronously(base + escapedPath(served) + "notes.txt", 10s);
    EXPECT_EQ(file.status, 200u) << file.transportError.value_or("");
    EXPECT_EQ(file.body, "still served\n");
    ASSERT_EQ(server.alerts->alerts.size(), 1u);
    EXPECT_NE(server.alerts->alerts[0].second.find("Server Log window"), std::string::npos);
    EXPECT_EQ(server.startNotifications, 2);
}

// A folder forgotten (its project window closed) lets go of its handler at once and is not
// mounted again by the server that replaces a dead one, also when it was forgotten while the
// answer to its mount was still on the way; folders still open are.
TEST(NRServerController, AForgottenFolderIsReleasedAndNotMountedAgainAfterADeath)
{
    preview::NRServerTimings patient;
    patient.readyTimeout = kStartBound;
    ServerUnderTest server({}, patient);
    const fs::path open = server.scratch / "Open.vorlen";
    const fs::path closed = server.scratch / "Closed.vorlen";
    const fs::path closedEarly = server.scratch / "Closed Early.vorlen";
    for (const fs::path& folder : { open, closed, closedEarly })
        previewtest::writeText(folder / "app.coffee", "layer = new Layer\n");
    Replies replies;
    // What the closed project's handler holds (its document, in the application).
    auto held = std::make_shared<int>(0);
    server.controller->start();
    ASSERT_TRUE(server.waitUntilReady()) << server.controller->serverTaskManager()->output();
    server.controller->mount(open, replies.handler("open"));
    server.controller->mount(closed, [held, &replies](const Json& body, const std::optional<std::string>& error) {
        replies.received.push_back({ "closed", { body, error } });
    });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 2; }, 60s)) << "the first two mounts were not answered within 60 s";
    server.controller->mount(closedEarly, replies.handler("closed early"));
    server.controller->forgetMount(closedEarly); // before its answer
    server.controller->forgetMount(closed);
    EXPECT_EQ(held.use_count(), 1) << "the forgotten folder's handler is still kept";
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 3; }, 60s)) << "the third mount was not answered within 60 s";
    for (const auto& [tag, reply] : replies.received)
        EXPECT_FALSE(reply.error) << tag << ": " << reply.error.value_or("");

    ::kill(server.controller->processIdentifier().value_or(0), SIGKILL);
    ASSERT_TRUE(server.waitForEnd());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.startNotifications == 2; }, kStartBound)) << "no new server";
    auto answered = [&](const std::string& tag) {
        return std::any_of(replies.received.begin() + 3, replies.received.end(), [&](const auto& reply) { return reply.first == tag; });
    };
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answered("open"); }, 60s)) << "the open folder was not mounted again within 60 s";
    // Anything else mounted again was asked before this new mount, in the same turn as the open
    // folder, and is answered by the time this one is.
    server.controller->mount(server.scratch.path(), replies.handler("after"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answered("after"); }, 60s)) << "a mount after the restart was not answered within 60 s";
    testsupport::drainMainQueue();
    EXPECT_FALSE(answered("closed"));
    EXPECT_FALSE(answered("closed early"));
    EXPECT_EQ(replies.received.size(), 5u);
}

// A child that ends without a usable ready object: other signals, a ready object without a URL
// and a line that only looks like JSON are no ready signal. Queued mounts fail at once, the end
// is logged, and the user is told once where to look.
TEST(NRServerController, AServerThatEndsBeforeItIsReadyFailsTheQueuedMountsAndAlertsOnce)
{
    ServerUnderTest server(R"PY(
import json, sys
print(json.dumps({"signal": "starting", "url": "http://127.0.0.1:2"}))
print(json.dumps({"signal": "ready"}))
print('{"signal": "ready", "url": "http://127.0.0.1:3"')
sys.exit(3)
)PY");
    Replies replies;
    server.controller->mount(server.scratch.path(), replies.handler("before start"));
    server.controller->start();
    server.controller->mount(server.scratch.path(), replies.handler("while starting"));
    ASSERT_TRUE(server.waitForEnd());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 2; }, 60s));
    EXPECT_EQ(replies.received[0].first, "before start");
    for (const auto& [tag, reply] : replies.received)
        EXPECT_EQ(reply.error, "the preview server is not running") << tag;

    EXPECT_EQ(server.endStatuses, std::vector<int> { 3 });
    EXPECT_FALSE(server.controller->running());
    EXPECT_FALSE(server.controller->url());
    EXPECT_EQ(server.startNotifications, 0);
    EXPECT_TRUE(server.log.contains("ended with status 3"));
    EXPECT_NE(server.controller->serverTaskManager()->output().find(R"({"signal": "ready", "url": "http://127.0.0.1:3")"), std::string::npos);
    ASSERT_EQ(server.alerts->alerts.size(), 1u);
    EXPECT_NE(server.alerts->alerts[0].second.find("Server Log window"), std::string::npos) << server.alerts->alerts[0].second;
}

// No ready object within the time-out: the user is told, once, to look in the Server Log window.
// Mounts keep waiting (the server may still come); evals never wait; a second start launches no
// second child; stopping fails the waiting mounts.
TEST(NRServerController, NoReadyObjectInTimeAlertsOnceAndEvalNeverWaits)
{
    preview::NRServerTimings timings;
    timings.readyTimeout = 0.3s;
    ServerUnderTest server(R"PY(
import time
print("starting slowly", flush=True)
while True:
    time.sleep(60)
)PY",
                           timings);
    Replies replies;
    server.controller->eval("1", replies.handler("eval before start"));
    server.controller->start();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.controller->processIdentifier().has_value(); }, 60s));
    const int pid = *server.controller->processIdentifier();
    const app::CSTaskManager* runner = server.controller->serverTaskManager();
    server.controller->start();
    EXPECT_EQ(server.controller->serverTaskManager(), runner);
    EXPECT_EQ(server.controller->processIdentifier(), pid);

    server.controller->mount(server.scratch.path(), replies.handler("mount"));
    server.controller->eval("1", replies.handler("eval while starting"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !server.alerts->alerts.empty(); }, 60s));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 2; }, 60s));
    EXPECT_EQ(replies.received[0].first, "eval before start");
    EXPECT_EQ(replies.received[1].first, "eval while starting");
    for (const auto& [tag, reply] : replies.received)
        EXPECT_EQ(reply.error, "the preview server is not running") << tag;

    EXPECT_EQ(server.alerts->alerts[0].first, "The preview server did not start");
    EXPECT_NE(server.alerts->alerts[0].second.find("within 0.3 seconds"), std::string::npos);
    EXPECT_NE(server.alerts->alerts[0].second.find("Server Log window"), std::string::npos);
    EXPECT_FALSE(server.controller->running());
    EXPECT_EQ(::kill(pid, 0), 0) << "the server is still given its chance";

    server.controller->stop();
    ASSERT_TRUE(server.waitForEnd());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return replies.received.size() == 3; }, 60s));
    EXPECT_EQ(replies.received[2].first, "mount");
    EXPECT_TRUE(replies.received[2].second.error.has_value());
    EXPECT_TRUE(processIsGone(pid));
    EXPECT_EQ(server.alerts->alerts.size(), 1u) << "a stop is no failure to report";
}

// An interpreter that cannot be started ends like any failed start: queued mounts fail and the
// user is told.
TEST(NRServerController, AnInterpreterThatCannotStartFailsTheQueuedMounts)
{
    ScratchFolder scratch;
    preview::NRServerProgram program = preview::NRServerProgram::bundled();
    program.interpreter = (scratch / "no-python").string();
    NRServerController controller(program);
    auto alerts = std::make_shared<RecordedAlerts>();
    controller.setAlertPresenter(alerts);
    Replies replies;
    controller.mount(scratch.path(), replies.handler("mount"));
    controller.start();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !replies.received.empty(); }, 60s));
    EXPECT_TRUE(replies.received[0].second.error.has_value());
    EXPECT_FALSE(controller.running());
    EXPECT_EQ(alerts->alerts.size(), 1u);
}
