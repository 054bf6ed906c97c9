// Web views on real WebKitGTK: evaluation with and without a page, user scripts, page messages,
// the navigation policy, load failures and the time-out, off-screen and in a GTK window whose
// native widget follows its view.
//
// The web process runs in WebKit's bubblewrap sandbox, as in the application; this machine's
// container lets root create the namespaces it needs. Where it does not, the web process cannot
// start and every test here times out: run them with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 set
// in the environment there (tests only, never the application).

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/Image.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/WebKitGtkEngine.h"
#include "platform/webkit/WebView.h"

#include "support/LoopbackSoupServer.h"
#include "support/WebKitDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using graphics::Rect;
using webkit::JavaScriptResult;
using webkit::NavigationAction;
using webkit::NavigationType;
using webkit::WebView;

// GTK, WebKit and the libraries under them keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return VORLEN_WEBKIT_LEAK_SUPPRESSIONS;
}

using testsupport::waitFor;

namespace {

std::string dataURI(const std::string& html)
{
    gchar* escaped = g_uri_escape_string(html.c_str(), nullptr, FALSE);
    std::string uri = std::string("data:text/html;charset=utf-8,") + escaped;
    g_free(escaped);
    return uri;
}

class WebKitGtkView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHostWithWebKit();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
    }

    static JavaScriptResult evaluate(WebView& view, const std::string& script)
    {
        std::optional<JavaScriptResult> answer;
        view.evaluateJavaScript(script, [&](const JavaScriptResult& result) { answer = result; });
        if (!waitFor([&] { return answer.has_value(); }))
            return JavaScriptResult::failure("no answer within the bound");
        return *answer;
    }

    // Loads `uri` and answers how the load ended: "finished" or "failed: <message>".
    static std::string load(WebView& view, const std::string& uri)
    {
        std::optional<std::string> ended;
        view.setLoadFinishedHandler([&] { ended = "finished"; });
        view.setLoadFailedHandler([&](const std::string&, const std::string& message) { ended = "failed: " + message; });
        view.loadURI(uri);
        if (!waitFor([&] { return ended.has_value(); }))
            return "no end within the bound";
        view.setLoadFinishedHandler({});
        view.setLoadFailedHandler({});
        return *ended;
    }

    static inline bool hostReady = false;
};

} // namespace

TEST_F(WebKitGtkView, AViewInNoWindowEvaluatesWithNoPageLoaded)
{
    WebView view;
    struct Case {
        std::string script;
        std::string json;
        bool fails;
    };
    const Case cases[] = {
        { "1+1", "2", false },
        { "typeof(CoffeeScript)", "\"undefined\"", false },
        { "({a: [1, 'x'], b: null})", R"({"a":[1,"x"],"b":null})", false },
        { "undefined", "null", false },
        { "(function f() {})", "", true },
        { "throw new Error('boom')", "", true },
        { "1 +", "", true },
    };
    for (const Case& item : cases) {
        JavaScriptResult result = evaluate(view, item.script);
        EXPECT_EQ(result.succeeded(), !item.fails) << item.script << ": " << result.error.value_or("");
        if (item.fails)
            EXPECT_FALSE(result.error.value_or("").empty()) << item.script;
        else // WebKit rebuilds objects on this side of the process boundary in an order of its own
            EXPECT_EQ(nlohmann::json::parse(result.json, nullptr, false), nlohmann::json::parse(item.json)) << item.script << ": " << result.json;
    }
    // A thrown error's message reaches the caller.
    EXPECT_NE(evaluate(view, "throw new Error('boom')").error.value_or("").find("boom"), std::string::npos);
}

TEST_F(WebKitGtkView, TheUserScriptRunsFirstInTheTopFrameOnly)
{
    WebView view;
    view.addUserScript("window.order = ['user script'];");
    std::string page = "<html><head><script>window.order.push('page script');</script></head><body>"
                       "<iframe srcdoc=\"<script>parent.frameSaw = typeof window.order;</script>\"></iframe></body></html>";
    ASSERT_EQ(load(view, dataURI(page)), "finished");
    EXPECT_EQ(evaluate(view, "window.order").json, R"(["user script","page script"])");
    ASSERT_TRUE(waitFor([&] { return evaluate(view, "window.frameSaw").json != "null"; }));
    EXPECT_EQ(evaluate(view, "window.frameSaw").json, "\"undefined\"");
}

