// Loads on the fake engine: which callbacks a load ends with, the time-out, and the navigation
// policy. The fake plays the page's part; the view's rules are under test.

#include "platform/dispatch/Queue.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/WebView.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using webkit::FakeWebEngine;
using webkit::NavigationAction;
using webkit::NavigationType;
using webkit::WebView;

namespace {

// A view on a fake engine, with every load callback written down in order.
struct LoadFixture : ::testing::Test {
    LoadFixture()
    {
        auto owned = std::make_unique<FakeWebEngine>();
        engine = owned.get();
        view = std::make_unique<WebView>(graphics::Rect { 0, 0, 320, 480 }, std::move(owned));
        view->setLoadStartedHandler([this] { events.push_back("started"); });
        view->setLoadFinishedHandler([this] { events.push_back("finished"); });
        view->setLoadFailedHandler([this](const std::string& uri, const std::string& message) { events.push_back("failed " + uri + ": " + message); });
    }

    // Runs the main loop until every callback queued so far has run.
    void drain()
    {
        bool reached = false;
        dispatch::mainQueue().async([&] { reached = true; });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return reached; }, 60s));
    }

    bool waitForEvents(size_t count) { return dispatch::runMainLoopUntil([&] { return events.size() >= count; }, 60s); }

    FakeWebEngine* engine = nullptr;
    std::unique_ptr<WebView> view;
    std::vector<std::string> events;
};

} // namespace

TEST_F(LoadFixture, ALoadEndsWithExactlyOneCallbackEvenWhenTheEngineReportsMore)
{
    view->loadURI("http://127.0.0.1:1/a");
    EXPECT_EQ(engine->loadedURIs(), std::vector<std::string> { "http://127.0.0.1:1/a" });
    EXPECT_TRUE(view->isLoading());
    engine->startLoad();
    engine->commitLoad();
    engine->finishLoad();
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(events.empty()) << "callbacks come later on the main queue, not inside the engine's report";
    engine->finishLoad(); // a stray second report
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "started", "finished" }));

    // WebKit ends a failed load with a "finished" report as well: it must not read as success.
    events.clear();
    view->loadURI("http://127.0.0.1:1/b");
    engine->startLoad();
    engine->failLoad("Could not connect");
    engine->finishLoad();
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "started", "failed http://127.0.0.1:1/b: Could not connect" }));
}

TEST_F(LoadFixture, CancellationsTheViewCausedAreReportedOnceByTheView)
{
    // stopLoading: one failure, and the engine's own cancellation report is not a second one.
    view->loadURI("http://127.0.0.1:1/slow");
    engine->startLoad();
    view->stopLoading();
    EXPECT_EQ(engine->stopCount(), 1);
    view->engine().client()->engineLoadFailed("http://127.0.0.1:1/slow", "Load request cancelled", webkit::LoadFailureKind::Cancelled);
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "started", "failed http://127.0.0.1:1/slow: The load was stopped." }));

    // A second load replaces the first: the first fails, the second goes on to its own end.
    events.clear();
    view->loadURI("http://127.0.0.1:1/first");
    view->loadURI("http://127.0.0.1:1/second");
    view->engine().client()->engineLoadFailed("http://127.0.0.1:1/first", "Load request cancelled", webkit::LoadFailureKind::Cancelled);
    EXPECT_TRUE(view->isLoading());
    engine->startLoad();
    engine->commitLoad();
    engine->finishLoad();
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "failed http://127.0.0.1:1/first: The load was stopped.", "started", "finished" }));

    // Nothing to stop: nothing reported.
    events.clear();
    view->stopLoading();
    drain();
    EXPECT_TRUE(events.empty());
}

