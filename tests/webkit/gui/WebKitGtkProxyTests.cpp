// Pages reach other sites through the proxy the system names, as in any browser: a prototype's
// images and scripts from the web come through a company's proxy like everything else. The web
// context names the system's proxy settings itself (so that the network process sets them up when
// it starts); it must not end up bypassing them.
//
// A suite of its own, so that it runs in a process of its own: the proxy is named in the
// environment before the first web view starts the network process, which reads it from there.

#include "platform/webkit/WebView.h"

#include "support/LoopbackSoupServer.h"
#include "support/WebKitDisplay.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using testsupport::waitFor;

namespace {

// A name no resolver knows: a page from there can only come through the proxy.
constexpr const char* kFarHost = "pages.vorlen-proxy-test.invalid";

// Answers every request it gets as a proxy would, and notes the address each one asked for.
struct FakeProxy {
    std::vector<std::string> asked;
    testsupport::LoopbackSoupServer server {
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            char* uri = g_uri_to_string(soup_server_message_get_uri(message));
            static_cast<FakeProxy*>(data)->asked.push_back(uri);
            g_free(uri);
            static constexpr char body[] = "<!DOCTYPE html><p>through the proxy</p>";
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, body, sizeof body - 1);
        },
        this
    };
};

TEST(WebKitGtkProxy, PagesFromOtherSitesComeThroughTheSystemsProxy)
{
    FakeProxy proxy;
    const std::string proxyURL = proxy.server.baseURL();
    setenv("http_proxy", proxyURL.c_str(), 1);
    setenv("HTTP_PROXY", proxyURL.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    if (!testsupport::installGtkHostWithWebKit())
        GTEST_SKIP() << "no X display";
    // Only where the system's resolver takes the proxy from the environment (not where a desktop's
    // settings name another) does this say anything about the web views.
    const std::string farPage = std::string("http://") + kFarHost + "/page";
    gchar** proxies = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), farPage.c_str(), nullptr, nullptr);
    const bool followsEnvironment = proxies && proxies[0] && std::string(proxies[0]).starts_with(proxyURL);
    g_strfreev(proxies);
    if (!followsEnvironment)
        GTEST_SKIP() << "this system's proxy resolver does not take http_proxy";

    webkit::WebView view;
    std::optional<std::string> ended;
    view.setLoadFinishedHandler([&] { ended = "finished"; });
    view.setLoadFailedHandler([&](const std::string&, const std::string& message) { ended = "failed: " + message; });
    view.loadURI(farPage);
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, "finished");
    EXPECT_EQ(proxy.asked, std::vector<std::string> { farPage });
}

} // namespace
