#include "platform/foundation/HttpClient.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/SoupExchange.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <string>

namespace foundation {

namespace {

// The session of one worker thread, with the main context it was made under. A libsoup session
// belongs to the thread and context it was first used on; keeping one per thread lets the
// requests of a serial queue share a kept-alive connection.
struct PostThreadSession {
    GMainContext* context = g_main_context_new();
    SoupSession* session = nullptr;

    explicit PostThreadSession(bool direct)
    {
        g_main_context_push_thread_default(context);
        session = soup_session_new();
        // This machine's own servers are reached directly: a proxy from the environment must never
        // see (or forward) those requests.
        if (direct)
            soup_session_set_proxy_resolver(session, nullptr);
        g_main_context_pop_thread_default(context);
    }
    ~PostThreadSession()
    {
        g_main_context_push_thread_default(context);
        g_object_unref(session);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
};

bool isLoopback(SoupMessage* message)
{
    const char* host = g_uri_get_host(soup_message_get_uri(message));
    if (!host)
        return false;
    const std::string name = host;
    return name == "localhost" || name.rfind("127.", 0) == 0 || name == "::1" || name == "[::1]";
}

} // namespace

HttpResponse HttpClient::postSynchronously(const std::string& url, const std::string& body, const std::string& contentType,
                                           const std::vector<std::pair<std::string, std::string>>& headers,
                                           std::chrono::milliseconds timeout)
{
    HttpResponse response;
    SoupMessage* message = soup_message_new(SOUP_METHOD_POST, url.c_str());
    if (!message) {
        response.transportError = "invalid address";
        return response;
    }
    thread_local PostThreadSession direct(true);
    thread_local PostThreadSession proxied(false);
    PostThreadSession& local = isLoopback(message) ? direct : proxied;
    g_main_context_push_thread_default(local.context);
    // The session's time-out counts whole seconds; a shorter bound still gets one second.
    const guint seconds = std::max<guint>(1, dispatch::timeoutSeconds(timeout));
    g_object_set(local.session, "timeout", seconds, nullptr);

    setRequestBody(message, body, contentType, headers);

    GError* error = nullptr;
    GBytes* reply = soup_session_send_and_read(local.session, message, nullptr, &error);
    response = responseFromSend(message, reply, error);
    g_object_unref(message);
    g_main_context_pop_thread_default(local.context);
    return response;
}

} // namespace foundation