TEST_F(WebKitGtkView, MessagesPostedByThePageArriveAsJson)
{
    WebView view;
    std::vector<std::string> messages;
    view.setScriptMessageHandler([&](const std::string& json) { messages.push_back(json); });
    std::string page = "<script>"
                       "window.webkit.messageHandlers._webkit.postMessage(JSON.stringify({method: 'ping'}));"
                       "window.webkit.messageHandlers._webkit.postMessage({n: 2, s: 'caf\\u00e9'});"
                       "</script>";
    ASSERT_EQ(load(view, dataURI(page)), "finished");
    ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
    // A string message arrives as a JSON string; an object as a JSON object, whose key order is
    // WebKit's own.
    EXPECT_EQ(messages[0], R"("{\"method\":\"ping\"}")");
    EXPECT_EQ(nlohmann::json::parse(messages[1], nullptr, false), nlohmann::json::parse("{\"n\":2,\"s\":\"caf\xC3\xA9\"}"))
        << messages[1];
}

TEST_F(WebKitGtkView, ARelatedViewSharesThePageProcessButKeepsItsOwnScriptsAndMessages)
{
    WebView first;
    WebView related(Rect {}, first.engine().makeRelatedEngine());
    WebView unrelated;
    struct Page {
        WebView& view;
        std::string name;
        std::vector<std::string> heard;
        bool processEnded = false;
    };
    Page pages[] = { { first, "first", {} }, { related, "related", {} }, { unrelated, "unrelated", {} } };
    for (Page& page : pages) {
        page.view.addUserScript("window.who = '" + page.name + "';");
        page.view.setScriptMessageHandler([&page](const std::string& json) { page.heard.push_back(json); });
        g_signal_connect(dynamic_cast<webkit::WebKitGtkEngine&>(page.view.engine()).webView(), "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer ended) { *static_cast<bool*>(ended) = true; }),
                         &page.processEnded);
    }
    // Each page names itself with its own view's user script, at load and again when asked.
    for (Page& page : pages)
        ASSERT_EQ(load(page.view, dataURI("<script>window.webkit.messageHandlers._webkit.postMessage('loaded ' + window.who);</script>")),
                  "finished");
    for (Page& page : pages)
        evaluate(page.view, "window.webkit.messageHandlers._webkit.postMessage('asked ' + window.who)");
    for (Page& page : pages) {
        ASSERT_TRUE(waitFor([&] { return page.heard.size() >= 2; })) << page.name;
        EXPECT_EQ(page.heard, (std::vector<std::string> { "\"loaded " + page.name + "\"", "\"asked " + page.name + "\"" })) << page.name;
    }

    // Ending the first page's process ends the related page with it, and nothing else.
    first.engine().terminatePageProcess();
    ASSERT_TRUE(waitFor([&] { return pages[1].processEnded; }));
    EXPECT_EQ(evaluate(unrelated, "window.who").json, "\"unrelated\"");
    EXPECT_FALSE(pages[2].processEnded);
    for (Page& page : pages)
        g_signal_handlers_disconnect_by_data(dynamic_cast<webkit::WebKitGtkEngine&>(page.view.engine()).webView(), &page.processEnded);
}

// The page's process is started ahead of the first load with a blank page of the engine's own. A
// load asked for meanwhile must be the only one the view hears of, whichever comes first: the
// blank page's end or the request; a stop before the blank page has ended drops the request.
TEST_F(WebKitGtkView, APageAskedForWhileItsProcessStartsIsTheOnlyLoadTheViewHears)
{
    struct Case {
        const char* name;
        bool askAfterTheBlankPage; // else at once, while the process starts
        bool stopFirst;
    };
    const Case cases[] = { { "asked at once", false, false }, { "asked once started", true, false }, { "stopped while starting", false, true } };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        WebView view;
        std::vector<std::string> heard;
        view.addUserScript("window.webkit.messageHandlers._webkit.postMessage('page ' + location.protocol);");
        view.setScriptMessageHandler([&](const std::string& json) { heard.push_back("message " + json); });
        view.setNavigationPolicy([&](const NavigationAction& action) {
            heard.push_back("asked " + action.uri.substr(0, action.uri.find(':')));
            return true;
        });
        view.setLoadStartedHandler([&] { heard.push_back("started"); });
        view.setLoadFinishedHandler([&] { heard.push_back("finished"); });
        view.setLoadFailedHandler([&](const std::string&, const std::string& message) { heard.push_back("failed " + message); });

        view.engine().startPageProcess();
        EXPECT_EQ(view.uri(), "");
        if (item.askAfterTheBlankPage) {
            ASSERT_TRUE(waitFor([&] { return evaluate(view, "location.href").json == "\"about:blank\""; }));
        }
        const std::string page = dataURI("<p>asked</p>");
        if (item.stopFirst) {
            view.loadURI(dataURI("<p>stopped</p>"));
            view.stopLoading();
            ASSERT_TRUE(waitFor([&] { return evaluate(view, "location.href").json == "\"about:blank\""; }));
        }
        view.loadURI(page);
        EXPECT_EQ(view.uri(), page);
        ASSERT_TRUE(waitFor([&] { return std::count(heard.begin(), heard.end(), "finished") == 1; }));
        ASSERT_TRUE(waitFor([&] { return heard.size() >= 4; }));
        EXPECT_EQ(evaluate(view, "document.body.textContent").json, "\"asked\"");
        // Whatever of the blank page might still come would come before the page asked for answers.
        evaluate(view, "0");
        std::vector<std::string> expected { "asked data", "started", "message \"page data:\"", "finished" };
        if (item.stopFirst) // as any load stopped before its end
            expected.insert(expected.begin(), "failed The load was stopped.");
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(WebKitGtkView, ALinkThePolicyRefusesDoesNotLoad)
{
    // File pages: WebKit lets no page move the top frame to a data: address.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("webkit-links-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "first.html") << "<a id='refused' href='refused.html'>no</a><a id='allowed' href='allowed.html'>yes</a><p>first page</p>";
    std::ofstream(folder / "refused.html") << "<p>refused page</p>";
    std::ofstream(folder / "allowed.html") << "<p>allowed page</p>";

    WebView view;
    std::vector<NavigationAction> asked;
    view.setNavigationPolicy([&](const NavigationAction& action) {
        asked.push_back(action);
        return action.uri.find("refused.html") == std::string::npos;
    });
    std::optional<std::string> ended;
    view.setLoadFinishedHandler([&] { ended = "finished"; });
    view.loadFile(folder / "first.html");
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    asked.clear();

    evaluate(view, "document.getElementById('refused').click()");
    ASSERT_TRUE(waitFor([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0].type, NavigationType::LinkActivated);
    EXPECT_NE(asked[0].uri.find("refused.html"), std::string::npos);
    EXPECT_EQ(evaluate(view, "document.querySelector('p').textContent").json, "\"first page\"");
    EXPECT_FALSE(view.isLoading());

    // The allowed link is clicked after the refused one: the next page to finish must be it.
    int loads = 0;
    view.setLoadFinishedHandler([&] { ++loads; });
    evaluate(view, "document.getElementById('allowed').click()");
    ASSERT_TRUE(waitFor([&] { return loads == 1; }));
    EXPECT_EQ(evaluate(view, "document.body.textContent").json, "\"allowed page\"");
    std::filesystem::remove_all(folder);
}

TEST_F(WebKitGtkView, FailedAndSilentLoadsEndInOneFailure)
{
    // A port nothing listens on: the connection is refused.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    std::string closedURI = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    close(probe);
    // A server that takes the connection and never answers.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    address.sin_port = 0;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    std::string silentURI = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    WebView view;
    std::vector<std::string> ends;
    view.setLoadFinishedHandler([&] { ends.push_back("finished"); });
    view.setLoadFailedHandler([&](const std::string& uri, const std::string& message) {
        ends.push_back("failed " + uri + (message == WebView::kLoadTimedOutMessage ? " (timed out)" : ""));
    });
    view.loadURI(closedURI);
    ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }));
    view.setLoadTimeout(1s);
    view.loadURI(silentURI);
    ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
    // Whatever the stopped engine still reports about that load would come before the next one ends.
    view.setLoadTimeout(WebView::kDefaultLoadTimeout);
    view.loadURI(dataURI("<p>next</p>"));
    ASSERT_TRUE(waitFor([&] { return ends.size() >= 3; }));
    EXPECT_EQ(ends, (std::vector<std::string> { "failed " + closedURI, "failed " + silentURI + " (timed out)", "finished" }));
    close(silent);
}