// The engine's reports name no load. A load the view replaced may still report after the next one
// was asked for, with the same address: its start, its first data, its end, or WebKit's
// "Frame load interrupted" when the new load's navigation overtook it. None of that is the new
// load's, which goes on to its own end.
TEST_F(LoadFixture, AReplacedLoadsLateReportsAreNotTheNewLoads)
{
    using webkit::LoadFailureKind;
    const std::string page = "http://127.0.0.1:1/page";
    const std::string stopped = "failed " + page + ": " + WebView::kLoadStoppedMessage;
    // A load that replaced none: its interruption (an answer the page cannot show) is its own failure.
    view->loadURI(page);
    engine->startLoad();
    engine->failLoad("Frame load interrupted", LoadFailureKind::Interrupted);
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "started", "failed " + page + ": Frame load interrupted" }));

    struct Case {
        const char* name;
        std::function<void()> lateReports;
        std::function<void()> newLoad;
        std::vector<std::string> expected;
    };
    auto loads = [&] {
        engine->startLoad();
        engine->commitLoad();
        engine->finishLoad();
    };
    const Case cases[] = {
        { "cancelled before the new load starts",
          [&] {
              engine->failLoad("Load request cancelled", LoadFailureKind::Cancelled);
          },
          loads, { stopped, "started", "finished" } },
        { "interrupted before the new load starts",
          [&] {
              engine->failLoad("Frame load interrupted", LoadFailureKind::Interrupted);
          },
          loads, { stopped, "started", "finished" } },
        { "started, then interrupted",
          [&] {
              engine->startLoad();
              engine->failLoad("Frame load interrupted", LoadFailureKind::Interrupted);
          },
          loads, { stopped, "started", "started", "finished" } },
        { "finished as it was replaced, and the new load fails",
          [&] {
              engine->commitLoad();
              engine->finishLoad();
          },
          [&] {
              engine->startLoad();
              engine->failLoad("Could not connect");
          },
          { stopped, "started", "failed " + page + ": Could not connect" } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        events.clear();
        view->loadURI(page);
        engine->startLoad();
        drain();
        events.clear();
        view->loadURI(page);
        item.lateReports();
        EXPECT_TRUE(view->isLoading());
        item.newLoad();
        EXPECT_FALSE(view->isLoading());
        drain();
        EXPECT_EQ(events, item.expected);
    }

    // An earlier load's first data does not spare the new load its time-out.
    events.clear();
    view->loadURI(page);
    engine->startLoad();
    view->setLoadTimeout(50ms);
    view->loadURI(page);
    engine->commitLoad();
    engine->startLoad();
    ASSERT_TRUE(waitForEvents(4)) << "waited 60 s for the new load's time-out";
    EXPECT_EQ(events, (std::vector<std::string> { "started", stopped, "started", std::string("failed ") + page + ": " + WebView::kLoadTimedOutMessage }));
    view->setLoadTimeout(WebView::kDefaultLoadTimeout);
}

TEST_F(LoadFixture, ALoadWithNoDataBeforeTheTimeOutFailsAndStopsTheEngine)
{
    view->setLoadTimeout(50ms);
    view->loadURI("http://127.0.0.1:1/never");
    engine->startLoad();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[1], std::string("failed http://127.0.0.1:1/never: ") + WebView::kLoadTimedOutMessage);
    EXPECT_EQ(engine->stopCount(), 1);
    EXPECT_FALSE(view->isLoading());
    // What the stopped engine reports afterwards changes nothing.
    view->engine().client()->engineLoadFailed("http://127.0.0.1:1/never", "Load request cancelled", webkit::LoadFailureKind::Cancelled);
    engine->finishLoad();
    drain();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(LoadFixture, ALoadThatGotItsFirstDataIsNotTimedOut)
{
    // A page that got its first data may take longer than the time-out to finish (big media).
    view->setLoadTimeout(50ms);
    view->loadURI("http://127.0.0.1:1/big");
    // Armed after the view's timer with the same delay, so it runs after that timer has run.
    bool pastTheTimeOut = false;
    dispatch::after(50ms, [&] { pastTheTimeOut = true; });
    engine->startLoad();
    engine->commitLoad();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return pastTheTimeOut; }, 60s));
    EXPECT_TRUE(view->isLoading());
    engine->finishLoad();
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "started", "finished" }));
}

// WebKit hands the page process's reports to the main loop below the default priority. On a main
// loop held up past the deadline, the time-out and the report of the page's first data are due
// together; the report must win, or a page already being parsed is stopped and never gets ready.
TEST_F(LoadFixture, AFirstDataReportWaitingBehindTheTimeOutKeepsTheLoad)
{
    for (const gint reportPriority : { G_PRIORITY_HIGH_IDLE + 20, G_PRIORITY_DEFAULT_IDLE }) {
        SCOPED_TRACE(reportPriority);
        events.clear();
        const int stops = engine->stopCount();
        // Due at the loop's next pass, as a deadline that went by while the loop was busy.
        view->setLoadTimeout(0ms);
        view->loadURI("http://127.0.0.1:1/arriving");
        engine->startLoad();
        struct Report {
            FakeWebEngine* engine;
            bool done = false;
        } report { engine };
        g_idle_add_full(reportPriority, [](gpointer data) -> gboolean {
            auto* pending = static_cast<Report*>(data);
            pending->engine->commitLoad();
            pending->done = true;
            return G_SOURCE_REMOVE;
        }, &report, nullptr);
        // Runs once nothing but the lowest priority is left: the time-out has been judged by then.
        bool settled = false;
        g_idle_add_full(G_PRIORITY_LOW + 10, [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        }, &settled, nullptr);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return report.done && settled; }, 60s)) << "waited for the page's report";
        EXPECT_TRUE(view->isLoading());
        EXPECT_EQ(engine->stopCount(), stops);
        engine->finishLoad();
        drain();
        EXPECT_EQ(events, (std::vector<std::string> { "started", "finished" }));
    }
}

