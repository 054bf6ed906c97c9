// The page-based sender on real WebKitGTK (Xvfb, label gui), with the analytics page served from
// 127.0.0.1 by Python's http.server: the page's "ga" sees "create", "set" and then the queued
// events, and a page that cannot be had at first is asked for again until it loads.
//
// The web process runs in WebKit's sandbox; where a container refuses it the namespaces it needs,
// run with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 set (tests only).

#include "../AnalyticsTestSupport.h"
#include "analytics/NRGoogleAnalytics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/WebKitGtkEngine.h"
#include "platform/webkit/WebView.h"

#include "support/WebKitDisplay.h"

#include <gtest/gtest.h>

#include <fstream>

using analytics::NRGoogleAnalytics;
using namespace analyticstest;

// GTK, WebKit and the libraries under them keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return VORLEN_WEBKIT_LEAK_SUPPRESSIONS;
}

namespace {

// The analytics page: a "ga" that records its calls.
const char* const kPage = R"(<!DOCTYPE html><html><head><script>
window.recorded = [];
window.ga = function () { window.recorded.push(Array.prototype.slice.call(arguments)); };
</script></head><body></body></html>)";

class PageServer {
public:
    PageServer(const std::filesystem::path& folder, int port = 0)
    {
        m_process = std::make_unique<ChildProcess>(std::vector<std::string> {
            "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder.string(), std::to_string(port) });
        // "Serving HTTP on 127.0.0.1 port 43117 (http://127.0.0.1:43117/) ..."
        if (auto line = m_process->readLine()) {
            const size_t at = line->find(" port ");
            if (at != std::string::npos)
                m_port = std::stoi(line->substr(at + 6));
        }
        if (!m_port)
            ADD_FAILURE() << "the page server did not start";
    }
    int port() const { return m_port; }

private:
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};

class PageSenderGtk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHostWithWebKit();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        std::ofstream(folder.path() / "analytics.html") << kPage;
    }

    std::shared_ptr<NRGoogleAnalytics> makeSender(int port)
    {
        NRGoogleAnalytics::Environment environment;
        environment.defaults = &defaults;
        environment.pageURL = "http://127.0.0.1:" + std::to_string(port) + "/analytics.html";
        environment.firstRetryDelay = dispatch::Seconds(0.2);
        return std::make_shared<NRGoogleAnalytics>(environment);
    }

    // What the page's "ga" was called with, in order.
    static Json recorded(NRGoogleAnalytics& sender)
    {
        std::optional<webkit::JavaScriptResult> answer;
        sender.webView()->evaluateJavaScript("window.recorded", [&](const webkit::JavaScriptResult& result) { answer = result; });
        if (!waitFor([&] { return answer.has_value(); }) || !answer->succeeded())
            return nullptr;
        return Json::parse(answer->json, nullptr, false);
    }

    static Json expectedCalls()
    {
        return Json::array({
            Json::array({ "create", "UA-58203146-7", "auto" }),
            Json::array({ "set", "placeholder" }),
            Json::array({ "send", Json { { "hitType", "event" }, { "eventCategory", "app" }, { "eventAction", "start" },
                                         { "eventLabel", nullptr }, { "eventValue", nullptr } } }),
            Json::array({ "send", Json { { "hitType", "event" }, { "eventCategory", "app" }, { "eventAction", "compile" },
                                         { "eventLabel", "time" }, { "eventValue", 12.5 } } }),
        });
    }

    static void expectCalls(const Json& calls)
    {
        Json expected = expectedCalls();
        ASSERT_TRUE(calls.is_array()) << calls.dump();
        ASSERT_EQ(calls.size(), expected.size()) << calls.dump();
        EXPECT_EQ(calls[0], expected[0]);
        EXPECT_EQ(calls[1][0], "set");
        EXPECT_TRUE(calls[1][1].contains("appId") && calls[1][1].contains("appName") && calls[1][1].contains("appVersion"))
            << calls[1].dump();
        EXPECT_EQ(calls[2], expected[2]);
        EXPECT_EQ(calls[3], expected[3]);
    }

    TemporaryFolder folder;
    foundation::UserDefaults defaults { folder.path() / "UserDefaults.json" };
    static inline bool hostReady = false;
};

} // namespace

TEST_F(PageSenderGtk, ThePageSeesCreateAndSetThenTheQueuedEvents)
{
    PageServer server(folder.path());
    auto sender = makeSender(server.port());
    sender->trackEvent("app|start", std::nullopt);
    sender->trackEvent("app.launch", std::nullopt);
    sender->configureWithSiteId("UA-58203146-7");
    sender->trackEvent("app|compile|time", 12.5);
    ASSERT_TRUE(waitFor([&] { return sender->webViewReady(); }));
    expectCalls(recorded(*sender));
}

TEST_F(PageSenderGtk, APageThatCannotBeHadAtFirstIsAskedForAgain)
{
    int port = 0;
    {
        PageServer probe(folder.path());
        port = probe.port();
    }
    auto sender = makeSender(port);
    sender->trackEvent("app|start", std::nullopt);
    sender->configureWithSiteId("UA-58203146-7");
    sender->trackEvent("app|compile|time", 12.5);
    // Nobody listens: the first load fails; the server comes up later, and a retry finds it.
    ASSERT_TRUE(waitFor([&] { return sender->webView() && !sender->webView()->isLoading(); }));
    EXPECT_FALSE(sender->webViewReady());
    PageServer server(folder.path(), port);
    ASSERT_TRUE(waitFor([&] { return sender->webViewReady(); }));
    expectCalls(recorded(*sender));
}