TEST_F(WebKitGtkView, TheUserAgentIsThePagesOwn)
{
    WebView view;
    view.setUserAgent("VorlenDavuvePreview/1.0 (test)");
    EXPECT_EQ(view.userAgent(), "VorlenDavuvePreview/1.0 (test)");
    ASSERT_EQ(load(view, dataURI("<p>ua</p>")), "finished");
    EXPECT_EQ(evaluate(view, "navigator.userAgent").json, "\"VorlenDavuvePreview/1.0 (test)\"");
}

namespace {

// Where the widget is in its toplevel window: an overlay child's own allocation is relative to
// the child window GTK makes for it.
GtkAllocation allocationOf(GtkWidget* widget)
{
    GtkAllocation allocation {};
    gtk_widget_get_allocation(widget, &allocation);
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &allocation.x, &allocation.y);
    return allocation;
}

bool allocated(GtkWidget* widget, int x, int y, int width, int height)
{
    GtkAllocation allocation = allocationOf(widget);
    return allocation.x == x && allocation.y == y && allocation.width == width && allocation.height == height;
}

} // namespace

TEST_F(WebKitGtkView, TheWidgetFollowsItsViewsFrameVisibilityAndOpacity)
{
    appkit::Window window({ 100, 200, 400, 300 }, appkit::WindowStyleTitled);
    auto container = std::make_shared<appkit::View>(Rect { 20, 30, 300, 200 });
    auto view = std::make_shared<WebView>(Rect { 10, 10, 200, 100 });
    container->addSubview(view);
    window.contentView()->addSubview(container);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return host::gtk::isShownAndDrawn(window); }));

    auto* widget = static_cast<GtkWidget*>(view->engine().nativeWidget());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(gtk_widget_get_toplevel(widget), host::gtk::gtkWindowFor(window));
    // GTK counts y down from the top: 300 - (30 + 10 + 100) = 160.
    EXPECT_TRUE(waitFor([&] { return allocated(widget, 30, 160, 200, 100); }));

    struct Step {
        const char* what;
        std::function<void()> change;
        int x, y, width, height;
    };
    const Step steps[] = {
        { "the view moves", [&] { view->setFrameOrigin({ 50, 60 }); }, 70, 110, 200, 100 },
        { "the view grows", [&] { view->setFrameSize({ 250, 120 }); }, 70, 90, 250, 120 },
        { "its superview moves", [&] { container->setFrameOrigin({ 0, 0 }); }, 50, 120, 250, 120 },
        // Window coordinates grow upward from the bottom edge: a taller window moves it down.
        { "the window grows", [&] { window.setFrame({ 100, 100, 400, 400 }); }, 50, 220, 250, 120 },
    };
    for (const Step& step : steps) {
        step.change();
        GtkAllocation seen {};
        EXPECT_TRUE(waitFor([&] { return allocated(widget, step.x, step.y, step.width, step.height); }))
            << step.what << ": at " << (seen = allocationOf(widget), seen.x) << "," << seen.y << " " << seen.width << "x" << seen.height;
    }

    container->setHidden(true);
    EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_mapped(widget); })) << "hidden with its superview";
    container->setHidden(false);
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_mapped(widget); }));
    view->setHidden(true);
    EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_mapped(widget); })) << "hidden itself";
    view->setHidden(false);
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_mapped(widget); }));

    container->setAlphaValue(0.5);
    view->setAlphaValue(0.5);
    EXPECT_TRUE(waitFor([&] { return std::abs(gtk_widget_get_opacity(widget) - 0.25) < 0.01; }));

    // Files dragged over the page go to the application's drop target, not to the page.
    EXPECT_EQ(gtk_drag_dest_get_target_list(widget), nullptr);

    // Out of the window, the page keeps running off-screen.
    view->removeFromSuperview();
    EXPECT_NE(gtk_widget_get_toplevel(widget), host::gtk::gtkWindowFor(window));
    EXPECT_EQ(evaluate(*view, "6*7").json, "42");
}