TEST_F(LoadFixture, AnEarlierLoadsTimerNeverEndsALaterLoad)
{
    view->setLoadTimeout(100ms);
    view->loadURI("http://127.0.0.1:1/quick");
    // Armed after the first load's timer with the same delay, so it runs after that timer has run.
    bool pastFirstTimer = false;
    dispatch::after(100ms, [&] { pastFirstTimer = true; });
    engine->startLoad();
    engine->commitLoad();
    engine->finishLoad();
    // The second load is still waiting for its first data when the first load's timer runs.
    view->setLoadTimeout(5s);
    view->loadURI("http://127.0.0.1:1/second");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return pastFirstTimer; }, 60s));
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(engine->stopCount(), 0);
}

TEST_F(LoadFixture, ThePolicyDecidesNavigationsAndARefusedLoadFailsAtOnce)
{
    std::vector<NavigationAction> asked;
    view->setNavigationPolicy([&](const NavigationAction& action) {
        asked.push_back(action);
        return action.uri.find("127.0.0.1") != std::string::npos;
    });

    // A link to another host is refused: nothing loads and nothing is reported.
    EXPECT_FALSE(engine->navigate("https://example.invalid/", NavigationType::LinkActivated));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, NavigationType::LinkActivated);
    EXPECT_TRUE(engine->loadedURIs().empty());
    EXPECT_FALSE(view->isLoading());

    // A link the policy allows is a load the page started: reported like any other.
    EXPECT_TRUE(engine->navigate("http://127.0.0.1:1/next", NavigationType::LinkActivated));
    engine->commitLoad();
    engine->finishLoad();
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "started", "finished" }));

    // A requested load the policy refuses fails now rather than waiting for the time-out.
    events.clear();
    view->loadURI("https://example.invalid/page");
    EXPECT_FALSE(engine->navigate("https://example.invalid/page", NavigationType::Other));
    EXPECT_FALSE(view->isLoading());
    drain();
    EXPECT_EQ(events, (std::vector<std::string> { "failed https://example.invalid/page: The navigation was refused." }));
}

TEST(WebViewFiles, AFileLoadsByItsEscapedAbsoluteAddress)
{
    struct Case {
        std::filesystem::path file;
        std::string uri;
    };
    std::filesystem::path cwd = std::filesystem::current_path();
    gchar* cwdUri = g_filename_to_uri(cwd.c_str(), nullptr, nullptr);
    std::string cwdPrefix = cwdUri;
    g_free(cwdUri);
    const Case cases[] = {
        { "/tmp/Project One/index.html", "file:///tmp/Project%20One/index.html" },
        { "/tmp/a#b/100%.html", "file:///tmp/a%23b/100%25.html" },
        { "/tmp/caf\xC3\xA9.html", "file:///tmp/caf%C3%A9.html" },
        { "page.html", cwdPrefix + "/page.html" },
    };
    for (const Case& item : cases) {
        auto owned = std::make_unique<FakeWebEngine>();
        FakeWebEngine* engine = owned.get();
        WebView view({}, std::move(owned));
        view.loadFile(item.file);
        ASSERT_EQ(engine->loadedURIs().size(), 1u);
        EXPECT_EQ(engine->loadedURIs()[0], item.uri) << item.file;
    }
}

TEST(WebViewDefaultEngine, WithoutAnInstalledEngineViewsFinishEveryLoad)
{
    WebView view;
    bool finished = false;
    view.setLoadFinishedHandler([&] { finished = true; });
    view.loadURI("http://127.0.0.1:1/");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return finished; }, 60s));
    EXPECT_FALSE(view.isLoading());
}
