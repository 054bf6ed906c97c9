#pragma once
// An HTTP server for tests on 127.0.0.1 at a free port, served by the main loop: libsoup calls
// `handler` with `data` for every request.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>

namespace testsupport {

class LoopbackSoupServer {
public:
    LoopbackSoupServer(SoupServerCallback handler, gpointer data)
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, handler, data, nullptr);
        GError* error = nullptr;
        EXPECT_TRUE(soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        GSList* uris = soup_server_get_uris(m_server);
        EXPECT_NE(uris, nullptr);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~LoopbackSoupServer()
    {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    LoopbackSoupServer(const LoopbackSoupServer&) = delete;
    LoopbackSoupServer& operator=(const LoopbackSoupServer&) = delete;

    int port() const { return m_port; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    SoupServer* m_server = nullptr;
    int m_port = 0;
};

} // namespace testsupport