TEST_F(WebKitGtkView, ATransparentPageShowsTheWindowWhereItPaintsNothing)
{
    appkit::Window window({ 100, 200, 300, 200 }, appkit::WindowStyleTitled);
    window.setBackgroundColor(graphics::Color::rgba(1, 0, 0));
    auto view = std::make_shared<WebView>(Rect { 40, 20, 200, 150 });
    window.contentView()->addSubview(view);
    window.makeKeyAndOrderFront();
    std::string page = "<html><body style='margin:0'><div style='width:50px;height:50px;background:#0000ff'></div></body></html>";
    ASSERT_EQ(load(*view, dataURI(page)), "finished");
    // The view's top-left corner is at (40, 200 - 170 = 30) from the window's top-left.
    std::filesystem::path shot = std::filesystem::temp_directory_path() / ("webkit-transparent-" + std::to_string(getpid()) + ".png");
    auto colourAt = [&](int x, int y) -> std::optional<graphics::Color> {
        if (!host::gtk::writeScreenshot(window, shot))
            return std::nullopt;
        auto image = graphics::Image::fromFile(shot);
        if (!image)
            return std::nullopt;
        return image->pixelAt(x, y);
    };
    const graphics::Color blue = graphics::Color::rgba(0, 0, 1), red = graphics::Color::rgba(1, 0, 0);
    std::optional<graphics::Color> inside;
    EXPECT_TRUE(waitFor([&] {
        inside = colourAt(40 + 25, 30 + 25);
        return inside && inside->isClose(blue, 3.0 / 255);
    })) << "the page's own box is drawn over the view's frame, not " << inside.value_or(graphics::Color::clear());
    auto outside = colourAt(40 + 150, 30 + 100);
    ASSERT_TRUE(outside.has_value());
    EXPECT_TRUE(outside->isClose(red, 3.0 / 255)) << "where the page paints nothing, the window shows, not " << *outside;
    if (!getenv("KEEP_SHOT")) std::filesystem::remove(shot);
}

TEST_F(WebKitGtkView, AnEvaluationOutlivingItsViewAnswersNoOne)
{
    bool answered = false;
    {
        WebView doomed;
        doomed.evaluateJavaScript("for (let i = 0; i < 1e6; ++i) {} 1", [&](const JavaScriptResult&) { answered = true; });
    }
    // Another view's answer comes after the doomed one would have.
    WebView witness;
    EXPECT_EQ(evaluate(witness, "for (let i = 0; i < 1e6; ++i) {} 2").json, "2");
    EXPECT_FALSE(answered);
}

TEST_F(WebKitGtkView, TheInspectorOpensAndCloses)
{
    WebView view;
    ASSERT_EQ(load(view, dataURI("<p>inspected</p>")), "finished");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(static_cast<WebKitWebView*>(view.engine().nativeWidget()));
    view.setInspectorVisible(true);
    EXPECT_TRUE(view.isInspectorVisible());
    EXPECT_TRUE(waitFor([&] { return webkit_web_inspector_get_web_view(inspector) != nullptr; }));
    view.setInspectorVisible(false);
    EXPECT_TRUE(waitFor([&] { return webkit_web_inspector_get_web_view(inspector) == nullptr; }));
    EXPECT_FALSE(view.isInspectorVisible());
}

// While the parser waits for a script, WebKit's preload scanner asks for the scripts further down
// the page. The application's pages are made that way (the runtime library first, the program
// last), and its cache model must keep those answers until the parser comes to them: the smallest
// model drops every resource no page holds yet, and each such script was fetched a second time
// while the page waited.
TEST_F(WebKitGtkView, APageFetchesEachOfItsScriptsOnce)
{
    struct Served {
        std::map<std::string, int> requests;
        SoupServerMessage* held = nullptr;
    } served;
    testsupport::LoopbackSoupServer server(
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            auto& log = *static_cast<Served*>(data);
            const std::string asked = path;
            ++log.requests[asked];
            const std::map<std::string, std::string> scripts {
                { "/first.js", "window.ran = '1';" }, { "/second.js", "window.ran += '2';" }, { "/third.js", "window.ran += '3';" }
            };
            std::string body = "<!DOCTYPE html><script src='first.js'></script><script src='second.js'></script>"
                               "<script src='third.js'></script><p>page</p>";
            const char* type = "text/html";
            if (auto script = scripts.find(asked); script != scripts.end()) {
                body = script->second;
                type = "text/javascript";
            }
            // As the preview server answers: clients must ask again before they reuse an answer.
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "no-cache");
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
            // The first script is held back until the view has asked for the others.
            if (asked == "/first.js" && !log.held) {
                log.held = message;
                soup_server_message_pause(message);
            }
        },
        &served);

    WebView view;
    bool finished = false;
    view.setLoadFinishedHandler([&] { finished = true; });
    view.loadURI(server.baseURL() + "/");
    ASSERT_TRUE(waitFor([&] { return served.requests["/second.js"] > 0 && served.requests["/third.js"] > 0; }))
        << "the view never asked for the later scripts while the first was held back";
    ASSERT_TRUE(served.held);
    soup_server_message_unpause(served.held);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(evaluate(view, "window.ran").json, "\"123\"");
    EXPECT_EQ(served.requests, (std::map<std::string, int> { { "/", 1 }, { "/first.js", 1 }, { "/second.js", 1 }, { "/third.js", 1 } }));
    view.setLoadFinishedHandler({});
}

// The preview loads its page anew on every save: the page left must go, not stay in memory for
// going back, which nothing in the application does.
TEST_F(WebKitGtkView, APageLeftIsNotKeptForGoingBack)
{
    testsupport::LoopbackSoupServer server(
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
            const std::string body = std::string("<!DOCTYPE html><p>") + path + "</p><script>addEventListener('pagehide', function(event) {"
                                     " window.webkit.messageHandlers._webkit.postMessage('left, kept: ' + event.persisted); });</script>";
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
        },
        nullptr);
    WebView view;
    std::vector<std::string> heard;
    view.setScriptMessageHandler([&](const std::string& json) { heard.push_back(json); });
    ASSERT_EQ(load(view, server.baseURL() + "/first"), "finished");
    ASSERT_EQ(load(view, server.baseURL() + "/second"), "finished");
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string> { "\"left, kept: false\"" }));
}


// A load replaced while it is in flight, by a load of the same address, as the preview does on
// two saves in quick succession. Depending on where WebKit was with it, the replaced load's start
// and end (cancelled, or "Frame load interrupted") come before or after the new load was asked
// for. The view reports the replaced load stopped, once, and the new load neither failed nor
// finished before its page is there. The moments span what WebKit told apart on this machine.
TEST_F(WebKitGtkView, AReplacedLoadsLateReportsAreNotTheNewLoads)
{
    struct Served {
        int requests = 0;
        bool holding = true; // answers wait until the first load has been replaced
        std::vector<SoupServerMessage*> held;
    } served;
    testsupport::LoopbackSoupServer server(
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            auto& log = *static_cast<Served*>(data);
            const std::string body = "<!DOCTYPE html><p>answer " + std::to_string(++log.requests) + "</p>";
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "no-cache");
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
            if (log.holding) {
                log.held.push_back(message);
                soup_server_message_pause(message);
            }
        },
        &served);
    const std::string page = server.baseURL() + "/page";

    enum class Moment { PolicyAnswered, AfterPolicy, Started, Requested };
    struct Case {
        const char* name;
        Moment moment;
        int delayMs = 0; // after the navigation was allowed
    };
    const Case cases[] = { { "as soon as its navigation is allowed", Moment::PolicyAnswered },
                           { "2 ms after its navigation is allowed", Moment::AfterPolicy, 2 },
                           { "5 ms after its navigation is allowed", Moment::AfterPolicy, 5 },
                           { "10 ms after its navigation is allowed", Moment::AfterPolicy, 10 },
                           { "20 ms after its navigation is allowed", Moment::AfterPolicy, 20 },
                           { "once it has started", Moment::Started },
                           { "once the server has its request", Moment::Requested } };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        served = {};
        WebView view;
        std::vector<std::string> heard;
        bool replaced = false;
        auto replace = [&] {
            if (replaced)
                return;
            replaced = true;
            view.loadURI(page);
            served.holding = false;
            for (SoupServerMessage* message : std::exchange(served.held, {}))
                soup_server_message_unpause(message);
        };
        bool allowed = false;
        view.setNavigationPolicy([&](const NavigationAction&) {
            if (!allowed && item.moment == Moment::PolicyAnswered)
                dispatch::mainQueue().async(replace);
            if (!allowed && item.moment == Moment::AfterPolicy)
                dispatch::after(std::chrono::milliseconds(item.delayMs), replace);
            allowed = true;
            return true;
        });
        view.setLoadStartedHandler([&] {
            if (item.moment == Moment::Started)
                replace();
        });
        view.setLoadFinishedHandler([&] { heard.push_back("finished"); });
        view.setLoadFailedHandler([&](const std::string& uri, const std::string& message) { heard.push_back("failed " + uri + ": " + message); });
        view.loadURI(page);
        if (item.moment == Moment::Requested) {
            ASSERT_TRUE(waitFor([&] { return served.requests > 0; })) << "waited 60 s for the first load's request";
            replace();
        }
        ASSERT_TRUE(waitFor([&] { return replaced && !heard.empty() && heard.back() != "failed " + page + ": " + WebView::kLoadStoppedMessage; }))
            << "waited 60 s for the second load's end";
        // Whatever the engine still had to report of either load would come before this answer.
        const std::string shown = evaluate(view, "document.body.textContent").json;
        EXPECT_TRUE(shown.starts_with("\"answer ")) << shown;
        EXPECT_EQ(heard, (std::vector<std::string> { "failed " + page + ": " + WebView::kLoadStoppedMessage, "finished" }));
        EXPECT_FALSE(view.isLoading());
    }
}
